/*
 * Reduces runs of refusals and of evictions to one translated line each, keeping a separate last
 * time for both.
 */
#include "common/net/RefusalBursts.h"

#include "common/base/Translation.h"

bool TRefusalBursts::Begins(TTime& Last)
{
    const auto now = std::chrono::steady_clock::now();
    const bool begins = !Last || now - *Last >= QuietTime;
    // Last moves inside a burst too: events at 0, 8 and 16 s give one line, as no gap reaches 10
    // s.
    Last = now;
    return begins;
}

std::optional<std::string> TRefusalBursts::Refused(size_t MaxConnections)
{
    if (!Begins(LastRefusal))
        return std::nullopt;
    return Format(Tr("The server already holds %u connections: new connections are refused"),
        static_cast<unsigned>(MaxConnections));
}

std::optional<std::string> TRefusalBursts::Evicted(size_t MaxConnections)
{
    if (!Begins(LastEviction))
        return std::nullopt;
    return Format(Tr("The server already holds %u connections: for each new one the one idle longest is closed"),
        static_cast<unsigned>(MaxConnections));
}
