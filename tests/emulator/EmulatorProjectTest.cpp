#include "emulator/core/project/EmulatorProject.h"
#include "common/base/Errors.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const std::string ProjectText = "[Project]\r\n"
                                "TcpIpPort=1502\r\n"
                                "ModbusSlave=3\r\n"
                                "NumRegisters=3\r\n"
                                "NumBits=2\r\n"
                                "ScriptEnabled=TRUE\r\n"
                                "GatewayEnabled=FALSE\r\n"
                                "\r\n"
                                "[ComPort]\r\n"
                                "Port=/dev/ttyS2\r\n"
                                "BaudRate=19200\r\n"
                                "StopBits=1\r\n"
                                "DataBits=8\r\n"
                                "Parity=Even\r\n"
                                "FlowControl=None\r\n";

const std::string RegisterText = "No;Value;Word;DWord;Float;Hex;Binary;Info\r\n"
                                 "0;0;0;1065353216;1;0000;0000000000000000;Tank \"T1\" level\r\n"
                                 "1;16256;16256;16256;2.2779508E-41;3F80;0011111110000000;\r\n"
                                 "2;65535;-1;65535;9.1834095E-41;FFFF;1111111111111111;\"Pump; \"\"A\"\"\"\r\n"
                                 "3;;;0;0;;;\r\n";

const std::string BitText = "No;Binary;Info\r\n"
                            "0;1;Run\r\n"
                            "1;0;\"Valve; V1\"\r\n";

const std::string ScriptText = "function main()\r\n  return true\r\nend\r\n";

const std::string DefaultScriptText = "-- default\nfunction main() return true end";

} // namespace

class EmulatorProjectTest : public ::testing::Test {
protected:
    // The four files of Base with the texts given; a null text leaves that file out.
    void PutProject(const std::string& Base, const char* Project, const char* Registers, const char* Bits,
        const char* Script = nullptr)
    {
        const std::pair<const char*, const char*> files[]
            = { { ".RSIM", Project }, { ".RSIM-R", Registers }, { ".RSIM-B", Bits }, { ".RSIM-S", Script } };
        for (const auto& [ext, text] : files)
            if (text)
                PutFile(Temp / (Base + ext), text);
    }

    void PutPlant()
    {
        PutProject("plant", ProjectText.c_str(), RegisterText.c_str(), BitText.c_str(), ScriptText.c_str());
    }

    std::vector<std::vector<std::string>> RegisterRows() const
    {
        std::vector<std::vector<std::string>> rows;
        for (int32_t row = 1; row <= Memory.RegisterRowCount(); ++row)
            rows.push_back(Memory.RegisterRow(row));
        return rows;
    }

    std::vector<std::vector<std::string>> BitRows() const
    {
        std::vector<std::vector<std::string>> rows;
        for (int32_t row = 1; row <= Memory.BitRowCount(); ++row)
            rows.push_back(Memory.BitRow(row));
        return rows;
    }

    TTempFolder Temp;
    TSlaveMemory Memory;
    TEmulatorSettings Settings;
    TComSettings ComSettings;
    TEventLog EventLog { "Regsim ready" };
    std::string Script = "-- the script before";
    TRecentList Recent { "Regsim", Temp.Path() / "config" };
    TEmulatorProject Project { Memory, Settings, ComSettings, EventLog, Script, DefaultScriptText, Recent, "Regsim" };
};

