/*
 * Checks how command line words become a TCommandLine and how its options are then laid over a
 * project's settings. Parsing comes first and throws ECommandLineError for what it refuses; the
 * Apply functions afterwards change only the settings whose options were given. Many tests
 * therefore seed settings with unusual values and look for them again afterwards. Ranges of the
 * device map can be checked only when applied, because only then is the size of the tables known.
 */
#include "emulator/core/CommandLine.h"
#include "emulator/core/project/EmulatorProject.h"
#include "modbus/wire/ModbusConsts.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineOptionsTest, PortOptionTakesAPortNumberAndLeavesTheArguments)
{
    // Both spellings, --port=VALUE and --port VALUE, are taken, and 0x10 is read as hexadecimal
    // 16. Words that belong to no option keep their order in Positional, even when options stand
    // between them.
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
    // After the bare "--" a leading dash has no meaning any more, so "-plant.RSIM" is a file name
    // and not an unknown option.
    const TCommandLine line = ParseCommandLine({ "--minimized", "--", "-plant.RSIM", "3", "12345" });
    EXPECT_TRUE(line.Minimized);
    EXPECT_FALSE(line.Headless);
    EXPECT_EQ(line.Positional, (std::vector<std::string> { "-plant.RSIM", "3", "12345" }));
    EXPECT_FALSE(ParseCommandLine({ "plant.RSIM" }).Minimized);
    EXPECT_TRUE(ParseCommandLine({ "--serve-at-once", "plant.RSIM", "3", "12345" }).ServeAtOnce);
    EXPECT_FALSE(ParseCommandLine({ "plant.RSIM", "3", "12345" }).ServeAtOnce);
}

TEST(CommandLineOptionsTest, LearnTakesACaptureAndWhereToWrite)
{
    // With --learn, --port names the port of the device in the capture and lands in
    // Learn.DevicePort. It is 502 when not given, and "any" empties it, which stands for no
    // particular port.
    const TCommandLine line
        = ParseCommandLine({ "--learn", "field.pcapng", "--output", "dev.RSIM", "--unit", "7", "--replay" });
    EXPECT_EQ(line.Learn.Capture, "field.pcapng");
    EXPECT_EQ(line.Learn.Output, "dev.RSIM");
    EXPECT_EQ(line.Learn.Unit, 7);
    EXPECT_TRUE(line.Learn.Replay);
    EXPECT_EQ(line.Learn.DevicePort, 502);
    EXPECT_EQ(ParseCommandLine({ "--learn", "c", "--output", "o", "--port", "1502" }).Learn.DevicePort, 1502);
    EXPECT_EQ(ParseCommandLine({ "--learn", "c", "--output", "o", "--port", "any" }).Learn.DevicePort, std::nullopt);
    EXPECT_FALSE(ParseCommandLine({ "--learn", "c", "--output", "o" }).Learn.Unit);

    // Learning needs an output and takes no project beside it, and --output and --replay have no
    // meaning without --learn. Unit 256 is one more than a byte holds.
    const std::vector<std::vector<std::string>> refused {
        { "--learn", "c" }, // nowhere to write
        { "--learn", "c", "--output", "o", "--unit", "256" }, { "--learn", "c", "--output", "o", "plant.RSIM" },
        { "--output", "o" }, { "--replay" }, { "--port", "any" }, // "any" is for learning only
    };
    for (const auto& args : refused)
        EXPECT_THROW(ParseCommandLine(args), ECommandLineError) << args[0] << " " << args.back();
}

TEST(CommandLineOptionsTest, VersionAndHelpAreFlags)
{
    EXPECT_TRUE(ParseCommandLine({ "--version" }).Version);
    EXPECT_FALSE(ParseCommandLine({ "--help" }).Version);
    // A flag has no value to take, so the form with "=" is refused instead of being read as the
    // plain flag.
    EXPECT_THROW(ParseCommandLine({ "--version=1" }), ECommandLineError);
}

// One command line and its expected outcome; Name becomes the last part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct THeadlessArgsCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Refused; ///< a part of the error, or null when the line is taken
};

class HeadlessArgumentsTest : public ::testing::TestWithParam<THeadlessArgsCase> { };

