/*
 * Checks that a project and its companion files are opened, saved, closed and created anew without
 * loss. The fixture keeps memory, settings, script, log and recent list outside the project
 * object, so each test can see what an operation touched. Opening reads the project file first,
 * then the registers, the bits and the script, and an error leaves the steps already done in
 * place. Saving must be all or nothing and must reproduce the bytes of a file it once wrote. Many
 * tests therefore open one name, save under another and compare the files.
 */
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

// Keys, their order and the line ends are exactly what a save writes, because tests compare saved
// files with this text byte by byte. Changing a key's place here breaks them.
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

// Three registers and the empty spare row that a table carries behind its last register. In row 0
// the wide columns show registers 0 and 1 together, low word first: 0x0000 and 0x3F80 give
// 0x3F800000, which is 1065353216 or 1.0 as a float. A note is quoted only when it holds the
// separator, and its inner quotes are then doubled.
const std::string RegisterText = "No;Value;Word;DWord;Float;Hex;Binary;Info\r\n"
                                 "0;0;0;1065353216;1;0000;0000000000000000;Tank \"T1\" level\r\n"
                                 "1;16256;16256;16256;2.2779508E-41;3F80;0011111110000000;\r\n"
                                 "2;65535;-1;65535;9.1834095E-41;FFFF;1111111111111111;\"Pump; \"\"A\"\"\"\r\n"
                                 "3;;;0;0;;;\r\n";

// Bits have no spare row: two bits, two lines after the heading.
const std::string BitText = "No;Binary;Info\r\n"
                            "0;1;Run\r\n"
                            "1;0;\"Valve; V1\"\r\n";

// On disk the script has CR LF line ends and a final one. In memory it has plain LF and no final
// line end, so both directions convert.
const std::string ScriptText = "function main()\r\n  return true\r\nend\r\n";

// The project text with Section (its lines) put before "[ComPort]", as the program writes it.
std::string WithSection(const std::string& Section)
{
    // Section must end its own last line; the line end added after it becomes the blank line that
    // separates sections in a saved file.
    const size_t comPort = ProjectText.find("[ComPort]");
    return ProjectText.substr(0, comPort) + Section + "\r\n" + ProjectText.substr(comPort);
}

const std::string DefaultScriptText = "-- default\nfunction main() return true end";

} // namespace

// Gives each test a fresh folder and a project joined to objects the test can inspect and change
// directly.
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

    // Rows count from 1, so row n shows address n - 1. RegisterRowCount includes the spare row
    // behind the last register, and so does the result.
    std::vector<std::vector<std::string>> RegisterRows() const
    {
        std::vector<std::vector<std::string>> rows;
        for (int32_t row = 1; row <= Memory.RegisterRowCount(); ++row)
            rows.push_back(Memory.RegisterRow(row));
        return rows;
    }

    // Reads what the table holds, not what NumBits says: a bit file may bring more rows than there
    // are bits, and these are included.
    std::vector<std::vector<std::string>> BitRows() const
    {
        std::vector<std::vector<std::string>> rows;
        for (int32_t row = 1; row <= Memory.BitRowCount(); ++row)
            rows.push_back(Memory.BitRow(row));
        return rows;
    }

    // Members are built in the order written here. Temp must come before Recent, which takes its
    // path, Memory and Inputs before Tables, and everything the project works on before Project.
    TTempFolder Temp;
    TSlaveMemory Memory;
    TSlaveMemory Inputs;
    TSlaveTables Tables { Memory, Inputs };
    TEmulatorSettings Settings;
    TComSettings ComSettings;
    TEventLog EventLog { "Regsim ready" };
    // Neither empty nor the default text, so a test can tell a script left alone from one that was
    // loaded, cleared or reset.
    std::string Script = "-- the script before";
    TRecentList Recent { "Regsim", Temp.Path() / "config" };
    TEmulatorProject Project { Tables, Settings, ComSettings, EventLog, Script, DefaultScriptText, Recent, "Regsim" };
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
    // Registers 1 and 2 hold 0x0000 and 0x3F80. With the low word first they make 0x3F800000,
    // which is 1.0.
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

    // Saving under another name also moves the project there: later saves without a name and the
    // title follow the copy.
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
    // Uses the project in the source tree, so REGSIM_SOURCE_DIR must be defined by the build. It
    // is saved only into the temporary folder, and the shipped files stay untouched.
    const std::string example = std::string(REGSIM_SOURCE_DIR) + "/examples/plant";
    Project.Open(example + ".RSIM");
    Project.Save(Temp / "plant-copy");
    for (const char* ext : { ".RSIM", ".RSIM-R", ".RSIM-B", ".RSIM-S" })
        EXPECT_EQ(FileBytes(Temp / (std::string("plant-copy") + ext)), FileBytes(example + ext)) << ext;
    EXPECT_EQ(Memory.NumRegisters(), 40);
    EXPECT_EQ(Memory.NumBits(), 24);
    EXPECT_FLOAT_EQ(Memory.GetRegisterFValue(5), 21.5f);
}