TEST_F(EmulatorProjectTest, OpenLoadsEveryFileAndSavingElsewhereGivesTheSameBytes)
{
    PutPlant();
    Project.Open(Temp / "plant.RSIM");

    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_EQ(Settings.ModbusSlave, 3);
    EXPECT_TRUE(Settings.ScriptEnabled);
    EXPECT_EQ(Memory.NumRegisters(), 3);
    EXPECT_EQ(Memory.NumBits(), 2);
    EXPECT_EQ(ComSettingsText(ComSettings), "/dev/ttyS2 - 19200,8,Even,1,None");
    EXPECT_FLOAT_EQ(Memory.GetRegisterFValue(1), 1.0f);
    EXPECT_EQ(Memory.GetRegisterValue(3), 65535);
    EXPECT_EQ(Memory.RegisterCell(1, InfoCol), "Tank \"T1\" level");
    EXPECT_EQ(Memory.RegisterCell(3, InfoCol), "Pump; \"A\"");
    EXPECT_TRUE(Memory.GetBitValue(1));
    EXPECT_EQ(Memory.BitCell(2, BitInfoCol), "Valve; V1");
    EXPECT_EQ(Script, "function main()\n  return true\nend");
    EXPECT_EQ(Project.State(), TProjectState::Open);
    EXPECT_EQ(Project.Title(), "plant - 3 - Regsim");
    EXPECT_EQ(Project.SaveDialogName(), Temp / "plant.RSIM");

    Project.Save(Temp / "copy.RSIM");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), ProjectText);
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM-R"), RegisterText);
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM-B"), BitText);
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM-S"), ScriptText);
    EXPECT_EQ(Project.ProjectPath(), Temp / "copy.RSIM");
    EXPECT_EQ(Project.Title(), "copy - 3 - Regsim");
}

TEST_F(EmulatorProjectTest, ShippedPlantProjectSavesUnderAnotherNameByteForByte)
{
    const std::string example = std::string(REGSIM_SOURCE_DIR) + "/examples/plant";
    Project.Open(example + ".RSIM");
    Project.Save(Temp / "plant-copy");
    for (const char* ext : { ".RSIM", ".RSIM-R", ".RSIM-B", ".RSIM-S" })
        EXPECT_EQ(FileBytes(Temp / (std::string("plant-copy") + ext)), FileBytes(example + ext)) << ext;
    EXPECT_EQ(Memory.NumRegisters(), 40);
    EXPECT_EQ(Memory.NumBits(), 24);
    EXPECT_FLOAT_EQ(Memory.GetRegisterFValue(5), 21.5f);
}

TEST_F(EmulatorProjectTest, SaveThenOpenGivesTheSameTables)
{
    Memory.SetNumRegisters(50);
    Memory.SetNumBits(20);
    Project.New();
    Memory.SetRegisterFValue(3, 3.75f);
    Memory.SetRegisterDValue(50, 74565);
    Memory.SetRegisterCell(7, InfoCol, "\"Main\" pump; 5\" pipe");
    Memory.SetBitValue(20, true);
    Memory.SetBitCell(1, BitInfoCol, "caf\xC3\xA9");
    Settings.GatewayEnabled = true;
    Script = "-- mine\nfunction main() end";
    const auto registers = RegisterRows();
    const auto bits = BitRows();

    Project.Save(Temp / "saved");
    Project.Close();
    Memory.SetNumRegisters(10);
    Settings.GatewayEnabled = false;
    Script.clear();
    Project.Open(Temp / "saved.RSIM");

    EXPECT_EQ(RegisterRows(), registers);
    EXPECT_EQ(BitRows(), bits);
    EXPECT_EQ(Memory.GetRegisterValue(50), 9029);
    EXPECT_TRUE(Settings.GatewayEnabled);
    EXPECT_EQ(Script, "-- mine\nfunction main() end");
}

TEST_F(EmulatorProjectTest, SavingUnderANameWithoutExtensionWritesTheFourFiles)
{
    Project.New();
    Project.Save(Temp / "plant");
    for (const char* ext : { ".RSIM", ".RSIM-R", ".RSIM-B", ".RSIM-S" })
        EXPECT_TRUE(std::filesystem::is_regular_file(Temp / (std::string("plant") + ext))) << ext;
    EXPECT_EQ(Project.Title(), "plant - 1 - Regsim");
    EXPECT_THAT(Recent.Entries(), ElementsAre(Temp / "plant"));
}

