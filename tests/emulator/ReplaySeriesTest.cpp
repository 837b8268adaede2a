/*
 * Round-trips a replay series through its semicolon-separated text and checks that malformed lines
 * throw EConvertError.
 */
#include "emulator/core/project/ReplaySeries.h"

#include "common/base/Errors.h"
#include "common/files/TextLines.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplaySeriesTest, TextReadsBackAsTheSameSeries)
{
    const TReplaySeries series {
        { { TMemoryTable::HoldingRegisters, 4 }, { { 0, 1234 }, { 250, 65535 } } },
        { { TMemoryTable::Coils, 0 }, { { 0, 1 }, { 1000, 0 } } },
    };
    const std::string text = ReplaySeriesText(series);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Table;Address;Milliseconds;Value");
    EXPECT_EQ(ParseReplaySeries(SplitLines(text)), series);
}

TEST(ReplaySeriesTest, BadLinesAreRefusedByNumber)
{
    // Each entry breaks one rule: a missing field, an unknown table, an address above 65535, a
    // coil value above 1, a negative time, and times running backwards for one address.
    for (const char* line : { "holding;4;0", "registers;4;0;1", "holding;65536;0;1", "coils;1;0;2", "input;1;-5;1",
             "holding;4;100;1\nholding;4;50;2" }) {
        SCOPED_TRACE(line);
        EXPECT_THROW(
            ParseReplaySeries(SplitLines(std::string("Table;Address;Milliseconds;Value\n") + line)), EConvertError);
    }
}

} // namespace