TEST_F(EmulatorProjectTest, FunctionsAndIdentificationOpenAndSaveAsTheyWere)
{
    // Cuts before the blank line that ends [Project], so that Functions becomes the last key of
    // that section, adds [Identification] behind it, and goes on from the blank line before
    // [ComPort].
    const std::string text = ProjectText.substr(0, ProjectText.find("\r\n\r\n[ComPort]"))
        + "\r\nFunctions=1-8,11,12,15-17,20-24,43\r\n\r\n[Identification]\r\nVendorName=Acme\r\nProductCode=P1\r\n"
          "MajorMinorRevision=1.0\r\nVendorUrl=\r\nProductName=Tank\r\nModelName=\r\nUserApplicationName=\r\n"
          "Object130=extra\r\n"
        + ProjectText.substr(ProjectText.find("\r\n[ComPort]"));
    PutProject("plant", text.c_str(), RegisterText.c_str(), BitText.c_str(), ScriptText.c_str());
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Settings.Functions, TFunctionSet::Every());
    // Keys with an empty value leave their fields empty, and Object130 goes to the extended
    // objects under its number. All keys are written again on saving, the empty ones too.
    EXPECT_EQ(Settings.Identity,
        (TDeviceIdentity { .VendorName = "Acme",
            .ProductCode = "P1",
            .MajorMinorRevision = "1.0",
            .ProductName = "Tank",
            .Extended = { { 130, "extra" } } }));
    Project.Save(Temp / "copy.RSIM");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), text);

    // Overwrites the same project with one key. 128 cannot be a function code, because Modbus uses
    // the upper bit of that byte to mark an exception.
    PutFile(Temp / "plant.RSIM", "[Project]\r\nFunctions=3,128\r\n");
    try {
        Project.Open(Temp / "plant.RSIM");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        // The message has to quote the whole value and name both key and section, so that a user
        // can find the line in the file.
        EXPECT_THAT(e.what(), AllOf(HasSubstr("\"3,128\" is not"), HasSubstr("Functions"), HasSubstr("[Project]")));
    }
}

TEST_F(EmulatorProjectTest, SaveThenOpenGivesTheSameTables)
{
    // The counts come before New, since New builds the tables for the counts in force.
    Memory.SetNumRegisters(50);
    Memory.SetNumBits(20);
    Project.New();
    Memory.SetRegisterFValue(3, 3.75f);
    // 50 is the last register. 74565 is 1 * 65536 + 9029, so with the low word first this register
    // holds 9029, which is checked again after opening.
    Memory.SetRegisterDValue(50, 74565);
    // Holds quotes and the field separator at once, so it comes back unchanged only if writing and
    // reading agree on the quoting.
    Memory.SetRegisterCell(7, InfoCol, "\"Main\" pump; 5\" pipe");
    Memory.SetBitValue(20, true);
    Memory.SetBitCell(1, BitInfoCol, "caf\xC3\xA9");
    Settings.GatewayEnabled = true;
    Script = "-- mine\nfunction main() end";
    const auto registers = RegisterRows();
    const auto bits = BitRows();

    Project.Save(Temp / "saved");
    Project.Close();
    // Changes what the file is to bring back, so that a match after Open comes from the file and
    // not from values left in memory.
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
    // The title is made of the file name without its extension, the slave number and the program's
    // name.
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

    // Four registers and the spare row.
    EXPECT_EQ(Memory.RegisterRowCount(), 5);
    EXPECT_THAT(Memory.RegisterRow(4), ElementsAre("3", "0", "0", "0", "0", "0000", "0000000000000000", ""));
    EXPECT_THAT(BitRows(), ElementsAre(ElementsAre("0", "0", ""), ElementsAre("1", "0", "")));
    EXPECT_FALSE(Settings.ScriptEnabled);
    EXPECT_FALSE(Settings.GatewayEnabled);
    // New resets the two switches, the script and the log, but keeps the port, as it keeps the
    // table sizes.
    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_THAT(EventLog.Lines(), ElementsAre("Regsim ready"));
    EXPECT_EQ(Script, DefaultScriptText);
    EXPECT_EQ(Project.State(), TProjectState::Open);
    // A new project has no file yet and shows no title, whereas a closed one shows the program's
    // name.
    EXPECT_EQ(Project.Title(), "");
}

TEST_F(EmulatorProjectTest, CloseDropsTheTablesAndKeepsSettingsAndScript)
{
    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    EventLog.Log("Emulator running");

    Project.Close();

    EXPECT_EQ(Project.State(), TProjectState::None);
    // One row of empty cells remains in each table after closing, not zero rows.
    EXPECT_THAT(RegisterRows(), ElementsAre(std::vector<std::string>(RegisterColCount)));
    EXPECT_THAT(BitRows(), ElementsAre(std::vector<std::string>(BitColCount)));
    EXPECT_EQ(Project.Title(), "Regsim");
    EXPECT_THAT(EventLog.Lines(), ElementsAre("Regsim ready"));
    EXPECT_TRUE(Settings.ScriptEnabled);
    EXPECT_EQ(Script, "function main()\n  return true\nend");
    // The path outlives the project, so the next save dialog still proposes the last name.
    EXPECT_EQ(Project.SaveDialogName(), Temp / "plant.RSIM");
}

