#pragma once
// How the headless front ends print the event log: text lines as the window shows them,
// optionally after a time stamp, or JSON lines (one object per event) for log collectors.
#include "common/base/CommandLineParser.h"
#include "common/runtime/LogEntry.h"

#include <chrono>
#include <string>

enum class TLogFormat { Text, Json };

struct TLogStyle {
    TLogFormat Format = TLogFormat::Text;
    bool Timestamps = false; ///< text lines start with the time (JSON lines always hold it)
};

/// Declares --log-format text|json and --timestamps, which fill Style.
void DeclareLogOptions(TCommandLineParser& Parser, TLogStyle& Style);

/// Entry as one output line without its line end; Time in UTC, to the millisecond
/// ("2027-01-04T20:51:07.042Z").
std::string FormatLogLine(const TLogEntry& Entry, const TLogStyle& Style, std::chrono::system_clock::time_point Time);

/// Prints Entry as Style says to standard output, stamped now, and flushes it.
void PrintLogEntry(const TLogEntry& Entry, const TLogStyle& Style);
