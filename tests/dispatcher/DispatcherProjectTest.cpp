#include "dispatcher/core/DispatcherProject.h"

#include "common/base/Errors.h"
#include "common/serial/ComSettings.h"
#include "dispatcher/core/UnitTableFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The dispatcher's objects that a project reads and writes, with the recent list kept in
// a temporary folder.
class DispatcherProjectTest : public ::testing::Test {
protected:
    // Members are built in the order declared: the folder must exist before RecentList takes its
    // path, and the other objects before Project is given them.
    TTempFolder Folder;
    TDispatcherSettings Settings;
    TUnitTable Table;
    TComSettings ComSettings;
    TEventLog EventLog { "start" };
    TRecentList RecentList { "Regrelay", Folder.Path() / "config" };
    TDispatcherProject Project { Settings, Table, ComSettings, EventLog, RecentList, "Regrelay" };

    bool Logged(const std::string& Line) const
    {
        for (const auto& line : EventLog.Lines())
            if (line == Line)
                return true;
        return false;
    }

    // Base comes without an extension. The default table holds one valid row because Open also
    // fails without a table file, which would hide what the ini text does.
    void WriteProject(const std::string& Base, const std::string& Ini, const std::string& Table = "1,a.RSIM\r\n")
    {
        PutFile(Base + ".RRLY", Ini);
        PutFile(Base + ".RRLY-D", Table);
    }
};

TEST_F(DispatcherProjectTest, ARecentListThatCannotBeStoredIsLoggedAndSaveStillStoresThePortSettings)
{
    // Its folder is a plain file: neither the list nor its lock can be made there.
    PutFile(Folder / "blocked", "");
    TRecentList blocked { "Regrelay", Folder / "blocked" };
    TDispatcherProject project { Settings, Table, ComSettings, EventLog, blocked, "Regrelay" };
    ComSettings.Port = "/dev/ttyS3";
    Table.Load({ { 1, "a.RSIM" } });

    project.Save(Folder / "plant.RRLY");
    EXPECT_NE(FileBytes(Folder / "plant.RRLY").find("[ComPort]\r\nPort=/dev/ttyS3\r\n"), std::string::npos);
    EXPECT_EQ(project.Title(), "plant - Regrelay");
    ASSERT_FALSE(EventLog.Lines().empty());
    EXPECT_EQ(EventLog.Lines().back().rfind("Recent projects list not stored: ", 0), 0u) << EventLog.Lines().back();

    EXPECT_TRUE(project.Open(Folder / "plant.RRLY"));
    EXPECT_EQ(EventLog.Lines().back().rfind("Recent projects list not stored: ", 0), 0u) << EventLog.Lines().back();
}

TEST_F(DispatcherProjectTest, SaveWritesBothFilesAndOpenReadsThemBack)
{
    Settings = { 5020, 20000, true };
    ComSettings.Port = "/dev/ttyS3";
    // "/plants/" and 73 letters make 81 characters before the suffix. The table file is expected
    // to hold 8 + 72 = 80, so a path is cut at 80 characters.
    const std::string longPath = "/plants/" + std::string(73, 'p') + "-cut-off.RSIM";
    // Loaded out of order on purpose: the file lists the row without a unit first, then 2, then
    // both rows of 7. The comma in a path forces quotes around it.
    Table.Load({ { 7, "/plants/b,c.RSIM" }, { 2, "/plants/a.RSIM" }, { 7, longPath }, { std::nullopt, "" } });
    Project.Save(Folder / "plant.RRLY");

    const std::string ini = FileBytes(Folder / "plant.RRLY");
    EXPECT_EQ(ini.rfind("[Dispatch]\r\nTcpIpPort=5020\r\nRedirectIPPort=20000\r\nGatewayEnabled=TRUE\r\n", 0), 0u)
        << ini;
    EXPECT_NE(ini.find("[ComPort]\r\nPort=/dev/ttyS3\r\n"), std::string::npos) << ini;
    EXPECT_EQ(FileBytes(Folder / "plant.RRLY-D"),
        ",\r\n2,/plants/a.RSIM\r\n7,\"/plants/b,c.RSIM\"\r\n7,/plants/" + std::string(72, 'p') + "\r\n");
    EXPECT_EQ(Project.Title(), "plant - Regrelay");
    EXPECT_EQ(RecentList.Entries(), std::vector<std::string> { Folder / "plant" });

    TDispatcherSettings readSettings;
    TUnitTable readTable;
    TComSettings readCom;
    // A second project over fresh objects, so the values checked below can only have come from the
    // files.
    TDispatcherProject reader(readSettings, readTable, readCom, EventLog, RecentList, "Regrelay");
    ASSERT_TRUE(reader.Open(Folder / "plant"));
    EXPECT_EQ(readSettings.TcpIpPort, 5020);
    EXPECT_EQ(readSettings.RedirectIPPort, 20000);
    EXPECT_TRUE(readSettings.GatewayEnabled);
    EXPECT_EQ(readCom.Port, "/dev/ttyS3");
    EXPECT_EQ(readTable.Rows(), Table.Rows());
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.Title(), "plant - Regrelay");
    EXPECT_EQ(reader.SaveDialogName(), Folder / "plant");
}