TEST_F(EmulatorProjectTest, TableFilesShorterOrLongerThanTheCounts)
{
    // Two registers short of N + 2 lines, and one bit line more than NumBits + 1.
    PutProject("plant", "[Project]\r\nNumRegisters=4\r\nNumBits=1\r\n",
        "No;Value\r\n0;7;7;7;7;0007;0000000000000111;first\r\n1;8\r\n", "No;Binary;Info\r\n0;1;a\r\n1;1;b\r\n");
    // Opened without the extension, which the project adds itself.
    Project.Open(Temp / "plant");
    EXPECT_EQ(Memory.RegisterRowCount(), 5);
    EXPECT_EQ(Memory.RegisterCell(1, InfoCol), "first");
    // The line had only two fields, so the remaining columns are filled with empty texts. The row
    // after it had no line at all and is empty throughout.
    EXPECT_THAT(Memory.RegisterRow(2), ElementsAre("1", "8", "", "", "", "", "", ""));
    EXPECT_THAT(Memory.RegisterRow(3), ElementsAre("", "", "", "", "", "", "", ""));
    EXPECT_EQ(Memory.BitRowCount(), 2);
    EXPECT_EQ(Memory.BitCell(2, BitInfoCol), "b");
    EXPECT_FALSE(Memory.GetBitValue(2)); // beyond NumBits

    // Longer: cut to N registers and the spare row; extra fields beyond the columns dropped.
    std::string longer = "No\r\n";
    // Nine rows for four registers, each with ten fields for eight columns, so both the surplus
    // rows and the surplus fields have to go.
    for (int r = 0; r < 9; ++r)
        longer += std::to_string(r) + ";" + std::to_string(r) + ";;;;;;note;extra;fields\r\n";
    PutProject("long", "[Project]\r\nNumRegisters=4\r\n", longer.c_str(), "No\r\n");
    Project.Open(Temp / "long.RSIM");
    EXPECT_EQ(Memory.RegisterRowCount(), 5);
    EXPECT_THAT(Memory.RegisterRow(5), ElementsAre("4", "4", "", "", "", "", "", "note"));
    // The bit file holds nothing but its heading, and the table then has no rows. NumBits is a
    // setting of its own and takes its default of 1000, as the project text does not give it.
    EXPECT_EQ(Memory.BitRowCount(), 0);
    EXPECT_EQ(Memory.NumBits(), 1000);
}

TEST_F(EmulatorProjectTest, BitFileRowsStopAtOneForEveryBitAddress)
{
    std::string bits = "No;Binary;Info\r\n";
    // Writes two rows more than the 65536 bit addresses that Modbus has. NumBits is only 10 and
    // does not shorten the table; the address range does, so the last row kept is number 65535.
    for (int b = 0; b < 65536 + 2; ++b)
        bits += std::to_string(b) + ";1;\r\n";
    PutProject("plant", "[Project]\r\nNumRegisters=1\r\nNumBits=10\r\n", "No\r\n", bits.c_str());
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Memory.BitRowCount(), 65536);
    EXPECT_EQ(Memory.BitCell(65536, BitNoCol), "65535");
}

TEST_F(EmulatorProjectTest, AMissingProjectFileGivesTheDefaults)
{
    // Set to something other than the defaults, to show that a project file that does not exist
    // resets them instead of leaving them. The two table files must be there all the same.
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
    // Held to 65535 and not refused; the spare row then brings the table to 65536 rows. A negative
    // count becomes 0 in the same way.
    EXPECT_EQ(Memory.NumRegisters(), 65535);
    EXPECT_EQ(Memory.NumBits(), 0);
    EXPECT_EQ(Memory.RegisterRowCount(), 65536);
}

// A value for NumBits that is not a number the program can take. Shown differs from Value only
// where control characters have to be made visible.
struct TBadValueCase {
    const char* Name;
    std::string Value;
    std::string Shown; ///< how the message quotes the value
};

class ProjectBadValueTest : public EmulatorProjectTest, public ::testing::WithParamInterface<TBadValueCase> { };

TEST_P(ProjectBadValueTest, StopsTheOpenKeepingTheSettingsBeforeIt)
{
    // The bad value stands in the middle on purpose: three keys precede it, and one more key and a
    // section follow, so the checks can tell how far reading went.
    PutFile(Temp / "plant.RSIM",
        "[Project]\r\nTcpIpPort=1502\r\nModbusSlave=3\r\nNumRegisters=7\r\nNumBits=" + GetParam().Value
            + "\r\nScriptEnabled=TRUE\r\n[ComPort]\r\nPort=/dev/ttyS9\r\n");
    // A null project text leaves the project file written above alone and adds only the two
    // tables.
    PutProject("plant", nullptr, RegisterText.c_str(), BitText.c_str());
    try {
        Project.Open(Temp / "plant.RSIM");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_THAT(e.what(), AllOf(HasSubstr("NumBits"), HasSubstr("\"" + GetParam().Shown + "\" is not")));
    }
    // Keys are applied one at a time as they are read. Port, slave and register count were already
    // set when NumBits failed; the switch and the serial port after it were never reached.
    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_EQ(Settings.ModbusSlave, 3);
    EXPECT_EQ(Memory.NumRegisters(), 7);
    // The count the memory had before the open, not the file default of 1000.
    EXPECT_EQ(Memory.NumBits(), 500);
    EXPECT_FALSE(Settings.ScriptEnabled);
    EXPECT_EQ(ComSettings.Port, "COM1");
    EXPECT_EQ(Memory.RegisterRowCount(), 1);
    EXPECT_EQ(Project.State(), TProjectState::None);
    EXPECT_TRUE(Recent.Entries().empty());
}

