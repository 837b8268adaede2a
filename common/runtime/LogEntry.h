#pragma once
// One event of the event log: the line the log shows, and what a machine reader wants of
// it (its kind, how grave it is, and the request's details when a master caused it).
#include <cstdint>
#include <optional>
#include <string>

enum class TLogLevel { Info, Warning, Error };

struct TLogEntry {
    /// A plain message: event "message", level Info.
    TLogEntry(std::string Line)
        : Line(std::move(Line))
    {
    }
    TLogEntry(std::string Line, std::string Event, TLogLevel Level = TLogLevel::Info)
        : Line(std::move(Line))
        , Event(std::move(Event))
        , Level(Level)
    {
    }

    std::string Line; ///< as shown, translated
    std::string Event = "message"; ///< untranslated kind: "read_registers", "fault_exception", ...
    TLogLevel Level = TLogLevel::Info;
    std::optional<std::string> Master; ///< the master's address
    std::optional<int> Function; ///< Modbus function code
    std::optional<int> Start; ///< first address (0-based)
    std::optional<int> Count;
    std::optional<int> Exception; ///< exception code sent or received
};
