#include "common/service/ReadyAnnouncement.h"

#include "common/files/TextFile.h"
#include "common/service/ServiceNotification.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

std::string ListenText(const std::string& Address, uint16_t Port)
{
    const bool v6 = Address.find(':') != std::string::npos;
    return (v6 ? "[" + Address + "]" : Address) + ":" + std::to_string(Port);
}

nlohmann::json ReadyObject(const TReadiness& Readiness)
{
    nlohmann::json object = {
        { "pid", getpid() },
        { "address", Readiness.Address },
        { "port", Readiness.Port },
        { "control", Readiness.ControlUrl.empty() ? nlohmann::json() : nlohmann::json(Readiness.ControlUrl) },
    };
    object.update(Readiness.Details);
    return object;
}

void AnnounceReady(const TReadiness& Readiness, const std::string& ReadyFile)
{
    // The file first: when it cannot be written, nothing says the program is ready.
    if (!ReadyFile.empty())
        WriteFileAtomic(ReadyFile, ReadyObject(Readiness).dump() + "\n");
    const std::string where = ListenText(Readiness.Address, Readiness.Port);
    // Untranslated: scripts wait for this line whatever the language. Not otherwise, since
    // whoever gave the port knows it, and a dispatcher keeps its emulators' output as their log.
    if (Readiness.PortPicked || !ReadyFile.empty()) {
        std::fprintf(stderr, "%s: listening on %s\n", Readiness.Program.c_str(), where.c_str());
        std::fflush(stderr);
    }
    NotifyServiceManager("READY=1\nSTATUS=Serving on " + where);
}

void AnnounceStopping(const std::string& ReadyFile)
{
    NotifyServiceManager("STOPPING=1");
    if (!ReadyFile.empty()) {
        std::error_code ignored;
        std::filesystem::remove(ReadyFile, ignored);
    }
}