// The last value is built with an explicit length of 5 because it holds a NUL, at which a plain
// literal would end after "40".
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
    // The project file had been read completely, serial port included, before the register file
    // was asked for, so its settings are in force although the project is not open.
    EXPECT_EQ(Settings.TcpIpPort, 1502);
    EXPECT_EQ(ComSettings.Port, "/dev/ttyS2");
    EXPECT_EQ(Memory.RegisterRowCount(), 1);
    EXPECT_EQ(Project.State(), TProjectState::None);
    EXPECT_EQ(Project.Title(), "");
    EXPECT_EQ(Script, "-- kept");
    EXPECT_TRUE(Recent.Entries().empty());
    // The path stays, so Open can be tried again once the file is back.
    EXPECT_EQ(Project.ProjectPath(), Temp / "plant.RSIM");

    // Now the registers can be read and the bits cannot. The register table therefore fills to 3 +
    // 1 rows while the bit table keeps its single empty row, which shows the order of loading.
    PutFile(Temp / "plant.RSIM-R", RegisterText);
    std::filesystem::remove(Temp / "plant.RSIM-B");
    // Without a name, Open uses the path kept from the failed attempt.
    EXPECT_THROW(Project.Open(), EFileError);
    EXPECT_EQ(Memory.RegisterRowCount(), 4);
    EXPECT_EQ(Memory.BitRowCount(), 1);
    EXPECT_EQ(Project.State(), TProjectState::None);
}

TEST_F(EmulatorProjectTest, AMissingScriptFileKeepsTheCurrentScript)
{
    PutProject("plant", ProjectText.c_str(), RegisterText.c_str(), BitText.c_str());
    Project.Open(Temp / "plant.RSIM");
    // Of the four files only the tables must exist. A project without a script file opens and
    // leaves the script as it was.
    EXPECT_EQ(Script, "-- the script before");
}

TEST_F(EmulatorProjectTest, AScriptFileInALoopOfLinksIsAFileError)
{
    PutProject("plant", ProjectText.c_str(), RegisterText.c_str(), BitText.c_str());
    // A link to itself: the name is there but cannot be resolved. That must be reported and not
    // taken for a script that does not exist, which would pass silently.
    std::filesystem::create_symlink("plant.RSIM-S", Temp / "plant.RSIM-S");
    try {
        Project.Open(Temp / "plant.RSIM");
        FAIL() << "no error";
    } catch (const EFileError& e) {
        // The end of the message is the system's own text for this error, so the comparison relies
        // on its wording.
        EXPECT_EQ(std::string(e.what()),
            "Cannot open file \"" + Temp / "plant.RSIM-S" + "\". Too many levels of symbolic links");
    }
}

// The same small project in different encodings and line ends. The expected result is one for all
// cases and stands in the test itself.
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
    // The note reads the same whichever way it was stored: u with diaeresis, then a semicolon
    // inside quotes, then the euro sign, here in UTF-8.
    EXPECT_EQ(Memory.RegisterCell(1, InfoCol), "D\xC3\xBCse; \xE2\x82\xAC");
}

// Puts the little-endian mark in front and a zero byte after each character, which is correct for
// ASCII only. Other characters must be given in Tail, already encoded.
static std::string Utf16Le(const std::string& Utf8Ascii, const std::string& Tail)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : Utf8Ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes + Tail;
}

// The lengths 2 and 16 are needed because those pieces contain zero bytes: eight characters of two
// bytes make 16. The euro sign is 0x80 in Windows-1252 and the bytes AC 20 in UTF-16.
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
    // Each byte value once, including NUL, the separator, the quote and both line ends, behind a
    // valid heading line.
    std::string junk = "No\r\n";
    for (int b = 0; b < 256; ++b)
        junk += static_cast<char>(b);
    // The bit line breaks off without a line end and must still count as a row.
    PutProject("plant", "[Project]\r\nNumRegisters=3\r\nNumBits=2\r\n", nullptr, "No\r\n0;1;cut");
    PutFile(Temp / "plant.RSIM-R", junk);
    Project.Open(Temp / "plant.RSIM");

    // The LF and the CR inside the junk split it into rows; every other byte is there,
    // as one character each.
    size_t characters = 0;
    // Counts characters and not bytes: a byte of the form 10xxxxxx continues a UTF-8 character and
    // is left out, so a high byte stored as two bytes counts once.
    for (const auto& row : RegisterRows())
        for (const std::string& cell : row)
            for (const char c : cell)
                characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, 256u - 2);
    // The first cell of junk is no number. The file opens all the same, and the error comes only
    // when the value is asked for.
    EXPECT_THROW(Memory.GetRegisterValue(1), EConvertError);
    EXPECT_EQ(Memory.BitCell(1, BitInfoCol), "cut");
    EXPECT_TRUE(Memory.GetBitValue(1));
}