TEST_F(EmulatorProjectTest, NewBuildsEmptyTablesForTheCurrentCountsAndResetsTheRest)
{
    Memory.SetNumRegisters(4);
    Memory.SetNumBits(2);
    Settings.ScriptEnabled = true;
    Settings.GatewayEnabled = true;
    Settings.TcpIpPort = 1502;
    EventLog.Log("Emulator running");

    Project.New();

    EXPECT_EQ(Memory.RegisterRowCount(), 5);
    EXPECT_THAT(Memory.RegisterRow(4), ElementsAre("3", "0", "0", "0", "0", "0000", "0000000000000000", ""));
    EXPECT_THAT(BitRows(), ElementsAre(ElementsAre("0", "0", ""), ElementsAre("1", "0", "")));
    EXPECT_FALSE(Settings.ScriptEnabled);
    EXPECT_FALSE(Settings.GatewayEnabled);
    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_THAT(EventLog.Lines(), ElementsAre("Regsim ready"));
    EXPECT_EQ(Script, DefaultScriptText);
    EXPECT_EQ(Project.State(), TProjectState::Open);
    EXPECT_EQ(Project.Title(), "");
}

TEST_F(EmulatorProjectTest, CloseDropsTheTablesAndKeepsSettingsAndScript)
{
    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    EventLog.Log("Emulator running");

    Project.Close();

    EXPECT_EQ(Project.State(), TProjectState::None);
    EXPECT_THAT(RegisterRows(), ElementsAre(std::vector<std::string>(RegisterColCount)));
    EXPECT_THAT(BitRows(), ElementsAre(std::vector<std::string>(BitColCount)));
    EXPECT_EQ(Project.Title(), "Regsim");
    EXPECT_THAT(EventLog.Lines(), ElementsAre("Regsim ready"));
    EXPECT_TRUE(Settings.ScriptEnabled);
    EXPECT_EQ(Script, "function main()\n  return true\nend");
    EXPECT_EQ(Project.SaveDialogName(), Temp / "plant.RSIM");
}

TEST_F(EmulatorProjectTest, TableFilesShorterOrLongerThanTheCounts)
{
    // Two registers short of N + 2 lines, and one bit line more than NumBits + 1.
    PutProject("plant", "[Project]\r\nNumRegisters=4\r\nNumBits=1\r\n",
        "No;Value\r\n0;7;7;7;7;0007;0000000000000111;first\r\n1;8\r\n", "No;Binary;Info\r\n0;1;a\r\n1;1;b\r\n");
    Project.Open(Temp / "plant");
    EXPECT_EQ(Memory.RegisterRowCount(), 5);
    EXPECT_EQ(Memory.RegisterCell(1, InfoCol), "first");
    EXPECT_THAT(Memory.RegisterRow(2), ElementsAre("1", "8", "", "", "", "", "", ""));
    EXPECT_THAT(Memory.RegisterRow(3), ElementsAre("", "", "", "", "", "", "", ""));
    EXPECT_EQ(Memory.BitRowCount(), 2);
    EXPECT_EQ(Memory.BitCell(2, BitInfoCol), "b");
    EXPECT_FALSE(Memory.GetBitValue(2)); // beyond NumBits

    // Longer: cut to N registers and the spare row; extra fields beyond the columns dropped.
    std::string longer = "No\r\n";
    for (int r = 0; r < 9; ++r)
        longer += std::to_string(r) + ";" + std::to_string(r) + ";;;;;;note;extra;fields\r\n";
    PutProject("long", "[Project]\r\nNumRegisters=4\r\n", longer.c_str(), "No\r\n");
    Project.Open(Temp / "long.RSIM");
    EXPECT_EQ(Memory.RegisterRowCount(), 5);
    EXPECT_THAT(Memory.RegisterRow(5), ElementsAre("4", "4", "", "", "", "", "", "note"));
    EXPECT_EQ(Memory.BitRowCount(), 0);
    EXPECT_EQ(Memory.NumBits(), 1000);
}

