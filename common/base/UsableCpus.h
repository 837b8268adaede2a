#pragma once
// The CPUs this process may run on: what a container's or taskset's CPU set leaves it,
// which std::thread::hardware_concurrency does not tell.
unsigned UsableCpus();