// With --headless nobody can correct a wrong argument in a window, so the instance and port are
// checked while parsing. The bounds 255 and 65535 pass, 256 and 65536 do not, and signs and
// hexadecimal forms are refused although --port itself takes 0x10.
TEST_P(HeadlessArgumentsTest, TakesOnlyWhatItServesAsAsked)
{
    const THeadlessArgsCase& c = GetParam();
    if (!c.Refused) {
        EXPECT_NO_THROW(ParseCommandLine(c.Args));
        return;
    }
    try {
        ParseCommandLine(c.Args);
        // Reached only when nothing was thrown. Without it a line that is wrongly taken would pass
        // the test unnoticed.
        ADD_FAILURE() << "taken";
    } catch (const ECommandLineError& e) {
        // Only a part of the message is compared, enough to show that the error names the word or
        // the option that caused it.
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
        { "DeviceModel",
            { "--headless", "--input-registers", "OWN", "--discrete-inputs=coils", "--gap", "holding:1-2,9",
                "--read-only", "coils:0" },
            nullptr },
        { "InputMode", { "--headless", "--input-registers", "mirror" }, "zeros, holding and own" },
        { "DiscreteMode", { "--headless", "--discrete-inputs", "holding" }, "coils and own" },
        { "GapWithoutTable", { "--headless", "--gap", "100-199" }, "option --gap: '100-199'" },
        { "GapOfUnknownTable", { "--headless", "--gap", "registers:1" }, "TABLE being coils" },
        { "ReadOnlyBackwards", { "--headless", "--read-only", "holding:9-1" }, "option --read-only: 'holding:9-1'" },
        { "GapsOverlapAcrossOptions", { "--headless", "--gap", "input:1-5", "--gap", "input:5" },
            "the ranges 1-5 and 5 overlap" },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLineOptionsTest, TheWindowTakesWhatTheDispatchersContractTakes)
{
    // Without --headless a negative, signed or hexadecimal number is the project's business.
    const TCommandLine line = ParseCommandLine({ "-h2", "-5", "$10", "99999", "more" });
    // "-h2" stays one positional word: it is neither the short option -h nor refused as unknown,
    // as "-v" is with --headless.
    EXPECT_EQ(line.Positional, (std::vector<std::string> { "-h2", "-5", "$10", "99999", "more" }));
    EXPECT_TRUE(ParseCommandLine({ "-h" }).Help);
    EXPECT_TRUE(ParseCommandLine({ "-V" }).Version);
}

TEST(CommandLineOptionsTest, LogStyle)
{
    // Text is the format when --log-format is not given; the option can be joined to its value by
    // "=" as others can.
    EXPECT_EQ(ParseCommandLine({ "--headless" }).Log.Format, TLogFormat::Text);
    const TCommandLine line = ParseCommandLine({ "--headless", "--log-format=json", "--timestamps" });
    EXPECT_EQ(line.Log.Format, TLogFormat::Json);
    EXPECT_TRUE(line.Log.Timestamps);
}

TEST(CommandLineOptionsTest, FunctionsNameTheCodesAnswered)
{
    // An empty optional tells "not asked for" from a set that was given.
    EXPECT_EQ(ParseCommandLine({ "plant.RSIM" }).Functions, std::nullopt);
    // The list 1-6,15,16,22,23 is expected to equal the classic set with mask write (22) and
    // read/write multiple (23) added, which fixes the classic set to 1 to 6, 15 and 16.
    TFunctionSet expected = TFunctionSet::Classic();
    expected.Add(FcMaskWriteRegister);
    expected.Add(FcReadWriteMultipleRegisters);
    EXPECT_EQ(ParseCommandLine({ "--headless", "--functions", "1-6,15,16,22,23" }).Functions, expected);
    for (const char* bad : { "128", "1-x" })
        EXPECT_THROW(ParseCommandLine({ "--headless", "--functions", bad }), ECommandLineError) << bad;
}

TEST(CommandLineOptionsTest, TestSettingsReplaceOnlyWhatIsGiven)
{
    // Uses both ways of writing a value and puts the project last, so the test also shows that no
    // option swallows a word too many.
    const TCommandLine line = ParseCommandLine({ "--delay", "250", "--jitter=50", "--no-answer", "2.5", "--exception",
        "6", "--exception-functions", "3,16", "--exception-addresses", "100-199", "--close-every", "10", "--word-order",
        "high", "--capture", "run.pcap", "--capture-limit", "8", "--rtu-over-tcp", "1503", "plant.RSIM" });
    EXPECT_EQ(line.Positional, std::vector<std::string> { "plant.RSIM" });
    TSimulationSettings settings;
    // Differs from the 8 given on the command line, so finding 8 later proves that the option
    // replaced a value already set.
    settings.Capture.FileLimitMiB = 2;
    TSlaveMemory memory;
    ApplySimulationOptions(line.Simulation, settings, memory);
    // In order: delay, jitter, percentage left unanswered, exception code, its functions, first
    // and last address, and how often the connection is closed.
    TResponseFaults expected { 250, 50, 2.5, 6, { 3, 16 }, 100, 199, 10 };
    EXPECT_EQ(settings.Faults, expected);
    EXPECT_EQ(settings.Capture, (TCaptureSettings { true, "run.pcap", 8 }));
    EXPECT_EQ(settings.RtuOverTcpPort, 1503);
    // "high" puts the high word first with the bytes in each register unswapped, which is the
    // order ABCD.
    EXPECT_EQ(memory.ByteOrder(), TByteOrder::ABCD);

    // Only --jitter is given here, so the delay of 7 and the file name must survive. Capture stays
    // off, and 64 is the limit that nobody set.
    TSimulationSettings kept;
    kept.Faults.DelayMs = 7;
    kept.Capture.File = "kept.pcap";
    ApplySimulationOptions(ParseCommandLine({ "--jitter", "3" }).Simulation, kept, memory);
    EXPECT_EQ(kept.Faults.DelayMs, 7u);
    EXPECT_EQ(kept.Faults.JitterMs, 3u);
    EXPECT_EQ(kept.Capture, (TCaptureSettings { false, "kept.pcap", 64 }));

    // Each entry is an option and its value, and the failure message reads both. Covered are
    // exception codes that are not offered, a percentage above 100, an unknown order, an empty
    // file name, a limit of zero, a port above 65535 and an address range that runs backwards.
    for (const auto& bad : std::vector<std::vector<std::string>> { { "--exception", "5" }, { "--exception", "0" },
             { "--no-answer", "101" }, { "--delay", "-1" }, { "--word-order", "middle" }, { "--word-order", "ABDC" },
             { "--capture", "" }, { "--capture-limit", "0" }, { "--rtu-over-tcp", "65536" },
             { "--exception-addresses", "9-3" } })
        EXPECT_THROW(ParseCommandLine(bad), ECommandLineError) << bad[0] << " " << bad[1];
}

TEST(CommandLineOptionsTest, TransportsAndWireFaults)
{
    // Each percentage has a value of its own, so an option that wrote to another fault's slot
    // would show in the comparison below. 7.5 shows that fractions are kept.
    const TCommandLine line = ParseCommandLine({ "--udp", "--serial-mode", "ASCII", "--wrong-transaction", "1",
        "--wrong-unit", "2", "--wrong-function", "3", "--junk-before", "4", "--cut-short", "5", "--send-twice", "6",
        "--in-pieces", "7.5", "--bad-crc", "8", "--piece-pause", "20" });
    TEmulatorSettings settings;
    TComSettings com;
    TSlaveMemory memory;
    ApplySimulationOptions(line.Simulation, settings.Simulation, memory);
    ApplyTransportOptions(line.Transports, settings, com);
    EXPECT_TRUE(settings.UdpEnabled);
    EXPECT_EQ(com.Mode, TLineMode::Ascii);
    // The array is indexed by fault, so the values must stand in the order of the enumeration;
    // here that is also the order of the options above.
    EXPECT_EQ(
        settings.Simulation.Faults.WirePercent, (std::array<double, WireFaultCount> { 1, 2, 3, 4, 5, 6, 7.5, 8 }));
    EXPECT_EQ(settings.Simulation.Faults.PiecePauseMs, 20u);

    // Without the options the project's settings stay.
    TEmulatorSettings kept;
    // These values differ from the defaults and no option below names them. The line mode is the
    // counterpart: it starts as ASCII and is named, so it must change to RTU.
    kept.UdpEnabled = true;
    kept.Simulation.Faults.Percent(TWireFault::CutShort) = 9;
    com.Mode = TLineMode::Ascii;
    const TCommandLine none = ParseCommandLine({ "--serial-mode", "rtu" });
    ApplySimulationOptions(none.Simulation, kept.Simulation, memory);
    ApplyTransportOptions(none.Transports, kept, com);
    EXPECT_TRUE(kept.UdpEnabled);
    EXPECT_EQ(kept.Simulation.Faults.Percent(TWireFault::CutShort), 9);
    EXPECT_EQ(com.Mode, TLineMode::Rtu);

    for (const auto& bad : std::vector<std::vector<std::string>> {
             { "--serial-mode", "tcp" }, { "--bad-crc", "100.5" }, { "--in-pieces", "x" }, { "--piece-pause", "-2" } })
        EXPECT_THROW(ParseCommandLine(bad), ECommandLineError) << bad[0] << " " << bad[1];
}

TEST(CommandLineOptionsTest, GenerateIsRepeatableAndReplacesTheProjectsGeneratorOfThatRegister)
{
    const TCommandLine line = ParseCommandLine(
        { "--headless", "--generate", "holding:4=sine:offset=50,amplitude=10,period=60s,type=float32",
            "--generate=coils:0=toggle", "--generate", "holding:9=uptime", "plant.RSIM" });
    EXPECT_EQ(line.Positional, std::vector<std::string> { "plant.RSIM" });
    ASSERT_EQ(line.Generate.size(), 3u);
    // Starts with generators for holding 4 and 7. Of the three options, holding:4 takes the place
    // of the constant in slot 0, holding 7 stays in slot 1, and coils:0 and holding:9 are added
    // behind them: 2 + 3 - 1 = 4.
    TGeneratorSettings settings;
    SetGenerator(settings, ParseGeneratorOption("holding:4=constant:value=1"));
    SetGenerator(settings, ParseGeneratorOption("holding:7=constant:value=2"));
    ApplyGenerateOptions(line.Generate, settings);
    ASSERT_EQ(settings.Generators.size(), 4u);
    EXPECT_EQ(settings.Generators[0].Kind, TGeneratorKind::Sine);
    EXPECT_EQ(settings.Generators[1].Params.Value, 2);
    EXPECT_EQ(settings.Generators[2].Table, TMemoryTable::Coils);
    EXPECT_EQ(settings.Generators[3].Kind, TGeneratorKind::Uptime);

    // One example each of no generator given, an unknown kind, an unknown table, and a parameter
    // that names an unknown table.
    for (const char* bad :
        { "holding:4", "holding:4=wobble", "registers:0=uptime", "holding:0=copy:source=outputs:1" }) {
        try {
            ParseCommandLine({ "--headless", "--generate", bad });
            ADD_FAILURE() << bad << " accepted";
        } catch (const ECommandLineError& error) {
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the option's name.
            EXPECT_EQ(std::string(error.what()).rfind("option --generate: ", 0), 0u) << error.what();
        }
    }
}

} // namespace