TEST_F(EmulatorProjectTest, BitFileRowsStopAtOneForEveryBitAddress)
{
    std::string bits = "No;Binary;Info\r\n";
    for (int b = 0; b < 65536 + 2; ++b)
        bits += std::to_string(b) + ";1;\r\n";
    PutProject("plant", "[Project]\r\nNumRegisters=1\r\nNumBits=10\r\n", "No\r\n", bits.c_str());
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Memory.BitRowCount(), 65536);
    EXPECT_EQ(Memory.BitCell(65536, BitNoCol), "65535");
}

TEST_F(EmulatorProjectTest, AMissingProjectFileGivesTheDefaults)
{
    Settings.TcpIpPort = 1502;
    Settings.GatewayEnabled = true;
    PutProject("plant", nullptr, "No\r\n", "No\r\n");
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Settings.TcpIpPort, 502);
    EXPECT_EQ(Settings.ModbusSlave, 1);
    EXPECT_EQ(Memory.NumRegisters(), 1000);
    EXPECT_EQ(Memory.NumBits(), 1000);
    EXPECT_FALSE(Settings.GatewayEnabled);
    EXPECT_EQ(Memory.RegisterRowCount(), 1001);
}

TEST_F(EmulatorProjectTest, CountsFromAFileAreHeldToWhatModbusAddresses)
{
    PutProject("plant", "[Project]\r\nNumRegisters=100000000\r\nNumBits=-5\r\n", "No\r\n", "No\r\n");
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Memory.NumRegisters(), 65535);
    EXPECT_EQ(Memory.NumBits(), 0);
    EXPECT_EQ(Memory.RegisterRowCount(), 65536);
}

struct TBadValueCase {
    const char* Name;
    std::string Value;
    std::string Shown; ///< how the message quotes the value
};

class ProjectBadValueTest : public EmulatorProjectTest, public ::testing::WithParamInterface<TBadValueCase> { };

TEST_P(ProjectBadValueTest, StopsTheOpenKeepingTheSettingsBeforeIt)
{
    PutFile(Temp / "plant.RSIM",
        "[Project]\r\nTcpIpPort=1502\r\nModbusSlave=3\r\nNumRegisters=7\r\nNumBits=" + GetParam().Value
            + "\r\nScriptEnabled=TRUE\r\n[ComPort]\r\nPort=/dev/ttyS9\r\n");
    PutProject("plant", nullptr, RegisterText.c_str(), BitText.c_str());
    try {
        Project.Open(Temp / "plant.RSIM");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_THAT(e.what(), AllOf(HasSubstr("NumBits"), HasSubstr("\"" + GetParam().Shown + "\" is not")));
    }
    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_EQ(Settings.ModbusSlave, 3);
    EXPECT_EQ(Memory.NumRegisters(), 7);
    EXPECT_EQ(Memory.NumBits(), 500);
    EXPECT_FALSE(Settings.ScriptEnabled);
    EXPECT_EQ(ComSettings.Port, "COM1");
    EXPECT_EQ(Memory.RegisterRowCount(), 1);
    EXPECT_EQ(Project.State(), TProjectState::None);
    EXPECT_TRUE(Recent.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, ProjectBadValueTest,
    ::testing::ValuesIn(std::vector<TBadValueCase> { { "Exponent", "1e99", "1e99" },
        { "HexBeyond32Bits", "$FFFFFFFFFF", "$FFFFFFFFFF" }, { "Word", "abc", "abc" },
        // Quoted whole and visibly, not cut at the NUL.
        { "ControlCharacters", std::string("40\0\x01\x7F", 5), "40\\0\\x01\\x7F" } }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EmulatorProjectTest, AMissingTableFileStopsTheOpenAfterTheStepsBeforeIt)
{
    Script = "-- kept";
    PutProject("plant", ProjectText.c_str(), nullptr, BitText.c_str(), ScriptText.c_str());
    try {
        Project.Open(Temp / "plant.RSIM");
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(Temp / "plant.RSIM-R"));
    }
    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_EQ(ComSettings.Port, "/dev/ttyS2");
    EXPECT_EQ(Memory.RegisterRowCount(), 1);
    EXPECT_EQ(Project.State(), TProjectState::None);
    EXPECT_EQ(Project.Title(), "");
    EXPECT_EQ(Script, "-- kept");
    EXPECT_TRUE(Recent.Entries().empty());
    // The path stays, so Open can be tried again once the file is back.
    EXPECT_EQ(Project.ProjectPath(), Temp / "plant.RSIM");

    PutFile(Temp / "plant.RSIM-R", RegisterText);
    std::filesystem::remove(Temp / "plant.RSIM-B");
    EXPECT_THROW(Project.Open(), EFileError);
    EXPECT_EQ(Memory.RegisterRowCount(), 4);
    EXPECT_EQ(Memory.BitRowCount(), 1);
    EXPECT_EQ(Project.State(), TProjectState::None);
}

TEST_F(EmulatorProjectTest, AMissingScriptFileKeepsTheCurrentScript)
{
    PutProject("plant", ProjectText.c_str(), RegisterText.c_str(), BitText.c_str());
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Script, "-- the script before");
}

