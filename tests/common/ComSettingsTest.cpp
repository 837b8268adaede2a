/*
 * Checks how serial port settings pass between a TComSettings and the [ComPort] section of a
 * project file. A test writes a section into a temporary folder, loads it over the fixture's
 * Settings and compares the outcome, largely through ComSettingsText, which lists port, speed,
 * data bits, parity, stop bits and flow control in that order. Loading works on settings that
 * already hold values, so what a test sets beforehand shows what an absent key leaves alone.
 */
#include "common/serial/ComSettings.h"
#include "common/base/Errors.h"
#include "common/files/IniFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

class ComSettingsTest : public ::testing::Test {
protected:
    // Section is the body of [ComPort] only. Settings is not reset here, so a second Load in one
    // test starts from what the first one left.
    void Load(const std::string& Section)
    {
        PutFile(File, "[Project]\r\nTcpIpPort=502\r\n[ComPort]\r\n" + Section);
        LoadComSettings(Settings, File);
    }

    TTempFolder Temp;
    // Built from Temp, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string File = Temp / "plant.RSIM";
    TComSettings Settings;
};

TEST_F(ComSettingsTest, AProjectWithoutTheSectionKeepsTheDefaults)
{
    PutFile(File, "[Project]\r\nTcpIpPort=502\r\n");
    LoadComSettings(Settings, File);
    EXPECT_EQ(ComSettingsText(Settings), "COM1 - 9600,8,None,1,None");
    // A file that does not exist counts as one without the section and raises no error.
    LoadComSettings(Settings, Temp / "missing.RSIM");
    EXPECT_EQ(ComSettingsText(Settings), "COM1 - 9600,8,None,1,None");
}

TEST_F(ComSettingsTest, MissingKeysKeepTheCurrentValues)
{
    Settings.Port = "/dev/ttyUSB0";
    Settings.BaudRate = TBaudRate::Br19200;
    Settings.Parity = TParity::Even;
    Settings.SetFlowControl(TFlowControl::Hardware);
    Load("DataBits=7\r\n");
    EXPECT_EQ(ComSettingsText(Settings), "/dev/ttyUSB0 - 19200,7,Even,1,Hardware");
}

struct TLoadCase {
    const char* Name;
    const char* Section;
    const char* Text; ///< ComSettingsText after loading into default settings
    // The speed in force, which the text does not show when it says Custom.
    int32_t Baud;
};

class ComSettingsLoadTest : public ComSettingsTest, public ::testing::WithParamInterface<TLoadCase> { };

TEST_P(ComSettingsLoadTest, MatchesWithoutCaseAndFallsBack)
{
    // A speed set earlier must not survive BaudRate=Custom without a CustomBaudRate key: that case
    // expects 9600, not 38400, although other absent keys keep their current value.
    Settings.CustomBaudRate = 38400;
    Load(GetParam().Section);
    EXPECT_EQ(ComSettingsText(Settings), GetParam().Text);
    EXPECT_EQ(Settings.BaudValue(), GetParam().Baud);
}

