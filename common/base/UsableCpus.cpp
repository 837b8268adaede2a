/*
 * Counts the CPUs in the caller's affinity mask, or 1 when the query fails.
 */
#include "common/base/UsableCpus.h"

#include <sched.h>

unsigned UsableCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<unsigned>(CPU_COUNT(&cpus)) : 1;
}
