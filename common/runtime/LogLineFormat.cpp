/*
 * Turns a log entry into one line of text or JSON and writes it to standard output. PrintLogEntry
 * takes the current time and passes it to FormatLogLine, which picks the form from the style that
 * DeclareLogOptions lets the command line fill.
 */
#include "common/runtime/LogLineFormat.h"

#include "common/base/Translation.h"

#include <cstdio>
#include <ctime>

namespace {

std::string TimeStamp(std::chrono::system_clock::time_point Time)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(Time.time_since_epoch()).count();
    // strftime knows no fraction of a second, so the milliseconds are split off and appended: 1500
    // gives second 1 and ".500Z".
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc {};
    // gmtime_r fills the caller's own struct, where gmtime would share one buffer between threads.
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return std::string(text, length) + Format(".%03dZ", static_cast<int>(ms % 1000));
}

const char* LevelName(TLogLevel Level)
{
    switch (Level) {
    case TLogLevel::Warning:
        return "warning";
    case TLogLevel::Error:
        return "error";
    case TLogLevel::Info:
        break;
    }
    return "info";
}

// A JSON string: quotes, backslashes and control characters escaped; the rest is UTF-8.
std::string Quoted(const std::string& Text)
{
    std::string out = "\"";
    for (const char c : Text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += Format("\\u%04x", static_cast<unsigned>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

std::string JsonLine(const TLogEntry& Entry, const std::string& Time)
{
    std::string out = "{\"time\":" + Quoted(Time) + ",\"level\":" + Quoted(LevelName(Entry.Level))
        + ",\"event\":" + Quoted(Entry.Event) + ",\"message\":" + Quoted(Entry.Line);
    if (Entry.Master)
        out += ",\"master\":" + Quoted(*Entry.Master);
    // The pairs refer to Entry's own optionals. Presence is tested, not the value, so a Start of 0
    // is still written as "start":0 while an unset one leaves no key.
    const std::pair<const char*, const std::optional<int>&> numbers[] = { { "function", Entry.Function },
        { "start", Entry.Start }, { "count", Entry.Count }, { "exception", Entry.Exception } };
    for (const auto& [name, value] : numbers)
        if (value)
            out += Format(",\"%s\":%d", name, *value);
    return out + "}";
}

} // namespace

void DeclareLogOptions(TCommandLineParser& Parser, TLogStyle& Style)
{
    // Both handlers hold Style by reference, so it must live until the parser has run.
    Parser.Value("--log-format", [&Style](const std::string& Value) {
        if (Value == "text")
            Style.Format = TLogFormat::Text;
        else if (Value == "json")
            Style.Format = TLogFormat::Json;
        else
            throw ECommandLineError(Format(Tr("option %s: '%s' is not a valid value"), "--log-format", Value.c_str()));
    });
    Parser.Flag("--timestamps", [&Style] { Style.Timestamps = true; });
}

std::string FormatLogLine(const TLogEntry& Entry, const TLogStyle& Style, std::chrono::system_clock::time_point Time)
{
    if (Style.Format == TLogFormat::Json)
        return JsonLine(Entry, TimeStamp(Time));
    return Style.Timestamps ? TimeStamp(Time) + " " + Entry.Line : Entry.Line;
}

void PrintLogEntry(const TLogEntry& Entry, const TLogStyle& Style)
{
    // The line end is joined on first so that a single write carries the whole line. The flush
    // matters when output goes to a pipe or file, where stdio would hold lines back until its
    // buffer fills.
    const std::string line = FormatLogLine(Entry, Style, std::chrono::system_clock::now()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
