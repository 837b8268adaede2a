/*
 * Checks the register probe without a network: the request it builds, the answers it accepts, and
 * the target it reads from environment values and command line. Requests and answers are compared
 * as Modbus TCP frames written in hex. Defaults made from the environment are passed on to the
 * command-line parser, which replaces the values it is given.
 */
#include "common/base/CommandLineParser.h"
#include "deploy/probe/core/ProbeCommandLine.h"
#include "deploy/probe/core/RegisterProbe.h"
#include "modbus/ModbusTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

TEST(ProbeTest, RequestReadsOneHoldingRegisterOfTheUnit)
{
    // The length 6 counts the bytes after it: unit, function, address and quantity.
    const auto request = ReadRegisterRequest(0x5250, 7, 0xFFFE);
    //             tid  pid  len  unit fc addr qty
    EXPECT_EQ(Hex("5250 0000 0006 07 03 FFFE 0001"), std::vector<uint8_t>(request.begin(), request.end()));
}

struct TAnswerCase {
    const char* Name;
    const char* Answer;
    std::optional<uint16_t> Value; ///< none: the probe fails
};

class AnswerTest : public ::testing::TestWithParam<TAnswerCase> { };

TEST_P(AnswerTest, TakesOnlyTheOneRegisterAskedFor)
{
    // The probe asked as transaction 0x0102 for unit 7. The failing frames depart from the "Value"
    // frame in what their name says; "Exception" has function 0x83, which is 0x03 with the top bit
    // set.
    const auto answer = Hex(GetParam().Answer);
    if (GetParam().Value)
        EXPECT_EQ(RegisterFromAnswer(answer, 0x0102, 7), *GetParam().Value);
    else
        EXPECT_THROW(RegisterFromAnswer(answer, 0x0102, 7), EProbeError);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, ::testing::ValuesIn(std::vector<TAnswerCase>{
    //  name                tid  pid  len  unit fc data
    {"Value",            "0102 0000 0005 07 03 02 05AA",      0x05AA},
    {"Exception",        "0102 0000 0003 07 83 02",           std::nullopt},
    {"OtherTransaction", "0103 0000 0005 07 03 02 05AA",      std::nullopt},
    {"OtherProtocol",    "0102 0001 0005 07 03 02 05AA",      std::nullopt},
    {"OtherUnit",        "0102 0000 0005 08 03 02 05AA",      std::nullopt},
    {"OtherFunction",    "0102 0000 0005 07 04 02 05AA",      std::nullopt},
    {"TwoRegisters",     "0102 0000 0007 07 03 04 05AA 0001", std::nullopt},
    {"ByteCountOff",     "0102 0000 0005 07 03 01 05AA",      std::nullopt},
    {"HeaderOnly",       "0102 0000 0001 07",                 std::nullopt},
}), [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(ProbeTest, EnvironmentGivesTheDefaultsAndTheCommandLineWins)
{
    const TProbeTarget plain = ProbeDefaults(nullptr, nullptr);
    EXPECT_EQ(plain.Host, "127.0.0.1");
    EXPECT_EQ(plain.Port, 502);
    EXPECT_EQ(plain.Unit, 1);
    EXPECT_EQ(plain.Register, 0);
    EXPECT_EQ(plain.Timeout, 1000ms);
    const TProbeTarget container = ProbeDefaults("7", "1502");
    EXPECT_EQ(container.Unit, 7);
    EXPECT_EQ(container.Port, 1502);
    // An empty variable counts as one that is not set.
    EXPECT_EQ(ProbeDefaults("", "").Port, 502);

    // Covers both spellings of an option, with a space and with an equals sign, and the highest
    // unit and register allowed. Host and port are given by position.
    const TProbeCommandLine line = ParseProbeCommandLine(
        { "--unit", "255", "--register=65535", "--timeout", "250", "--quiet", "emulator-3", "15020" }, container);
    EXPECT_EQ(line.Target.Host, "emulator-3");
    EXPECT_EQ(line.Target.Port, 15020);
    EXPECT_EQ(line.Target.Unit, 255);
    EXPECT_EQ(line.Target.Register, 65535);
    EXPECT_EQ(line.Target.Timeout, 250ms);
    EXPECT_TRUE(line.Quiet);
    // The colons belong to the host and start no port, so the port stays at the 1502 of the
    // defaults passed in, not the built-in 502.
    EXPECT_EQ(ParseProbeCommandLine({ "::1" }, container).Target.Port, 1502);
}

TEST(ProbeTest, RefusesValuesOutOfRangeAndExtraArguments)
{
    const TProbeTarget defaults;
    // Mostly values one step outside their range, such as unit 256 and register 65536. Each case
    // needs at least two arguments because the failure message prints args[1].
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> { { "--unit", "256" },
             { "--unit", "-1" }, { "--register", "65536" }, { "--timeout", "0" }, { "--unit", "one" }, { "host", "0" },
             { "host", "65536" }, { "host", "502", "extra" }, { "--port", "502" } })
        EXPECT_THROW(ParseProbeCommandLine(args, defaults), ECommandLineError) << args[0] << " " << args[1];
    // Environment values are held to the same range and number checks, and fail with the same
    // error type.
    EXPECT_THROW(ProbeDefaults("256", nullptr), ECommandLineError);
    EXPECT_THROW(ProbeDefaults(nullptr, "http"), ECommandLineError);
}

} // namespace