TEST_F(EmulatorProjectTest, ASaveThatCannotWriteOneFileChangesNoFile)
{
    PutPlant();
    // Old files with contents of their own stand in the way of the save, so a file replaced too
    // early can be recognised.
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
    // The project and register files could have been written, yet they keep their old contents,
    // because one file that cannot be replaced has to stop the replacement of the others.
    EXPECT_EQ(FileBytes(Temp / "out.RSIM"), "[Project]\r\nModbusSlave=9\r\n");
    EXPECT_EQ(FileBytes(Temp / "out.RSIM-R"), "old registers");
    EXPECT_EQ(FileBytes(Temp / "out.RSIM-S"), "old script");
    // Four files of plant, four names of out with the folder among them, and the recent list's
    // config make nine.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.Path()), {}), 9) << "no temporary stays";
    // A failed save does not move the project to the new name.
    EXPECT_EQ(Project.ProjectPath(), Temp / "plant.RSIM");
    EXPECT_EQ(Project.Title(), "plant - 3 - Regsim");
}

TEST_F(EmulatorProjectTest, SaveKeepsOtherContentOfAnExistingProjectFile)
{
    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    // Changes the file behind the open project's back: a foreign section, a foreign key, and a
    // slave number that differs from the 3 in memory.
    PutFile(Temp / "plant.RSIM", "[Notes]\r\nBy=me\r\n[Project]\r\nModbusSlave=9\r\nExtra=1\r\n");
    Project.Save(Temp / "plant.RSIM");
    // A key already present is overwritten where it stands, what the program does not know is
    // kept, and keys that were absent are added at the end of their section. A section that was
    // absent goes to the end of the file.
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
    const std::string projectText = WithSection(simulation);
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
    EXPECT_EQ(Memory.ByteOrder(), TByteOrder::ABCD);
    EXPECT_EQ(Settings.Simulation.Capture, (TCaptureSettings { true, "/tmp/plant.pcap", 8 }));
    EXPECT_EQ(Settings.Simulation.RtuOverTcpPort, 1503);
    // The views loaded with the file stay as they were; a new value shows in the new order.
    EXPECT_EQ(Memory.RegisterCell(1, DWordCol), "1065353216");
    Memory.SetRegisterValue(3, 1);
    // With the high word first, row 2 joins register 2 as the high word and register 3 as the low
    // one: 16256 * 65536 + 1 = 1065353217.
    EXPECT_EQ(Memory.RegisterCell(2, DWordCol), std::to_string(16256 * 65536 + 1));

    // Puts the old value back, but only the project file is compared below, since the wide columns
    // touched by these writes now show the new byte order.
    Memory.SetRegisterValue(3, 65535);
    Project.Save(Temp / "copy.RSIM");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), projectText);

    // Writes plant again without the section. The settings of the project opened before must not
    // show through, so the whole structure is compared with a fresh one.
    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Settings.Simulation, TSimulationSettings {});
    EXPECT_EQ(Memory.ByteOrder(), TByteOrder::CDAB);
    EXPECT_EQ(Memory.RegisterCell(1, FloatCol), "1");
}

TEST_F(EmulatorProjectTest, ASwappedByteOrderOpensAndSavesBackWithItsFilesAsTheyWere)
{
    // ByteOrder appears beside WordOrder because DCBA also swaps the bytes in each register, which
    // the word order alone cannot say. DCBA puts the low word first, and the two keys agree.
    const std::string simulation
        = "[Simulation]\r\nResponseDelay=0\r\nResponseJitter=0\r\nNoAnswerPercent=0\r\n"
          "ExceptionCode=0\r\nExceptionFunctions=\r\nExceptionAddresses=\r\nCloseEveryNth=0\r\n"
          "WordOrder=LowWordFirst\r\nByteOrder=DCBA\r\nCaptureEnabled=FALSE\r\nCaptureFile=\r\n"
          "CaptureLimitMiB=64\r\nRtuOverTcpPort=0\r\n";
    const std::string projectText = WithSection(simulation);
    PutProject("plant", projectText.c_str(), RegisterText.c_str(), BitText.c_str(), ScriptText.c_str());
    Project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(Memory.ByteOrder(), TByteOrder::DCBA);
    // The register file keeps its columns and the texts it held; no view is stored.
    Project.Save(Temp / "copy.RSIM");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), projectText);
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM-R"), RegisterText);
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM-B"), BitText);
    // Register 2 held 16256 and is the high word of the pair, so it must be zero before the pair
    // can read as 1. 0x0100 with its bytes swapped is 0x0001.
    Memory.SetRegisterValue(2, 0);
    Memory.SetRegisterValue(1, 0x0100);
    EXPECT_EQ(Memory.RegisterCell(1, DWordCol), "1") << "DCBA: register 1 holds the low word, its bytes swapped";
}

TEST_F(EmulatorProjectTest, UdpAndTheAsciiModeAreSavedOnlyOnceUsedAndOpenAgain)
{
    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    // The plant's text has neither key, so these are the defaults. They are left out of a saved
    // file until they are used, which keeps files from before byte for byte the same.
    EXPECT_FALSE(Settings.UdpEnabled);
    EXPECT_EQ(ComSettings.Mode, TLineMode::Rtu);
    Settings.UdpEnabled = true;
    ComSettings.Mode = TLineMode::Ascii;
    Project.Save(Temp / "both.RSIM");
    const std::string saved = FileBytes(Temp / "both.RSIM");
    EXPECT_THAT(saved, ::testing::HasSubstr("GatewayEnabled=FALSE\r\nUdpEnabled=TRUE\r\n"));
    EXPECT_THAT(saved, ::testing::EndsWith("FlowControl=None\r\nMode=ASCII\r\n"));

    // Clears both structures, so that the values found after Open can only come from the file.
    Settings = {};
    ComSettings = {};
    Project.Open(Temp / "both.RSIM");
    EXPECT_TRUE(Settings.UdpEnabled);
    EXPECT_EQ(ComSettings.Mode, TLineMode::Ascii);
}