TEST_F(DispatcherProjectTest, SaveKeepsOtherSectionsAndKeys)
{
    // Save edits the existing text: TcpIpPort changes from 1 to 502 where it stands, missing keys
    // join the end of their section, before [Extra], and the note and Owner stay.
    PutFile(Folder / "p.RRLY", "; notes\r\n[Dispatch]\r\nOwner=ops\r\nTcpIpPort=1\r\n[Extra]\r\nKey=Value\r\n");
    Table.Open();
    Project.Save(Folder / "p.RRLY");
    const std::string ini = FileBytes(Folder / "p.RRLY");
    EXPECT_EQ(ini.rfind("; notes\r\n[Dispatch]\r\nOwner=ops\r\nTcpIpPort=502\r\nRedirectIPPort=12345\r\n"
                        "GatewayEnabled=FALSE\r\n[Extra]\r\nKey=Value\r\n",
                  0),
        0u)
        << ini;
}

TEST_F(DispatcherProjectTest, RequestLimitAndStartPacingAreWrittenOnceSetAndDefaultWhenMissing)
{
    Table.Open();
    // At their defaults these two keys are not added to a file that lacks them; the test above
    // expects [Extra] right after GatewayEnabled. Other values bring them in.
    Settings.MaxEmulatorRequests = 16;
    Settings.StartWhenListening = true;
    Project.Save(Folder / "p.RRLY");
    EXPECT_NE(FileBytes(Folder / "p.RRLY")
                  .find("GatewayEnabled=FALSE\r\nMaxEmulatorRequests=16\r\nStartWhenListening=TRUE\r\n"),
        std::string::npos);
    TDispatcherSettings read;
    TUnitTable readTable;
    TComSettings readCom;
    TDispatcherProject reader(read, readTable, readCom, EventLog, RecentList, "Regrelay");
    ASSERT_TRUE(reader.Open(Folder / "p"));
    EXPECT_EQ(read.MaxEmulatorRequests, 16);
    EXPECT_TRUE(read.StartWhenListening);

    // Once in the file, a key follows the setting back to its default.
    Settings = {};
    Project.Save(Folder / "p.RRLY");
    EXPECT_NE(FileBytes(Folder / "p.RRLY").find("MaxEmulatorRequests=256\r\nStartWhenListening=FALSE\r\n"),
        std::string::npos);

    // A project of the first versions runs as they ran it.
    Settings.MaxEmulatorRequests = 1;
    Settings.StartWhenListening = true;
    // Both settings were just moved off their defaults, so the checks show that Open resets
    // missing keys instead of leaving the old values.
    WriteProject(Folder / "old", "[Dispatch]\r\nTcpIpPort=9\r\n");
    ASSERT_TRUE(Project.Open(Folder / "old"));
    EXPECT_EQ(Settings.MaxEmulatorRequests, TDispatcherSettings {}.MaxEmulatorRequests);
    EXPECT_FALSE(Settings.StartWhenListening);
}

struct TBoolCase {
    const char* Text;
    bool Value;
};

class GatewayEnabledReadTest : public DispatcherProjectTest, public ::testing::WithParamInterface<TBoolCase> { };

TEST_P(GatewayEnabledReadTest, FollowsTheIniBooleanRule)
{
    WriteProject(Folder / "p", std::string("[Dispatch]\r\nGatewayEnabled=") + GetParam().Text + "\r\n");
    ASSERT_TRUE(Project.Open(Folder / "p.RRLY"));
    EXPECT_EQ(Settings.GatewayEnabled, GetParam().Value);
}

// Words count in either letter case and as a single letter; a number is true unless it is zero,
// also when written with a leading $.
INSTANTIATE_TEST_SUITE_P(Texts, GatewayEnabledReadTest,
    ::testing::Values(TBoolCase { "TRUE", true }, TBoolCase { "yes", true }, TBoolCase { "Y", true },
        TBoolCase { "FALSE", false }, TBoolCase { "No", false }, TBoolCase { "n", false }, TBoolCase { "1", true },
        TBoolCase { "0", false }, TBoolCase { "$10", true }));

