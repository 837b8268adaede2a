#include "emulator/core/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineOptionsTest, PortOptionTakesAPortNumberAndLeavesTheArguments)
{
    const TCommandLine line = ParseCommandLine({ "--headless", "plant.RSIM", "--port=0x10", "7", "1502" });
    EXPECT_TRUE(line.Headless);
    EXPECT_EQ(line.Port, 16);
    EXPECT_EQ(line.Positional, (std::vector<std::string> { "plant.RSIM", "7", "1502" }));
    EXPECT_EQ(ParseCommandLine({ "--port", "65535" }).Port, 65535);
    for (const char* bad : { "65536", "-1", "p" })
        EXPECT_THROW(ParseCommandLine({ "--port", bad }), ECommandLineError) << bad;
}

TEST(CommandLineOptionsTest, MinimizedBeforeTheDispatchersArgumentsLeavesThemPositional)
{
    const TCommandLine line = ParseCommandLine({ "--minimized", "--", "-plant.RSIM", "3", "12345" });
    EXPECT_TRUE(line.Minimized);
    EXPECT_FALSE(line.Headless);
    EXPECT_EQ(line.Positional, (std::vector<std::string> { "-plant.RSIM", "3", "12345" }));
    EXPECT_FALSE(ParseCommandLine({ "plant.RSIM" }).Minimized);
    EXPECT_TRUE(ParseCommandLine({ "--serve-at-once", "plant.RSIM", "3", "12345" }).ServeAtOnce);
    EXPECT_FALSE(ParseCommandLine({ "plant.RSIM", "3", "12345" }).ServeAtOnce);
}

TEST(CommandLineOptionsTest, VersionAndHelpAreFlags)
{
    EXPECT_TRUE(ParseCommandLine({ "--version" }).Version);
    EXPECT_FALSE(ParseCommandLine({ "--help" }).Version);
    EXPECT_THROW(ParseCommandLine({ "--version=1" }), ECommandLineError);
}

struct THeadlessArgsCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Refused; ///< a part of the error, or null when the line is taken
};

class HeadlessArgumentsTest : public ::testing::TestWithParam<THeadlessArgsCase> { };