TEST_F(EmulatorProjectTest, AScriptFileInALoopOfLinksIsAFileError)
{
    PutProject("plant", ProjectText.c_str(), RegisterText.c_str(), BitText.c_str());
    std::filesystem::create_symlink("plant.RSIM-S", Temp / "plant.RSIM-S");
    try {
        Project.Open(Temp / "plant.RSIM");
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_EQ(std::string(e.what()),
            "Cannot open file \"" + Temp / "plant.RSIM-S" + "\". Too many levels of symbolic links");
    }
}

struct TEncodingCase {
    const char* Name;
    std::string Project;
    std::string Registers;
};

class ProjectEncodingTest : public EmulatorProjectTest, public ::testing::WithParamInterface<TEncodingCase> { };

TEST_P(ProjectEncodingTest, OpensFilesMadeElsewhere)
{
    PutFile(Temp / "plant.RSIM", GetParam().Project);
    PutFile(Temp / "plant.RSIM-R", GetParam().Registers);
    PutFile(Temp / "plant.RSIM-B", "No\r\n");
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_EQ(Memory.NumRegisters(), 2);
    EXPECT_EQ(Memory.GetRegisterValue(1), 42);
    EXPECT_EQ(Memory.RegisterCell(1, InfoCol), "D\xC3\xBCse; \xE2\x82\xAC");
}

static std::string Utf16Le(const std::string& Utf8Ascii, const std::string& Tail)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : Utf8Ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes + Tail;
}

