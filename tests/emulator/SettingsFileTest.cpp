/*
 * Checks how window placements are stored in and loaded from an ini file on disk. Storing touches
 * one section and leaves others as they were. Loading fills a placement the caller has already set
 * up, so whatever the file cannot supply keeps its prior value.
 */
#include "emulator/core/project/SettingsFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

class SettingsFileTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    // Built from Temp, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string File = Temp / "Regsim-7.ini";
    TMainFormPlacement Main { { 2, 120, { -1, -1, -8, -8 }, { 10, 20, 480, 460 } }, 300, 40 };
};

TEST_F(SettingsFileTest, WritesBothPositionKeysAndKeepsTheOtherWindowsSection)
{
    // The script section goes in first, so the second store has something to preserve.
    StoreFormPlacement(File, ScriptFormSection, { 1920, 1080 }, { 0, 96, { -1, -1, -1, -1 }, { 5, 6, 7, 8 } });
    StoreMainFormPlacement(File, { 1920, 1080 }, Main);

    // Each position appears twice, under a plain key and under one naming the desktop size.
    EXPECT_EQ(FileBytes(File),
        "[ScriptFrm]\r\nFlags=0\r\nPixelsPerInch=96\r\nMinMaxPos=-1,-1,-1,-1\r\nMinMaxPos(1920x1080)=-1,-1,-1,-1\r\n"
        "NormPos=5,6,7,8\r\nNormPos(1920x1080)=5,6,7,8\r\n\r\n"
        "[MainFrm]\r\nFlags=2\r\nPixelsPerInch=120\r\nMinMaxPos=-1,-1,-8,-8\r\nMinMaxPos(1920x1080)=-1,-1,-8,-8\r\n"
        "NormPos=10,20,480,460\r\nNormPos(1920x1080)=10,20,480,460\r\nPageControlRegisters_Height=300\r\n"
        "PageControlRegisters_Top=40\r\n");
}

TEST_F(SettingsFileTest, ReadsTheDesktopsOwnKeyBeforeThePlainOne)
{
    PutFile(File,
        "[MainFrm]\r\nFlags=1\r\nNormPos=1,2,3,4\r\nNormPos(800x600)=5,6,7,8\r\nMinMaxPos=9,9,9,9\r\n"
        "PageControlRegisters_Height=250\r\n");
    TMainFormPlacement small = Main;
    LoadMainFormPlacement(File, { 800, 600 }, small);
    EXPECT_EQ(small.Form.NormPos, (std::array<int32_t, 4> { 5, 6, 7, 8 }));
    EXPECT_EQ(small.Form.MinMaxPos, (std::array<int32_t, 4> { 9, 9, 9, 9 }));
    EXPECT_EQ(small.Form.Flags, 1);
    // The file has no PixelsPerInch, so 120 is left from the copy of Main.
    EXPECT_EQ(small.Form.PixelsPerInch, 120);
    EXPECT_EQ(small.PageControlRegistersHeight, 250);
    EXPECT_EQ(small.PageControlRegistersTop, 40);

    TMainFormPlacement large = Main;
    // No key names 1920x1080, so the plain NormPos 1,2,3,4 is used.
    LoadMainFormPlacement(File, { 1920, 1080 }, large);
    EXPECT_EQ(large.Form.NormPos, (std::array<int32_t, 4> { 1, 2, 3, 4 }));
}

TEST_F(SettingsFileTest, BadOrMissingValuesLeaveTheWindowsOwn)
{
    // A position needs exactly four numbers: three under the desktop key and five under the plain
    // one both fail, so neither is taken in part.
    PutFile(File, "[MainFrm]\r\nFlags=x\r\nNormPos(1920x1080)=1,2,3\r\nNormPos=1,2,3,4,5\r\nMinMaxPos=a,b,c,d\r\n");
    TMainFormPlacement placement = Main;
    LoadMainFormPlacement(File, { 1920, 1080 }, placement);
    EXPECT_EQ(placement.Form.Flags, Main.Form.Flags);
    EXPECT_EQ(placement.Form.NormPos, Main.Form.NormPos);
    EXPECT_EQ(placement.Form.MinMaxPos, Main.Form.MinMaxPos);

    TFormPlacement script;
    LoadFormPlacement(Temp / "missing.ini", ScriptFormSection, { 1920, 1080 }, script);
    // A folder under the file's name cannot be read as a file; loading must return quietly, as for
    // a missing one.
    std::filesystem::create_directory(Temp / "folder.ini");
    LoadFormPlacement(Temp / "folder.ini", ScriptFormSection, { 1920, 1080 }, script);
    EXPECT_EQ(script.NormPos, TFormPlacement().NormPos);
}

TEST(SettingsName, NamesTheInstancesFile)
{
    EXPECT_EQ(SettingsName(std::nullopt), "Regsim");
    EXPECT_EQ(SettingsName(7), "Regsim-7");
}