TEST_F(EmulatorProjectTest, GeneratorsAndTheirReplaySamplesOpenAndSaveBackAsTheyWere)
{
    const std::string generators = "[Generators]\r\n"
                                   "TickMs=50\r\n"
                                   "holding:0=sine:offset=50,amplitude=10,period=60s,phase=0,type=float32\r\n"
                                   "coils:1=replay:loop=on\r\n";
    // One line for each sample with its table, address, time and value. The two samples belong to
    // coil address 1, which the replay generator above drives.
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
    // Samples are kept by table and address together, so a generator finds its own without
    // searching the rest.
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
    // Saving without samples must not create the file for them, just as opening did not require
    // one.
    Project.Save(Temp / "plain.RSIM");
    EXPECT_FALSE(std::filesystem::exists(Temp / "plain.RSIM-V"));
    // Loads generators again, since the open before it had already cleared them and New would have
    // nothing to drop.
    Project.Open(Temp / "copy.RSIM");
    Project.Close();
    Project.New();
    EXPECT_EQ(Settings.Generators, TGeneratorSettings {});
    EXPECT_TRUE(Settings.Replay.empty());
}

TEST_F(EmulatorProjectTest, ASimulationValueThatCannotBeReadStopsTheOpenNamingItsKey)
{
    // One unreadable value for each key, tried in turn on the same file, which is written anew
    // each time. Only the line in the [Simulation] section differs.
    for (const char* line : { "ExceptionCode=5", "NoAnswerPercent=150", "ExceptionAddresses=9-3", "WordOrder=middle",
             "ByteOrder=ABDC", "RtuOverTcpPort=70000", "ExceptionFunctions=3,x" }) {
        PutProject("plant", (std::string("[Project]\r\nNumRegisters=3\r\n[Simulation]\r\n") + line + "\r\n").c_str(),
            RegisterText.c_str(), BitText.c_str());
        try {
            Project.Open(Temp / "plant.RSIM");
            ADD_FAILURE() << line << ": no error";
        } catch (const EConvertError& e) {
            // Takes the part of the line before the equals sign, which the message must contain
            // together with the section's name.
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
    // Opening plant a second time moves it to the front instead of listing it twice. Entries carry
    // no extension.
    Project.Open(Temp / "plant.RSIM");
    EXPECT_THAT(Recent.Entries(), ElementsAre(Temp / "plant", Temp / "other"));
}

TEST_F(EmulatorProjectTest, ARecentListThatCannotBeStoredIsLoggedAndTheProjectStillOpensAndSaves)
{
    PutPlant();
    // Its folder is a plain file: neither the list nor its lock can be made there.
    PutFile(Temp / "blocked", "");
    TRecentList blocked { "Regsim", Temp / "blocked" };
    // Shares tables, settings, log and script with the fixture's own project and differs only in
    // the recent list, so what it does can be checked through the fixture.
    TEmulatorProject project { Tables, Settings, ComSettings, EventLog, Script, DefaultScriptText, blocked, "Regsim" };

    project.Open(Temp / "plant.RSIM");
    EXPECT_EQ(project.State(), TProjectState::Open);
    // The list is a convenience: failing to store it ends in the log and not in an exception, and
    // the project is open all the same.
    EXPECT_THAT(EventLog.Lines().back(), HasSubstr("Recent projects list not stored: "));

    // Without a log call in between, the check after Save could be met by the message that Open
    // had left.
    EventLog.Log("", true);
    project.Save(Temp / "copy.RSIM");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), ProjectText);
    EXPECT_THAT(EventLog.Lines().back(), HasSubstr("Recent projects list not stored: "));
}

// A state, whether the emulator is running, and the commands then allowed.
struct TCommandsCase {
    TProjectState State;
    bool Running;
    TProjectCommands Commands; ///< Open, Close, Save, New, Config, RunStop, Script, TableArea
};

class ProjectCommandsTest : public ::testing::TestWithParam<TCommandsCase> { };

TEST_P(ProjectCommandsTest, FollowTheStateAndTheRunState)
{
    // With no project only Open and New are offered. An open one must be closed before another can
    // be opened, and while it runs just RunStop and the table area remain, so settings and script
    // cannot change under it.
    EXPECT_EQ(ProjectCommands(GetParam().State, GetParam().Running), GetParam().Commands);
}

INSTANTIATE_TEST_SUITE_P(States, ProjectCommandsTest,
    ::testing::Values(
        TCommandsCase { TProjectState::None, false, { true, false, false, true, false, false, false, false } },
        TCommandsCase { TProjectState::Open, false, { false, true, true, false, true, true, true, true } },
        TCommandsCase { TProjectState::Open, true, { false, false, false, false, false, true, false, true } }));