INSTANTIATE_TEST_SUITE_P(Encodings, ProjectEncodingTest,
    ::testing::ValuesIn(std::vector<TEncodingCase> {
        { "Windows1252WithCrLf", "[Project]\r\nTcpIpPort=1502\r\nNumRegisters=2\r\n",
            "No;Value\r\n0;42;42;42;0;002A;;\"D\xFCse; \x80\"\r\n" },
        { "CrOnly", "[Project]\rTcpIpPort=1502\rNumRegisters=2\r",
            "No;Value\r0;42;;;;;;\"D\xC3\xBCse; \xE2\x82\xAC\"\r" },
        { "Utf8MarkBeforeTheSection", "\xEF\xBB\xBF[Project]\r\nTcpIpPort=1502\r\nNumRegisters=2\r\n",
            "\xEF\xBB\xBFNo;Value\r\n0;42;;;;;;\"D\xC3\xBCse; \xE2\x82\xAC\"\r\n" },
        { "Utf16", Utf16Le("[Project]\r\nTcpIpPort=1502\r\nNumRegisters=2\r\n", ""),
            Utf16Le("No;Value\r\n0;42;;;;;;\"D", std::string("\xFC\0", 2))
                + std::string("s\0e\0;\0 \0\xAC\x20\"\0\r\0\n\0", 16) },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EmulatorProjectTest, BinaryOrTruncatedTableFilesOpenWithoutLosingBytes)
{
    std::string junk = "No\r\n";
    for (int b = 0; b < 256; ++b)
        junk += static_cast<char>(b);
    PutProject("plant", "[Project]\r\nNumRegisters=3\r\nNumBits=2\r\n", nullptr, "No\r\n0;1;cut");
    PutFile(Temp / "plant.RSIM-R", junk);
    Project.Open(Temp / "plant.RSIM");

    // The LF and the CR inside the junk split it into rows; every other byte is there,
    // as one character each.
    size_t characters = 0;
    for (const auto& row : RegisterRows())
        for (const std::string& cell : row)
            for (const char c : cell)
                characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, 256u - 2);
    EXPECT_THROW(Memory.GetRegisterValue(1), EConvertError);
    EXPECT_EQ(Memory.BitCell(1, BitInfoCol), "cut");
    EXPECT_TRUE(Memory.GetBitValue(1));
}

TEST_F(EmulatorProjectTest, ASaveThatCannotWriteOneFileChangesNoFile)
{
    PutPlant();
    PutProject("out", "[Project]\r\nModbusSlave=9\r\n", "old registers", "old bits", "old script");
    Project.Open(Temp / "plant.RSIM");
    // The bit file cannot be replaced: a folder holds its name.
    std::filesystem::remove(Temp / "out.RSIM-B");
    std::filesystem::create_directory(Temp / "out.RSIM-B");
    try {
        Project.Save(Temp / "out.RSIM");
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), AllOf(HasSubstr("Cannot create file"), HasSubstr(Temp / "out.RSIM-B")));
    }
    EXPECT_EQ(FileBytes(Temp / "out.RSIM"), "[Project]\r\nModbusSlave=9\r\n");
    EXPECT_EQ(FileBytes(Temp / "out.RSIM-R"), "old registers");
    EXPECT_EQ(FileBytes(Temp / "out.RSIM-S"), "old script");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.Path()), {}), 9) << "no temporary stays";
    EXPECT_EQ(Project.ProjectPath(), Temp / "plant.RSIM");
    EXPECT_EQ(Project.Title(), "plant - 3 - Regsim");
}

TEST_F(EmulatorProjectTest, SaveKeepsOtherContentOfAnExistingProjectFile)
{
    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    PutFile(Temp / "plant.RSIM", "[Notes]\r\nBy=me\r\n[Project]\r\nModbusSlave=9\r\nExtra=1\r\n");
    Project.Save(Temp / "plant.RSIM");
    EXPECT_EQ(FileBytes(Temp / "plant.RSIM"),
        "[Notes]\r\nBy=me\r\n[Project]\r\nModbusSlave=3\r\nExtra=1\r\nTcpIpPort=1502\r\nNumRegisters=3\r\n"
        "NumBits=2\r\nScriptEnabled=TRUE\r\nGatewayEnabled=FALSE\r\n\r\n[ComPort]\r\nPort=/dev/ttyS2\r\n"
        "BaudRate=19200\r\nStopBits=1\r\nDataBits=8\r\nParity=Even\r\nFlowControl=None\r\n");
}

