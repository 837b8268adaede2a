/*
 * Tests the text form of register value generators in both directions. An option such as
 * holding:4=sine:offset=50 is parsed into a definition and turned back into a key and a text,
 * definitions are gathered in a settings list, and that list is read from and written to the
 * [Generators] section of an INI file. Refused text surfaces as an EConvertError, and the tests
 * look for a telling fragment in its message.
 */
#include "emulator/core/project/GeneratorDefinition.h"
#include "emulator/core/project/GeneratorSection.h"

#include "common/base/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(GeneratorDefinitionTest, ReadsTheOptionsExampleAndWritesItBackWithEveryParameter)
{
    const TGeneratorDefinition definition
        = ParseGeneratorOption("holding:4=sine:offset=50,amplitude=10,period=60s,type=float32");
    EXPECT_EQ(definition.Table, TMemoryTable::HoldingRegisters);
    EXPECT_EQ(definition.Address, 4);
    EXPECT_EQ(definition.Kind, TGeneratorKind::Sine);
    EXPECT_EQ(definition.Type, TValueType::Float32);
    EXPECT_EQ(definition.Params.Offset, 50);
    EXPECT_EQ(definition.Params.Amplitude, 10);
    EXPECT_EQ(definition.Params.Period, std::chrono::seconds(60));
    EXPECT_EQ(GeneratorKey(definition), "holding:4");
    // The phase was not given in the option, yet it is written with its default of 0, so the text
    // states the whole generator. The type comes last; the section test below shows it left out
    // when none was given.
    EXPECT_EQ(GeneratorText(definition), "sine:offset=50,amplitude=10,period=60s,phase=0,type=float32");
}

TEST(GeneratorDefinitionTest, EveryKindsTextReadsBackAsTheSameGenerator)
{
    // One text for each kind, with signs, fractions and the period units ms, s, min and h spread
    // among them. A new kind needs an entry here to have its round trip covered.
    const char* texts[] = { "constant:value=-3.25,type=int32", "counter:from=5,step=-1,limit=0,period=250ms",
        "ramp:from=1,to=2,period=1.5s,shape=triangle,type=float64", "sine:phase=-90,period=2h",
        "square:low=-1,high=1,duty=12.5", "toggle:period=3min", "random:min=-10,max=10,step=0.5,type=float32",
        "timestamp", "uptime:type=uint64", "copy:source=coils:7,scale=0.1,offset=-4,type=float32", "replay:loop=on" };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const TGeneratorDefinition definition = ParseGenerator("holding:100", text);
        // Definitions are compared rather than strings, because the written text may be longer
        // than the one read: sine:phase=-90,period=2h gains its offset and amplitude.
        EXPECT_EQ(ParseGenerator(GeneratorKey(definition), GeneratorText(definition)), definition)
            << GeneratorText(definition);
    }
    EXPECT_EQ(ParseGenerator("coils:3", "toggle").Table, TMemoryTable::Coils);
    // Letter case in the table and kind, and blanks around the parts, do not matter.
    EXPECT_EQ(ParseGenerator("HOLDING:1", " Counter : step=2 ").Params.Step, 2);
    // Seconds since 1970 outgrow a register; a type given stays.
    EXPECT_EQ(ParseGenerator("holding:0", "timestamp").Type, TValueType::UInt32);
    EXPECT_EQ(ParseGenerator("holding:0", "timestamp:type=float64").Type, TValueType::Float64);
}

