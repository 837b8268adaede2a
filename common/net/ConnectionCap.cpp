#include "common/net/ConnectionCap.h"

#include "common/base/Conversions.h"

#include <algorithm>
#include <cstdint>
#include <sys/resource.h>

size_t DescriptorCap(size_t Reserve)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1;
    // An unlimited count still ends somewhere: the descriptor table's own bound.
    const auto open = std::min<rlim_t>(limit.rlim_cur, SIZE_MAX / 2);
    return std::max<size_t>(static_cast<size_t>(open), Reserve + 1) - Reserve;
}

size_t EffectiveCap(size_t MaxConnections, size_t Reserve)
{
    return MaxConnections != 0 ? MaxConnections : DescriptorCap(Reserve);
}

std::string WhenFullText(TWhenFull Value)
{
    return Value == TWhenFull::Refuse ? "Refuse" : "CloseIdlest";
}

std::optional<TWhenFull> ParseWhenFull(std::string_view Text)
{
    if (SameText(Text, "CloseIdlest"))
        return TWhenFull::CloseIdlest;
    if (SameText(Text, "Refuse"))
        return TWhenFull::Refuse;
    return std::nullopt;
}