INSTANTIATE_TEST_SUITE_P(Sections, ComSettingsLoadTest,
    ::testing::ValuesIn(std::vector<TLoadCase> {
        { "CustomInAnyCase", "BaudRate=custom\r\nCustomBaudRate=19200\r\n", "COM1 - Custom,8,None,1,None", 19200 },
        { "CustomWithoutSpeedRunsAt9600", "BaudRate=CUSTOM\r\n", "COM1 - Custom,8,None,1,None", 9600 },
        { "SpeedIgnoredUnlessCustom", "BaudRate=115200\r\nCustomBaudRate=19200\r\n", "COM1 - 115200,8,None,1,None",
            115200 },
        { "UnknownTextsFallBack", "BaudRate=9601\r\nStopBits=3\r\nDataBits=9\r\nParity=maybe\r\n",
            "COM1 - 9600,8,None,1,None", 9600 },
        { "EmptyTextsFallBack", "BaudRate=\r\nParity=\r\n", "COM1 - 9600,8,None,1,None", 9600 },
        { "ListTextsInAnyCase", "Port=/dev/ttyS1\r\nStopBits=1.5\r\nDataBits=5\r\nParity=even\r\nFlowControl=software",
            "/dev/ttyS1 - 9600,5,Even,1.5,Software", 9600 },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ComSettingsTest, AnUnknownFlowControlLeavesTheLineFieldsAlone)
{
    Settings.RtsControl = TRtsControl::Toggle;
    Settings.XonXoffIn = true;
    Load("FlowControl=sometimes\r\n");
    EXPECT_EQ(Settings.RtsControl, TRtsControl::Toggle);
    EXPECT_TRUE(Settings.XonXoffIn);
    EXPECT_FALSE(Settings.OutCtsFlow);
    // Toggle together with XonXoffIn matches no preset, so the flow control reads back as Custom.
    EXPECT_EQ(Settings.FlowControl(), TFlowControl::Custom);
}

TEST_F(ComSettingsTest, FlowControlIsReadBackFromTheLineFields)
{
    for (const TFlowControl flow : { TFlowControl::Hardware, TFlowControl::Software, TFlowControl::None }) {
        Settings.SetFlowControl(flow);
        EXPECT_EQ(Settings.FlowControl(), flow);
    }
    // One field off a preset is enough for Custom: here XonXoffOut joins the hardware setting, and
    // further down an RTS handshake stands alone on None.
    Settings.SetFlowControl(TFlowControl::Hardware);
    Settings.XonXoffOut = true;
    EXPECT_EQ(Settings.FlowControl(), TFlowControl::Custom);
    Settings.SetFlowControl(TFlowControl::None);
    Settings.RtsControl = TRtsControl::Handshake;
    EXPECT_EQ(Settings.FlowControl(), TFlowControl::Custom);
}

TEST_F(ComSettingsTest, StoresTheKeysInOrderKeepingOtherSections)
{
    PutFile(File, "[Project]\r\nTcpIpPort=502\r\n");
    TIniFile project(File);
    StoreComSettings(Settings, project);
    EXPECT_EQ(project.Text(),
        "[Project]\r\nTcpIpPort=502\r\n\r\n[ComPort]\r\nPort=COM1\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\n"
        "Parity=None\r\nFlowControl=None\r\n");

    // CustomBaudRate is written only beside BaudRate=Custom; the text above, at 9600, has no such
    // key.
    Settings.BaudRate = TBaudRate::Custom;
    Settings.CustomBaudRate = 250000;
    Settings.StopBits = TStopBits::Sb2;
    const std::string fresh = Temp / "fresh.RSIM";
    TIniFile freshIni(fresh);
    StoreComSettings(Settings, freshIni);
    // Storing changes only the TIniFile in memory. Without this call the file would not exist, and
    // the load below would quietly keep the defaults.
    freshIni.UpdateFile();
    EXPECT_EQ(FileBytes(fresh),
        "[ComPort]\r\nPort=COM1\r\nBaudRate=Custom\r\nCustomBaudRate=250000\r\nStopBits=2\r\nDataBits=8\r\n"
        "Parity=None\r\nFlowControl=None\r\n");

    TComSettings loaded;
    LoadComSettings(loaded, fresh);
    EXPECT_EQ(ComSettingsText(loaded), ComSettingsText(Settings));
    EXPECT_EQ(loaded.BaudValue(), 250000);
}

// Keys take effect one at a time: port and speed choice are already set when "fast" fails as a
// number, and Parity, read later, stays None instead of Odd. A caller that catches the error holds
// partly loaded settings.
TEST_F(ComSettingsTest, AReadFailureKeepsWhatWasReadBeforeIt)
{
    try {
        Load("Port=/dev/ttyS3\r\nBaudRate=Custom\r\nCustomBaudRate=fast\r\nParity=Odd\r\n");
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_STREQ(e.what(), "Failed to load settings");
    }
    EXPECT_EQ(Settings.Port, "/dev/ttyS3");
    EXPECT_EQ(Settings.BaudRate, TBaudRate::Custom);
    EXPECT_EQ(Settings.Parity, TParity::None);

    // A folder under the file's name exists but cannot be read, so it throws where a missing file
    // would not.
    std::filesystem::create_directory(Temp / "folder.RSIM");
    EXPECT_THROW(LoadComSettings(Settings, Temp / "folder.RSIM"), EFileError);
}

TEST_F(ComSettingsTest, TheModeIsReadInAnyCaseAndWrittenOnlyForAsciiOrWhereItWas)
{
    Load("Mode=ascii\r\n");
    EXPECT_EQ(Settings.Mode, TLineMode::Ascii);
    // Settings still holds Ascii from the load above, so this proves that the text sets Rtu and
    // does not merely leave the mode alone.
    Load("Mode=serial\r\n");
    EXPECT_EQ(Settings.Mode, TLineMode::Rtu);

    TIniFile rtu(Temp / "rtu.RSIM");
    StoreComSettings(TComSettings {}, rtu);
    EXPECT_FALSE(rtu.ValueExists("ComPort", "Mode"));
    TComSettings ascii;
    ascii.Mode = TLineMode::Ascii;
    StoreComSettings(ascii, rtu);
    EXPECT_EQ(rtu.ReadString("ComPort", "Mode", ""), "ASCII");
    // Back to RTU, the key that is there now says so.
    StoreComSettings(TComSettings {}, rtu);
    EXPECT_EQ(rtu.ReadString("ComPort", "Mode", ""), "RTU");
}