TEST_P(HeadlessArgumentsTest, TakesOnlyWhatItServesAsAsked)
{
    const THeadlessArgsCase& c = GetParam();
    if (!c.Refused) {
        EXPECT_NO_THROW(ParseCommandLine(c.Args));
        return;
    }
    try {
        ParseCommandLine(c.Args);
        ADD_FAILURE() << "taken";
    } catch (const ECommandLineError& e) {
        EXPECT_NE(std::string(e.what()).find(c.Refused), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, HeadlessArgumentsTest,
    ::testing::ValuesIn(std::vector<THeadlessArgsCase> {
        { "Bounds", { "--headless", "p.RSIM", "255", "65535" }, nullptr },
        { "Zeros", { "--headless", "p.RSIM", "0", "0" }, nullptr },
        { "ProjectAlone", { "--headless", "p.RSIM" }, nullptr },
        { "ShortHelpWithBadArguments", { "--headless", "-h", "p.RSIM", "x" }, nullptr },
        { "UnitTooBig", { "--headless", "p.RSIM", "256", "0" }, "INSTANCE '256'" },
        { "UnitSigned", { "--headless", "p.RSIM", "+7", "0" }, "INSTANCE '+7'" },
        { "UnitHex", { "--headless", "p.RSIM", "$10", "0" }, "INSTANCE '$10'" },
        { "UnitEmpty", { "--headless", "p.RSIM", "", "0" }, "INSTANCE ''" },
        { "UnitNegative", { "--headless", "p.RSIM", "-1", "0" }, "unknown option '-1'" },
        { "PortTooBig", { "--headless", "p.RSIM", "1", "65536" }, "PORT '65536'" },
        { "PortHuge", { "--headless", "p.RSIM", "1", "99999999999" }, "PORT '99999999999'" },
        { "PortHex", { "--headless", "p.RSIM", "1", "0x1F6" }, "PORT '0x1F6'" },
        { "Extra", { "--headless", "p.RSIM", "1", "2", "3" }, "unexpected argument '3'" },
        { "ShortTypo", { "--headless", "-v", "p.RSIM" }, "unknown option '-v'" },
        { "LogFormat", { "--headless", "--log-format", "xml" }, "'xml'" },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLineOptionsTest, TheWindowTakesWhatTheDispatchersContractTakes)
{
    // Without --headless a negative, signed or hexadecimal number is the project's business.
    const TCommandLine line = ParseCommandLine({ "-h2", "-5", "$10", "99999", "more" });
    EXPECT_EQ(line.Positional, (std::vector<std::string> { "-h2", "-5", "$10", "99999", "more" }));
    EXPECT_TRUE(ParseCommandLine({ "-h" }).Help);
    EXPECT_TRUE(ParseCommandLine({ "-V" }).Version);
}

TEST(CommandLineOptionsTest, LogStyle)
{
    EXPECT_EQ(ParseCommandLine({ "--headless" }).Log.Format, TLogFormat::Text);
    const TCommandLine line = ParseCommandLine({ "--headless", "--log-format=json", "--timestamps" });
    EXPECT_EQ(line.Log.Format, TLogFormat::Json);
    EXPECT_TRUE(line.Log.Timestamps);
}

TEST(CommandLineOptionsTest, TestSettingsReplaceOnlyWhatIsGiven)
{
    const TCommandLine line = ParseCommandLine({ "--delay", "250", "--jitter=50", "--no-answer", "2.5", "--exception",
        "6", "--exception-functions", "3,16", "--exception-addresses", "100-199", "--close-every", "10", "--word-order",
        "high", "--capture", "run.pcap", "--capture-limit", "8", "--rtu-over-tcp", "1503", "plant.RSIM" });
    EXPECT_EQ(line.Positional, std::vector<std::string> { "plant.RSIM" });
    TSimulationSettings settings;
    settings.Capture.FileLimitMiB = 2;
    TSlaveMemory memory;
    ApplySimulationOptions(line.Simulation, settings, memory);
    TResponseFaults expected { 250, 50, 2.5, 6, { 3, 16 }, 100, 199, 10 };
    EXPECT_EQ(settings.Faults, expected);
    EXPECT_EQ(settings.Capture, (TCaptureSettings { true, "run.pcap", 8 }));
    EXPECT_EQ(settings.RtuOverTcpPort, 1503);
    EXPECT_EQ(memory.WordOrder(), TWordOrder::HighWordFirst);

    TSimulationSettings kept;
    kept.Faults.DelayMs = 7;
    kept.Capture.File = "kept.pcap";
    ApplySimulationOptions(ParseCommandLine({ "--jitter", "3" }).Simulation, kept, memory);
    EXPECT_EQ(kept.Faults.DelayMs, 7u);
    EXPECT_EQ(kept.Faults.JitterMs, 3u);
    EXPECT_EQ(kept.Capture, (TCaptureSettings { false, "kept.pcap", 64 }));

    for (const auto& bad : std::vector<std::vector<std::string>> { { "--exception", "5" }, { "--exception", "0" },
             { "--no-answer", "101" }, { "--delay", "-1" }, { "--word-order", "middle" }, { "--capture", "" },
             { "--capture-limit", "0" }, { "--rtu-over-tcp", "65536" }, { "--exception-addresses", "9-3" } })
        EXPECT_THROW(ParseCommandLine(bad), ECommandLineError) << bad[0] << " " << bad[1];
}

TEST(CommandLineOptionsTest, GenerateIsRepeatableAndReplacesTheProjectsGeneratorOfThatRegister)
{
    const TCommandLine line = ParseCommandLine(
        { "--headless", "--generate", "holding:4=sine:offset=50,amplitude=10,period=60s,type=float32",
            "--generate=coils:0=toggle", "--generate", "holding:9=uptime", "plant.RSIM" });
    EXPECT_EQ(line.Positional, std::vector<std::string> { "plant.RSIM" });
    ASSERT_EQ(line.Generate.size(), 3u);
    TGeneratorSettings settings;
    SetGenerator(settings, ParseGeneratorOption("holding:4=constant:value=1"));
    SetGenerator(settings, ParseGeneratorOption("holding:7=constant:value=2"));
    ApplyGenerateOptions(line.Generate, settings);
    ASSERT_EQ(settings.Generators.size(), 4u);
    EXPECT_EQ(settings.Generators[0].Kind, TGeneratorKind::Sine);
    EXPECT_EQ(settings.Generators[1].Params.Value, 2);
    EXPECT_EQ(settings.Generators[2].Table, TMemoryTable::Coils);
    EXPECT_EQ(settings.Generators[3].Kind, TGeneratorKind::Uptime);

    for (const char* bad : { "holding:4", "holding:4=wobble", "input:0=uptime", "holding:0=copy:source=discrete:1" }) {
        try {
            ParseCommandLine({ "--headless", "--generate", bad });
            ADD_FAILURE() << bad << " accepted";
        } catch (const ECommandLineError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("option --generate: ", 0), 0u) << error.what();
        }
    }
}

} // namespace