TEST_F(DispatcherProjectTest, TheUnknownUnitAnswerAndTheSecuredPortAreWrittenOnceSetAndReadBack)
{
    Table.Open();
    Project.Save(Folder / "plain.RRLY");
    EXPECT_EQ(FileBytes(Folder / "plain.RRLY").find("UnknownUnits"), std::string::npos);
    EXPECT_EQ(FileBytes(Folder / "plain.RRLY").find("[Security]"), std::string::npos);

    Settings.UnknownUnits = TUnknownUnitAnswer::TargetFailed;
    Settings.Security = { true, 1802, { "s.crt", "s.key", "ca.crt" }, { "viewer=3" } };
    Project.Save(Folder / "p.RRLY");
    EXPECT_NE(FileBytes(Folder / "p.RRLY").find("UnknownUnits=TargetFailed\r\n"), std::string::npos);
    TDispatcherSettings read;
    TUnitTable readTable;
    TComSettings readCom;
    TDispatcherProject reader(read, readTable, readCom, EventLog, RecentList, "Regrelay");
    ASSERT_TRUE(reader.Open(Folder / "p"));
    EXPECT_EQ(read.UnknownUnits, TUnknownUnitAnswer::TargetFailed);
    EXPECT_EQ(read.Security, Settings.Security);

    WriteProject(Folder / "bad", "[Dispatch]\r\nUnknownUnits=Sometimes\r\n");
    EXPECT_FALSE(Project.Open(Folder / "bad"));
}

TEST_F(DispatcherProjectTest, MissingKeysTakeTheirDefaults)
{
    Settings = { 1, 2, true };
    // The port stands under [Other], so 9 must not be taken: the key counts as missing and gives
    // 502, not the 1 set before.
    WriteProject(Folder / "p", "[Other]\r\nTcpIpPort=9\r\n");
    ASSERT_TRUE(Project.Open(Folder / "p"));
    EXPECT_EQ(Settings.TcpIpPort, 502);
    EXPECT_EQ(Settings.RedirectIPPort, 12345);
    EXPECT_FALSE(Settings.GatewayEnabled);
}

TEST_F(DispatcherProjectTest, MissingProjectFileLogsLoadingErrorAndChangesNothing)
{
    Settings = { 1, 2, true };
    // An open table shows that Open gives up before touching it when the ini file is missing.
    Table.Load({ { 1, "kept" } });
    EXPECT_FALSE(Project.Open(Folder / "none.RRLY"));
    EXPECT_TRUE(Logged("Loading error !"));
    EXPECT_EQ(Settings.TcpIpPort, 1);
    EXPECT_TRUE(Table.IsOpen());
    EXPECT_FALSE(Project.IsOpen());
}

TEST_F(DispatcherProjectTest, MissingTableFileKeepsTheSettingsReadAndClosesTheTable)
{
    // Only the ini file is written. Its values are taken before the table is found missing, but
    // title and recent list change only on success.
    PutFile(Folder / "p.RRLY", "[Dispatch]\r\nTcpIpPort=5020\r\nRedirectIPPort=20000\r\nGatewayEnabled=TRUE\r\n");
    Table.Load({ { 1, "dropped" } });
    EXPECT_FALSE(Project.Open(Folder / "p.RRLY"));
    EXPECT_TRUE(Logged("Loading error !"));
    EXPECT_EQ(Settings.TcpIpPort, 5020);
    EXPECT_EQ(Settings.RedirectIPPort, 20000);
    EXPECT_TRUE(Settings.GatewayEnabled);
    EXPECT_FALSE(Table.IsOpen());
    EXPECT_TRUE(RecentList.Entries().empty());
    EXPECT_EQ(Project.Title(), "Regrelay");
}

TEST_F(DispatcherProjectTest, BadValueStopsTheReadingAtThatKey)
{
    // The table file is present, so the failure comes from "lots" alone. The 5020 read before it
    // stands, and the second port remains 12345.
    WriteProject(Folder / "p", "[Dispatch]\r\nTcpIpPort=5020\r\nRedirectIPPort=lots\r\n");
    EXPECT_FALSE(Project.Open(Folder / "p"));
    EXPECT_TRUE(Logged("Loading error !"));
    EXPECT_EQ(Settings.TcpIpPort, 5020);
    EXPECT_EQ(Settings.RedirectIPPort, 12345);
}