TEST(GeneratorDefinitionTest, BadTextIsRefusedSayingWhatIsWrong)
{
    // Each pair holds an option and a fragment its error message must contain. In offset=1,5 the
    // comma ends the parameter, so 5 is taken for another parameter's name. A counter's limit must
    // lie in the direction of its step: from 0 with step -1 it can never reach 5.
    const std::pair<const char*, const char*> cases[] = {
        { "holding:4", "TABLE:ADDRESS=KIND:PARAMS" },
        { "holding:4=", "unknown kind" },
        { "registers:4=constant", "TABLE:ADDRESS" },
        { "holding:65536=constant", "address" },
        { "holding:x=constant", "address" },
        { "holding:4=wobble", "unknown kind" },
        { "holding:4=sine:amplitude", "takes no parameter" },
        { "holding:4=sine:value=3", "takes no parameter" },
        { "holding:4=sine:offset=1,5", "takes no parameter" },
        { "holding:4=sine:offset=abc", "not a number" },
        { "holding:4=sine:offset=inf", "not a number" },
        { "holding:4=sine:period=0s", "period" },
        { "holding:4=sine:period=10parsecs", "period" },
        { "holding:4=sine:period=-1", "period" },
        { "holding:4=ramp:shape=round", "shape" },
        { "holding:4=replay:loop=maybe", "on or off" },
        { "holding:4=constant:type=float16", "unknown type" },
        { "coils:4=constant:type=uint16", "bit takes no type" },
        { "holding:65535=constant:type=float32", "past address 65535" },
        { "holding:65533=constant:type=int64", "past address 65535" },
        { "holding:4=counter:step=0", "step is 0" },
        { "holding:4=counter:from=10,limit=5", "limit" },
        { "holding:4=counter:from=0,step=-1,limit=5", "limit" },
        { "holding:4=square:duty=101", "duty" },
        { "holding:4=random:min=5,max=4", "min lies above max" },
        { "holding:4=random:step=-1", "step" },
        { "holding:4=replay:type=float32", "replay" },
        { "holding:4=copy:source=holding", "TABLE:ADDRESS" },
    };
    for (const auto& [option, reason] : cases) {
        SCOPED_TRACE(option);
        try {
            ParseGeneratorOption(option);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    // The last 65536 registers' worth stays reachable.
    EXPECT_EQ(ParseGeneratorOption("holding:65532=constant:type=uint64").Address, 65532);
}

TEST(GeneratorDefinitionTest, SettingAGeneratorReplacesTheOneOfItsRegisterInItsPlace)
{
    TGeneratorSettings settings;
    SetGenerator(settings, ParseGeneratorOption("holding:9=uptime"));
    SetGenerator(settings, ParseGeneratorOption("coils:9=toggle"));
    SetGenerator(settings, ParseGeneratorOption("holding:2=uptime"));
    // Same table and address as the first entry, so it takes over index 0 and the count stays at
    // 3. coils:9 shares only the address and is left alone. The order is that of insertion, not of
    // address.
    SetGenerator(settings, ParseGeneratorOption("holding:9=constant:value=1"));
    ASSERT_EQ(settings.Generators.size(), 3u);
    EXPECT_EQ(GeneratorText(settings.Generators[0]), "constant:value=1");
    EXPECT_EQ(GeneratorKey(settings.Generators[1]), "coils:9");
    EXPECT_EQ(GeneratorKey(settings.Generators[2]), "holding:2");
    ASSERT_NE(FindGenerator(settings, TMemoryTable::HoldingRegisters, 2), nullptr);
    EXPECT_TRUE(RemoveGenerator(settings, TMemoryTable::HoldingRegisters, 2));
    EXPECT_FALSE(RemoveGenerator(settings, TMemoryTable::HoldingRegisters, 2));
    EXPECT_EQ(FindGenerator(settings, TMemoryTable::HoldingRegisters, 2), nullptr);
}

class GeneratorSectionTest : public ::testing::Test {
protected:
    // Passes the bytes through a real file. Binary mode keeps the \r\n endings as given, and the
    // process id in the name keeps test processes running side by side apart. The temporary stream
    // is closed at the end of its statement, before the file is opened for reading. The file is
    // gone when the tests use the result, so the content must be in memory by then.
    TIniFile Ini(const std::string& Bytes)
    {
        const std::string path
            = (std::filesystem::temp_directory_path() / ("generator-section-" + std::to_string(getpid()) + ".RSIM"))
                  .string();
        std::ofstream(path, std::ios::binary) << Bytes;
        TIniFile ini(path);
        std::filesystem::remove(path);
        return ini;
    }
};

TEST_F(GeneratorSectionTest, AProjectWithoutGeneratorsIsWrittenWithoutTheSection)
{
    const std::string bytes = "[Project]\r\nTcpIpPort=502\r\n";
    TIniFile ini = Ini(bytes);
    TGeneratorSettings settings;
    ReadGeneratorSection(ini, settings);
    EXPECT_EQ(settings, TGeneratorSettings {});
    WriteGeneratorSection(ini, settings);
    // Writing default settings must leave the file byte for byte as it was, with no empty section
    // added.
    EXPECT_EQ(ini.Text(), bytes);
}

TEST_F(GeneratorSectionTest, ReadsWritesAndDropsGeneratorsKeepingOtherLines)
{
    TIniFile ini = Ini("[Generators]\r\nTickMs=5\r\n; by hand\r\nholding:4=sine:offset=50\r\ncoils:0=toggle\r\n"
                       "[Other]\r\nx=1\r\n");
    TGeneratorSettings settings;
    ReadGeneratorSection(ini, settings);
    // The 5 in the file lies below the smallest tick and is raised to it rather than refused.
    EXPECT_EQ(settings.TickMs, TGeneratorSettings::MinTickMs);
    ASSERT_EQ(settings.Generators.size(), 2u);
    RemoveGenerator(settings, TMemoryTable::Coils, 0);
    SetGenerator(settings, ParseGeneratorOption("holding:0=uptime"));
    settings.TickMs = 250;
    WriteGeneratorSection(ini, settings);
    // The hand-written comment keeps its place, the coils line is gone, and the new generator
    // follows the existing one, ahead of [Other]. The sine line is rewritten with its defaults
    // spelled out.
    EXPECT_EQ(ini.Text(),
        "[Generators]\r\nTickMs=250\r\n; by hand\r\nholding:4=sine:offset=50,amplitude=1,period=10s,phase=0\r\n"
        "holding:0=uptime\r\n[Other]\r\nx=1\r\n");
    TGeneratorSettings back;
    ReadGeneratorSection(ini, back);
    EXPECT_EQ(back, settings);
}

TEST_F(GeneratorSectionTest, ABadGeneratorStopsTheReadNamingItsKeyAndTheSection)
{
    const TIniFile ini = Ini("[Generators]\r\nholding:4=sine:offset=x\r\n");
    TGeneratorSettings settings;
    // An entry present before the read, to show below that a failed read neither drops it nor adds
    // to the list.
    SetGenerator(settings, ParseGeneratorOption("holding:1=uptime"));
    try {
        ReadGeneratorSection(ini, settings);
        FAIL() << "accepted";
    } catch (const EConvertError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("holding:4"), std::string::npos) << text;
        EXPECT_NE(text.find("[Generators]"), std::string::npos) << text;
    }
    EXPECT_EQ(settings.Generators.size(), 1u);
}

} // namespace
