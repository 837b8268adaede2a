/*
 * Checks how a log entry becomes one line of output, as plain text or as a JSON object. The time
 * is passed in, so the expected lines are fixed.
 */
#include "common/runtime/LogLineFormat.h"

#include <gtest/gtest.h>

namespace {

// 2027-01-04T20:51:07.042Z
const std::chrono::system_clock::time_point Time { std::chrono::milliseconds(1799095867042) };

TEST(LogLineFormat, TextAsShownWithAnOptionalTimeStamp)
{
    const TLogEntry entry("Emulator running");
    EXPECT_EQ(FormatLogLine(entry, {}, Time), "Emulator running");
    EXPECT_EQ(FormatLogLine(entry, { TLogFormat::Text, true }, Time), "2027-01-04T20:51:07.042Z Emulator running");
}

TEST(LogLineFormat, JsonHoldsTheFieldsGivenAndEscapesTheLine)
{
    TLogEntry entry("Read \"x\"\\ \xc3\xa4\n\t\x01", "read_registers");
    entry.Master = "127.0.0.1";
    entry.Function = 3;
    // Zero is a given value and is written as "start":0; only fields that were never set are left
    // out, as in the second entry.
    entry.Start = 0;
    entry.Count = 125;
    EXPECT_EQ(FormatLogLine(entry, { TLogFormat::Json, false }, Time),
        "{\"time\":\"2027-01-04T20:51:07.042Z\",\"level\":\"info\",\"event\":\"read_registers\","
        "\"message\":\"Read \\\"x\\\"\\\\ \xc3\xa4\\n\\t\\u0001\",\"master\":\"127.0.0.1\",\"function\":3,"
        "\"start\":0,\"count\":125}");
    TLogEntry fault("Fault", "fault_exception", TLogLevel::Warning);
    fault.Exception = 6;
    // The time stamp option does not alter JSON, which holds the time with either setting.
    EXPECT_EQ(FormatLogLine(fault, { TLogFormat::Json, true }, Time),
        "{\"time\":\"2027-01-04T20:51:07.042Z\",\"level\":\"warning\",\"event\":\"fault_exception\","
        "\"message\":\"Fault\",\"exception\":6}");
}

} // namespace