TEST_F(DispatcherProjectTest, RecentEntryOfADottedNameOpensTheNameCutAtItsLastDot)
{
    Settings.TcpIpPort = 1111;
    Table.Load({ { 1, "old.RSIM" } });
    Project.Save(Folder / "plant.old.RRLY");
    EXPECT_EQ(FileBytes(Folder / "plant.old.RRLY-D"), "1,old.RSIM\r\n");
    ASSERT_EQ(RecentList.Entries().size(), 1u);
    EXPECT_EQ(RecentList.Entries()[0], Folder / "plant.old");

    // The recent entry "plant.old" has already lost .RRLY. Open cuts it again at its last dot,
    // giving "plant", so it reads this pair with port 2222 and not the saved one with 1111.
    WriteProject(Folder / "plant", "[Dispatch]\r\nTcpIpPort=2222\r\n", "2,plant.RSIM\r\n");
    ASSERT_TRUE(Project.Open(RecentList.Entries()[0]));
    EXPECT_EQ(Settings.TcpIpPort, 2222);
    EXPECT_EQ(Table.Rows(), (std::vector<TUnitRow> { { 2, "plant.RSIM" } }));
}

TEST_F(DispatcherProjectTest, NewAfterCloseKeepsThePortsAndSwitchesTheGatewayOff)
{
    WriteProject(Folder / "p", "[Dispatch]\r\nTcpIpPort=5020\r\nRedirectIPPort=20000\r\nGatewayEnabled=Y\r\n");
    ASSERT_TRUE(Project.Open(Folder / "p"));
    Project.Close();
    EXPECT_FALSE(Table.IsOpen());
    EXPECT_FALSE(Settings.GatewayEnabled);
    EXPECT_EQ(Project.Title(), "Regrelay");

    // Switched on again because Close has already cleared it; otherwise the check after New would
    // prove nothing.
    Settings.GatewayEnabled = true;
    Project.New();
    EXPECT_EQ(Settings.TcpIpPort, 5020);
    EXPECT_EQ(Settings.RedirectIPPort, 20000);
    EXPECT_FALSE(Settings.GatewayEnabled);
    EXPECT_TRUE(Table.Editing());
    // New starts a row in editing: it counts in RowCount, but Rows leaves it out until it is
    // posted.
    EXPECT_EQ(Table.RowCount(), 1u);
    EXPECT_TRUE(Table.Rows().empty());
}

TEST_F(DispatcherProjectTest, NewSavedWithoutAPostedRowGivesAnEmptyTableFile)
{
    Project.New();
    Table.SetConfigFile("never posted");
    Project.Save(Folder / "empty");
    // The unposted row is not saved, which leaves a table file of zero bytes. Unlike a missing
    // file, that opens as an open table without rows.
    EXPECT_EQ(FileBytes(Folder / "empty.RRLY-D"), "");
    ASSERT_TRUE(Project.Open(Folder / "empty"));
    EXPECT_TRUE(Table.IsOpen());
    EXPECT_EQ(Table.RowCount(), 0u);
}

TEST_F(DispatcherProjectTest, SaveIntoAMissingFolderThrowsAndWritesNothingAfter)
{
    Table.Open();
    // Save does not create folders. It enters the recent list and changes the title only after
    // writing, so a failed save leaves both as they were.
    EXPECT_THROW(Project.Save(Folder / "no/such/folder/p.RRLY"), std::exception);
    EXPECT_TRUE(RecentList.Entries().empty());
    EXPECT_EQ(Project.Title(), "Regrelay");
}

TEST_F(DispatcherProjectTest, ASaveThatCannotWriteTheTableFileLeavesTheOldProjectFile)
{
    WriteProject(Folder / "p", "[Dispatch]\r\nTcpIpPort=5020\r\n");
    std::filesystem::remove(Folder / "p.RRLY-D");
    std::filesystem::create_directory(Folder / "p.RRLY-D");
    Table.Open();
    Settings.TcpIpPort = 6000;
    EXPECT_THROW(Project.Save(Folder / "p.RRLY"), EFileError);
    EXPECT_EQ(FileBytes(Folder / "p.RRLY"), "[Dispatch]\r\nTcpIpPort=5020\r\n");
}

TEST_F(DispatcherProjectTest, OpenCompletesASaveCutShortAfterItsCommit)
{
    // The project file was renamed into place, the table file not yet.
    WriteProject(Folder / "p", "[Dispatch]\r\nTcpIpPort=5020\r\n", "1,old.RSIM\r\n");
    PutFile(Folder / ".p.RRLY-D.tmp-9-1", "2,new.RSIM\r\n");
    PutFile(Folder / ".p.RRLY.saving", std::string(".p.RRLY.tmp-9-0\0.p.RRLY-D.tmp-9-1\0", 34));
    ASSERT_TRUE(Project.Open(Folder / "p.RRLY"));
    EXPECT_EQ(Table.Rows(), (std::vector<TUnitRow> { { 2, "new.RSIM" } }));
    EXPECT_FALSE(std::filesystem::exists(Folder / ".p.RRLY.saving"));
    EXPECT_FALSE(std::filesystem::exists(Folder / ".p.RRLY-D.tmp-9-1"));
}

} // namespace