namespace {

// The plant's project with input tables of their own and an access map, keys in the order
// a save writes them.
const std::string DeviceProjectText = "[Project]\r\n"
                                      "TcpIpPort=1502\r\n"
                                      "ModbusSlave=3\r\n"
                                      "NumRegisters=3\r\n"
                                      "NumBits=2\r\n"
                                      "ScriptEnabled=FALSE\r\n"
                                      "GatewayEnabled=FALSE\r\n"
                                      "InputRegisters=Own\r\n"
                                      "NumInputRegisters=2\r\n"
                                      "DiscreteInputs=Own\r\n"
                                      "NumDiscreteInputs=3\r\n"
                                      "\r\n"
                                      "[AccessMap]\r\n"
                                      "Gaps.discrete=0-1\r\n"
                                      "Gaps.holding=1\r\n"
                                      "ReadOnly.holding=2\r\n"
                                      "\r\n"
                                      "[ComPort]\r\n"
                                      "Port=COM1\r\n"
                                      "BaudRate=9600\r\n"
                                      "StopBits=1\r\n"
                                      "DataBits=8\r\n"
                                      "Parity=None\r\n"
                                      "FlowControl=None\r\n";

// Register rows short of their count (they open empty) and a bit row beyond it (kept): the
// register file's and the bit file's rules.
const std::string InputRegisterText = "No;Value;Word;DWord;Float;Hex;Binary;Info\r\n"
                                      "0;4660;4660;4660;6.5298408E-42;1234;0001001000110100;Flow\r\n";
// Three discrete inputs are counted and four rows given. The fourth is kept for saving but is not
// served as an input.
const std::string DiscreteInputText = "No;Binary;Info\r\n"
                                      "0;1;Door\r\n"
                                      "1;0;\r\n"
                                      "2;1;\r\n"
                                      "3;1;Beyond\r\n";

} // namespace

TEST_F(EmulatorProjectTest, OwnInputTablesAndTheAccessMapOpenAndSaveBack)
{
    PutProject("device", DeviceProjectText.c_str(), RegisterText.c_str(), BitText.c_str());
    PutFile(Temp / "device.RSIM-I", InputRegisterText);
    PutFile(Temp / "device.RSIM-D", DiscreteInputText);
    Project.Open(Temp / "device.RSIM");

    EXPECT_EQ(Tables.InputRegisters(), TInputRegisterMode::Own);
    EXPECT_EQ(Tables.DiscreteInputs(), TDiscreteInputMode::Own);
    // Comes from NumInputRegisters; Inputs has counts separate from those of Memory, which holds
    // three registers.
    EXPECT_EQ(Inputs.NumRegisters(), 2);
    EXPECT_EQ(Inputs.RegisterRowCount(), 3);
    // Registers and bits count from 1 here, so this is address 0, whose value 4660 is 0x1234. The
    // access map below works with addresses counted from 0: its gap at 1 belongs to register 2.
    EXPECT_EQ(Tables.GetRegister(TMemoryTable::InputRegisters, 1), 0x1234);
    EXPECT_EQ(Inputs.RegisterCell(1, InfoCol), "Flow");
    EXPECT_EQ(Inputs.BitRowCount(), 4);
    EXPECT_TRUE(Tables.GetBit(TMemoryTable::DiscreteInputs, 3));
    EXPECT_FALSE(Tables.GetBit(TMemoryTable::DiscreteInputs, 4)) << "beyond NumDiscreteInputs";
    EXPECT_EQ(Tables.GetRegister(TMemoryTable::HoldingRegisters, 3), 65535);
    EXPECT_TRUE(Settings.AccessMap.HoldingRegisters.Gaps.Holds(1));
    EXPECT_TRUE(Settings.AccessMap.HoldingRegisters.ReadOnly.Holds(2));
    EXPECT_TRUE(Settings.AccessMap.InputBits.Gaps.Holds(1));
    EXPECT_TRUE(Settings.AccessMap.Coils.Empty());

    Project.Save(Temp / "copy");
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM"), DeviceProjectText);
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM-D"), DiscreteInputText);
    // The file had one row where the table has three. The other two are written as empty rows,
    // eight empty fields making seven separators.
    EXPECT_EQ(FileBytes(Temp / "copy.RSIM-I"), InputRegisterText + ";;;;;;;\r\n;;;;;;;\r\n");

    // The input registers' wide views follow the project's byte order.
    Memory.SetByteOrder(TByteOrder::ABCD);
    // Register 1 is now the high word and the empty register after it counts as zero: 4660 * 65536
    // = 305397760. The order was set on Memory alone, yet the table of inputs is written in it
    // too.
    Project.Save(Temp / "high");
    EXPECT_THAT(FileBytes(Temp / "high.RSIM-I"), HasSubstr("\r\n0;4660;4660;305397760;"));

    // Back to a slave of the first kind: the old keys say so, and no table file is written.
    Project.SetInputTables(TInputRegisterMode::Holding, 2, TDiscreteInputMode::Coils, 3);
    // Input registers now show the holding registers, so number 3 reads 65535 although the table
    // of its own had only two.
    EXPECT_EQ(Tables.GetRegister(TMemoryTable::InputRegisters, 3), 65535);
    EXPECT_EQ(Inputs.RegisterRowCount(), 1);
    // Removes the files of the earlier save, so that their absence below proves that this save did
    // not write them.
    std::filesystem::remove(Temp / "copy.RSIM-I");
    std::filesystem::remove(Temp / "copy.RSIM-D");
    Project.Save(Temp / "copy");
    // The file already had these keys. They are written with the new modes, because leaving them
    // alone would make the next open ask for tables that are no longer there.
    EXPECT_THAT(FileBytes(Temp / "copy.RSIM"),
        AllOf(HasSubstr("InputRegisters=Holding\r\n"), HasSubstr("DiscreteInputs=Coils\r\n")));
    EXPECT_FALSE(std::filesystem::exists(Temp / "copy.RSIM-I"));
    EXPECT_FALSE(std::filesystem::exists(Temp / "copy.RSIM-D"));

    // A project without the keys is of the first kind again, whatever was open before.
    PutPlant();
    Project.Open(Temp / "plant.RSIM");
    // Zeros is what a project without the key gets, and it differs from the Holding mode set just
    // before, so the old mode has not lingered.
    EXPECT_EQ(Tables.InputRegisters(), TInputRegisterMode::Zeros);
    EXPECT_EQ(Tables.DiscreteInputs(), TDiscreteInputMode::Coils);
    EXPECT_TRUE(Settings.AccessMap.Empty());
    Project.Save(Temp / "plain");
    EXPECT_EQ(FileBytes(Temp / "plain.RSIM"), ProjectText);
    EXPECT_FALSE(std::filesystem::exists(Temp / "plain.RSIM-I"));
}

