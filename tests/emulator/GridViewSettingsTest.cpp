/*
 * Stores grid view settings in an INI file in a temporary folder, then compares the file's text or
 * loads the settings back. Loading fills an object the caller already holds, so a setting the file
 * does not give keeps its earlier value.
 */
#include "emulator/core/project/GridViewSettings.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string FileText(const std::filesystem::path& Path)
{
    // Binary mode keeps \r\n as it is on Windows, so line ends are compared too.
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GridViewSettings, TheViewsAndTheBaseRoundTripAndDefaultsLeaveTheFileAsItWas)
{
    TTempFolder folder;
    const std::string file = (folder.Path() / "Regsim.ini").string();
    {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the store reads it.
        std::ofstream(file, std::ios::binary) << "[MainFrm]\r\nFlags=0\r\n";
    }
    StoreGridViews(file, {});
    EXPECT_EQ(FileText(file), "[MainFrm]\r\nFlags=0\r\n");

    const TGridViewSettings chosen { { "Value", "Int64", "TextSwapped" }, TAddressBase::Plc };
    StoreGridViews(file, chosen);
    EXPECT_EQ(FileText(file), "[MainFrm]\r\nFlags=0\r\nRegisterViews=Value,Int64,TextSwapped\r\nAddressBase=PLC\r\n");
    TGridViewSettings read;
    LoadGridViews(file, read);
    EXPECT_EQ(read, chosen);

    // Back to the defaults, the keys stay and say so; no view at all is a choice too.
    StoreGridViews(file, {});
    LoadGridViews(file, read);
    EXPECT_EQ(read, TGridViewSettings {});
    StoreGridViews(file, { {}, TAddressBase::One });
    LoadGridViews(file, read);
    EXPECT_EQ(read, (TGridViewSettings { {}, TAddressBase::One }));
}

TEST(GridViewSettings, AMissingFileOrAnUnknownBaseChangesNothing)
{
    TTempFolder folder;
    const std::string file = (folder.Path() / "Regsim.ini").string();
    // Not the defaults, so a load that reset the settings would be noticed.
    TGridViewSettings read { { "Int32" }, TAddressBase::One };
    LoadGridViews(file, read);
    EXPECT_EQ(read, (TGridViewSettings { { "Int32" }, TAddressBase::One }));
    {
        // The base 2 is unknown and leaves One, while the views are trimmed and the empty last
        // item is dropped.
        std::ofstream(file, std::ios::binary) << "[MainFrm]\r\nAddressBase=2\r\nRegisterViews= Word , Int32 ,\r\n";
    }
    LoadGridViews(file, read);
    EXPECT_EQ(read, (TGridViewSettings { { "Word", "Int32" }, TAddressBase::One }));
}

} // namespace