TEST_F(EmulatorProjectTest, TheSimulationSectionOpensAndSavesBackAsItWasAndItsAbsenceTurnsEverythingOff)
{
    const std::string simulation = "[Simulation]\r\n"
                                   "ResponseDelay=250\r\n"
                                   "ResponseJitter=50\r\n"
                                   "NoAnswerPercent=2.5\r\n"
                                   "ExceptionCode=6\r\n"
                                   "ExceptionFunctions=3,16\r\n"
                                   "ExceptionAddresses=100-199\r\n"
                                   "CloseEveryNth=10\r\n"
                                   "WordOrder=HighWordFirst\r\n"
                                   "CaptureEnabled=TRUE\r\n"
                                   "CaptureFile=/tmp/plant.pcap\r\n"
                                   "CaptureLimitMiB=8\r\n"
                                   "RtuOverTcpPort=1503\r\n";
    const std::string projectText = ProjectText.substr(0, ProjectText.find("[ComPort]")) + simulation + "\r\n"
        + ProjectText.substr(ProjectText.find("[ComPort]"));
    PutProject("plant", projectText.c_str(), RegisterText.c_str(), BitText.c_str(), ScriptText.c_str());
    Project.Open(Temp / "plant.RSIM");

    const TResponseFaults& faults = Settings.Simulation.Faults;
    EXPECT_EQ(faults.DelayMs, 250u);
    EXPECT_EQ(faults.JitterMs, 50u);
    EXPECT_EQ(faults.NoAnswerPercent, 2.5);
    EXPECT_EQ(faults.ExceptionCode, 6);
    EXPECT_THAT(faults.ExceptionFunctions, ElementsAre(3, 16));
    EXPECT_EQ(faults.ExceptionFirstAddress, 100);
    EXPECT_EQ(faults.ExceptionLastAddress, 199);
    EXPECT_EQ(faults.CloseEveryNth, 10u);
    EXPECT_EQ(Memory.WordOrder(), TWordOrder::HighWordFirst);
    EXPECT_EQ(Settings.Simulation.Capture, (TCaptureSettings { true, "/tmp/plant.pcap", 8 }));
    EXPECT_EQ(Settings.Simulation.RtuOverTcpPort, 1503);
    // The views loaded with the file stay as they were; a new value shows in the new order.
    EXPECT_EQ(Memory.RegisterCell(1, DWordCol), "1065353216");
    Memory.SetRegisterValue(3, 1);
    EXPECT_EQ(Memory.RegisterCell(2, DWordCol), std::to_string(16256 * 65536 + 1));

    Memory.SetRegisterValue(3, 65535);
    Project.Save(Temp / "copy.RSIM");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), projectText);

    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Settings.Simulation, TSimulationSettings {});
    EXPECT_EQ(Memory.WordOrder(), TWordOrder::LowWordFirst);
    EXPECT_EQ(Memory.RegisterCell(1, FloatCol), "1");
}

TEST_F(EmulatorProjectTest, GeneratorsAndTheirReplaySamplesOpenAndSaveBackAsTheyWere)
{
    const std::string generators = "[Generators]\r\n"
                                   "TickMs=50\r\n"
                                   "holding:0=sine:offset=50,amplitude=10,period=60s,phase=0,type=float32\r\n"
                                   "coils:1=replay:loop=on\r\n";
    const std::string replay = "Table;Address;Milliseconds;Value\r\ncoils;1;0;1\r\ncoils;1;250;0\r\n";
    const std::string projectText = ProjectText.substr(0, ProjectText.find("[ComPort]")) + generators + "\r\n"
        + ProjectText.substr(ProjectText.find("[ComPort]"));
    PutProject("plant", projectText.c_str(), RegisterText.c_str(), BitText.c_str(), ScriptText.c_str());
    PutFile(Temp / "plant.RSIM-V", replay);
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Settings.Generators.TickMs, 50);
    ASSERT_EQ(Settings.Generators.Generators.size(), 2u);
    EXPECT_EQ(Settings.Generators.Generators[0].Type, TValueType::Float32);
    EXPECT_EQ(Settings.Generators.Generators[1].Kind, TGeneratorKind::Replay);
    EXPECT_EQ(Settings.Replay.at({ TMemoryTable::Coils, 1 }).size(), 2u);

    Project.Save(Temp / "copy.RSIM");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), projectText);
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM-V"), replay);

    // A project without them drops both; New starts without them as well.
    std::filesystem::remove(Temp / "plant.RSIM-V");
    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Settings.Generators, TGeneratorSettings {});
    EXPECT_TRUE(Settings.Replay.empty());
    Project.Save(Temp / "plain.RSIM");
    EXPECT_FALSE(std::filesystem::exists(Temp / "plain.RSIM-V"));
    Project.Open(Temp / "copy.RSIM");
    Project.Close();
    Project.New();
    EXPECT_EQ(Settings.Generators, TGeneratorSettings {});
    EXPECT_TRUE(Settings.Replay.empty());
}