TEST(CommandLineOptionsTest, DeviceModelOptionsReplaceTheProjectsAndAreCheckedAgainstItsTables)
{
    // The objects a project works on are declared before it because it is given them at
    // construction and works on these same objects, as the checks on settings and inputs further
    // down show.
    TSlaveMemory memory;
    TSlaveMemory inputs;
    TSlaveTables tables { memory, inputs };
    TEmulatorSettings settings;
    TEventLog log("");
    std::string script;
    TRecentList recent;
    TComSettings com;
    TEmulatorProject project { tables, settings, com, log, script, "", recent, "Regsim" };
    // Ten holding registers have the addresses 0 to 9, which is why holding:5 and holding:7-8 are
    // accepted and holding:10 is refused further down. New then builds the tables for this count.
    memory.SetNumRegisters(10);
    project.New();
    settings.AccessMap.HoldingRegisters.Gaps = TAddressRanges({ { 0, 0 } });
    settings.AccessMap.Coils.Gaps = TAddressRanges({ { 3, 3 } });

    // The two --gap options add up to one list for the holding registers, and that list replaces
    // the project's gap at 0 instead of joining it. Coils are not named, so their gap at 3 stays.
    const TCommandLine line = ParseCommandLine(
        { "--input-registers", "own", "--gap", "holding:5", "--gap", "holding:7-8", "--read-only", "input:999" });
    ApplyDeviceMapOptions(line.DeviceMap, project, tables, settings.AccessMap);
    EXPECT_EQ(tables.InputRegisters(), TInputRegisterMode::Own);
    // 1000 input registers and one spare row. The last address is therefore 999, so input:999 just
    // fits and input:1000 does not.
    EXPECT_EQ(inputs.RegisterRowCount(), 1001) << "a table of its own of NumInputRegisters rows";
    EXPECT_EQ(settings.AccessMap.HoldingRegisters.Gaps, TAddressRanges({ { 5, 5 }, { 7, 8 } }));
    EXPECT_EQ(settings.AccessMap.InputRegisters.ReadOnly, TAddressRanges({ { 999, 999 } }));
    EXPECT_EQ(settings.AccessMap.Coils.Gaps, TAddressRanges({ { 3, 3 } })) << "a table not named keeps its rules";

    // Taken after the successful call, because the third refusal depends on it: holding:5 is
    // already a gap, and one address cannot be both a gap and read-only. The other two lie outside
    // their tables.
    const TModBusAccessMap before = settings.AccessMap;
    for (const std::vector<std::string>& args : { std::vector<std::string> { "--gap", "holding:10" },
             { "--gap", "input:1000" }, { "--read-only", "holding:5" } }) {
        try {
            ApplyDeviceMapOptions(ParseCommandLine(args).DeviceMap, project, tables, settings.AccessMap);
            ADD_FAILURE() << args[1] << " taken";
        } catch (const ECommandLineError& e) {
            EXPECT_NE(std::string(e.what()).find("options --gap and --read-only"), std::string::npos) << e.what();
        }
        // A refused option must leave the whole map as it was, even if parts of the new one had
        // already been worked out.
        EXPECT_EQ(settings.AccessMap, before);
    }
}