TEST_F(EmulatorProjectTest, AnOwnTableWithoutItsFileStopsTheOpen)
{
    PutProject("device", DeviceProjectText.c_str(), RegisterText.c_str(), BitText.c_str());
    PutFile(Temp / "device.RSIM-I", InputRegisterText);
    // The input registers have their file and the discrete inputs do not. A table declared as its
    // own needs its file, unlike the script.
    EXPECT_THROW(Project.Open(Temp / "device.RSIM"), EFileError);
    EXPECT_EQ(Project.State(), TProjectState::None);
}

// Keys and Map are pasted into the project text as they are, so each line in them must end with
// its own line end or it would run into what follows.
struct TBadMapCase {
    const char* Name;
    std::string Keys; ///< lines added to [Project]
    std::string Map; ///< lines of [AccessMap]
    const char* Message;
};

class ProjectBadMapTest : public EmulatorProjectTest, public ::testing::WithParamInterface<TBadMapCase> { };

TEST_P(ProjectBadMapTest, StopsTheOpenAndKeepsTheMapInForce)
{
    const TBadMapCase& c = GetParam();
    // A gap that the file does not have, put there to show whether a refused map was applied in
    // part.
    Settings.AccessMap.Coils.Gaps = TAddressRanges({ { 7, 7 } });
    const TModBusAccessMap before = Settings.AccessMap;
    // Three registers and two bits make the valid addresses 0 to 2 and 0 to 1. A gap at 3 is
    // therefore refused, as is the range 1-2 for coils, and input registers without a table of
    // their own are measured by the holding registers.
    PutFile(Temp / "plant.RSIM", "[Project]\r\nNumRegisters=3\r\nNumBits=2\r\n" + c.Keys + "[AccessMap]\r\n" + c.Map);
    PutProject("plant", nullptr, RegisterText.c_str(), BitText.c_str());
    try {
        Project.Open(Temp / "plant.RSIM");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.Message));
    }
    // The new map is checked as a whole against the tables before it replaces the old one, so the
    // gap at 7 is still there after the error.
    EXPECT_EQ(Settings.AccessMap, before);
    EXPECT_EQ(Project.State(), TProjectState::None);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Maps, ProjectBadMapTest, ::testing::ValuesIn(std::vector<TBadMapCase>{
    {"UnknownInputMode",      "InputRegisters=Mirror\r\n",  "",                                  "the modes are Zeros, Holding and Own"},
    {"UnknownDiscreteMode",   "DiscreteInputs=Holding\r\n", "",                                  "the modes are Coils and Own"},
    {"RangeBackwards",        "",                           "Gaps.holding=2-1\r\n",              "Gaps.holding"},
    {"NotARange",             "",                           "ReadOnly.coils=a\r\n",              "ReadOnly.coils"},
    {"OverlappingRanges",     "",                           "Gaps.holding=0-1,1\r\n",            "the ranges 0-1 and 1 overlap"},
    {"PastTheRegisters",      "",                           "Gaps.holding=3\r\n",                "holding: the range 3 lies outside the table (0 to 2)"},
    {"PastTheCoils",          "",                           "ReadOnly.coils=1-2\r\n",            "coils: the range 1-2 lies outside the table (0 to 1)"},
    {"InputFollowsHolding",   "",                           "Gaps.input=5\r\n",                  "input: the range 5 lies outside the table (0 to 2)"},
    {"PastAnEmptyOwnTable",   "InputRegisters=Own\r\nNumInputRegisters=0\r\n", "Gaps.input=0\r\n", "input: the range 0 lies outside the table, which is empty"},
    {"GapOverReadOnly",       "",                           "Gaps.coils=0-1\r\nReadOnly.coils=1\r\n", "coils: a gap and a read-only range overlap at 1"},
}), [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on
