#include "common/net/RefusalBursts.h"

#include "common/base/Translation.h"

std::optional<std::string> TRefusalBursts::Refused(size_t MaxConnections)
{
    const auto now = std::chrono::steady_clock::now();
    const bool begins = !Last || now - *Last >= QuietTime;
    Last = now;
    if (!begins)
        return std::nullopt;
    return Format(Tr("The server already holds %u connections: new connections are refused"),
        static_cast<unsigned>(MaxConnections));
}