TEST_F(EmulatorProjectTest, ASimulationValueThatCannotBeReadStopsTheOpenNamingItsKey)
{
    for (const char* line : { "ExceptionCode=5", "NoAnswerPercent=150", "ExceptionAddresses=9-3", "WordOrder=middle",
             "RtuOverTcpPort=70000", "ExceptionFunctions=3,x" }) {
        PutProject("plant", (std::string("[Project]\r\nNumRegisters=3\r\n[Simulation]\r\n") + line + "\r\n").c_str(),
            RegisterText.c_str(), BitText.c_str());
        try {
            Project.Open(Temp / "plant.RSIM");
            ADD_FAILURE() << line << ": no error";
        } catch (const EConvertError& e) {
            const std::string key(line, std::strchr(line, '='));
            EXPECT_THAT(e.what(), AllOf(HasSubstr(key), HasSubstr("Simulation"))) << line;
        }
    }
}

TEST_F(EmulatorProjectTest, TheRecentListHoldsEachProjectOnceMostRecentFirst)
{
    PutPlant();
    PutProject("other", ProjectText.c_str(), RegisterText.c_str(), BitText.c_str());
    Project.Open(Temp / "plant.RSIM");
    Project.Open(Temp / "other.RSIM");
    Project.Open(Temp / "plant.RSIM");
    EXPECT_THAT(Recent.Entries(), ElementsAre(Temp / "plant", Temp / "other"));
}

TEST_F(EmulatorProjectTest, ARecentListThatCannotBeStoredIsLoggedAndTheProjectStillOpensAndSaves)
{
    PutPlant();
    // Its folder is a plain file: neither the list nor its lock can be made there.
    PutFile(Temp / "blocked", "");
    TRecentList blocked { "Regsim", Temp / "blocked" };
    TEmulatorProject project { Memory, Settings, ComSettings, EventLog, Script, DefaultScriptText, blocked, "Regsim" };

    project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(project.State(), TProjectState::Open);
    EXPECT_THAT(EventLog.Lines().back(), HasSubstr("Recent projects list not stored: "));

    EventLog.Log("", true);
    project.Save(Temp / "copy.RSIM");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), ProjectText);
    EXPECT_THAT(EventLog.Lines().back(), HasSubstr("Recent projects list not stored: "));
}

struct TCommandsCase {
    TProjectState State;
    bool Running;
    TProjectCommands Commands; ///< Open, Close, Save, New, Config, RunStop, Script, TableArea
};

class ProjectCommandsTest : public ::testing::TestWithParam<TCommandsCase> { };

TEST_P(ProjectCommandsTest, FollowTheStateAndTheRunState)
{
    EXPECT_EQ(ProjectCommands(GetParam().State, GetParam().Running), GetParam().Commands);
}

INSTANTIATE_TEST_SUITE_P(States, ProjectCommandsTest,
    ::testing::Values(
        TCommandsCase { TProjectState::None, false, { true, false, false, true, false, false, false, false } },
        TCommandsCase { TProjectState::Open, false, { false, true, true, false, true, true, true, true } },
        TCommandsCase { TProjectState::Open, true, { false, false, false, false, false, true, false, true } }));
