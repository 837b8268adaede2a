/*
 * Checks that a group of files is replaced as a whole, even when a save is cut short. A save
 * writes temporaries beside the targets, names them in a journal and then renames them; the
 * journal is the commit point. Constructing a TFileSetLock first repairs what an earlier save
 * left, and WriteFileSet takes that lock as proof that the set is held. The tests compare the full
 * folder content, so a stray temporary or journal fails them.
 */
#include "common/files/FileSet.h"
#include "common/base/Errors.h"
#include "common/files/TemporaryFile.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using ::testing::HasSubstr;

namespace {

using TFolderContent = std::map<std::string, std::string>; // file name -> bytes

TFolderContent Content(const std::filesystem::path& Folder)
{
    TFolderContent content;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
        content[entry.path().filename().string()] = FileBytes(entry.path().string());
    return content;
}

// A journal naming the temporaries, as a save writes it.
std::string Journal(std::initializer_list<std::string> Temporaries)
{
    // Every name ends with a zero byte, the last one included.
    std::string text;
    for (const std::string& name : Temporaries)
        text += name + '\0';
    return text;
}

} // namespace

// Before and After each describe the whole folder, so a file that should vanish is simply left out
// of After.
struct TRecoveryCase {
    const char* Name;
    TFolderContent Before;
    TFolderContent After;
};

class FileSetRecoveryTest : public ::testing::TestWithParam<TRecoveryCase> { };

// The set is p.X and p.Y; q.X belongs to another set.
TEST_P(FileSetRecoveryTest, CompletesOrRemovesWhatAnInterruptedSaveOfThatSetLeft)
{
    TTempFolder temp;
    for (const auto& [name, bytes] : GetParam().Before)
        PutFile(temp / name, bytes);
    const TFileSetLock lock({ temp / "p.X", temp / "p.Y" });
    // Read while the lock is still held, which also shows that the lock puts no file of its own
    // into the folder.
    EXPECT_EQ(Content(temp.Path()), GetParam().After);
}

// Without a journal the set's temporaries are removed; with one the renames are finished. In the
// second case .p.X.tmp-7-0 is gone because its rename was done, .p.Y.tmp-7-1 still becomes p.Y,
// and .p.X.tmp-3-9, which the journal does not name, is deleted. The journal is named after the
// set's first file and goes last of all or, if its entries are no temporaries, without any rename.
INSTANTIATE_TEST_SUITE_P(Cases, FileSetRecoveryTest,
    ::testing::ValuesIn(std::vector<TRecoveryCase> {
        { "CutBeforeTheCommitKeepsTheOldFilesAndRemovesOnlyThisSetsTemporaries",
            { { "p.X", "old" }, { "p.Y", "old" }, { ".p.X.tmp-12-0", "new" }, { ".p.Y.tmp-12-1", "ne" },
                { "..p.X.saving.tmp-12-2", "p" }, { ".q.X.tmp-12-0", "other set" }, { ".p.X.tmp-12", "no temporary" },
                { ".p.X.tmp-12-0.bak", "no temporary" } },
            { { "p.X", "old" }, { "p.Y", "old" }, { ".q.X.tmp-12-0", "other set" }, { ".p.X.tmp-12", "no temporary" },
                { ".p.X.tmp-12-0.bak", "no temporary" } } },
        { "CutAfterTheCommitCompletesTheRenamesNotYetDone",
            { { "p.X", "new" }, { "p.Y", "old" }, { ".p.Y.tmp-7-1", "new" },
                { ".p.X.saving", Journal({ ".p.X.tmp-7-0", ".p.Y.tmp-7-1" }) }, { ".p.X.tmp-3-9", "older cut" } },
            { { "p.X", "new" }, { "p.Y", "new" } } },
        { "CutBeforeAnyRenameCompletesThemAll",
            { { ".p.X.tmp-7-0", "new" }, { ".p.Y.tmp-7-1", "new" },
                { ".p.X.saving", Journal({ ".p.X.tmp-7-0", ".p.Y.tmp-7-1" }) } },
            { { "p.X", "new" }, { "p.Y", "new" } } },
        { "AJournalEntryThatIsNoTemporaryRenamesNothing",
            { { "p.X", "old" }, { "p.Y", "old" }, { "q.X", "other" }, { ".p.X.saving", Journal({ "q.X", "p.Y" }) } },
            { { "p.X", "old" }, { "p.Y", "old" }, { "q.X", "other" } } },
        { "AnotherSetsJournalIsLeftToIt",
            { { "p.X", "old" }, { ".q.X.tmp-7-0", "new" }, { ".q.X.saving", Journal({ ".q.X.tmp-7-0" }) } },
            { { "p.X", "old" }, { ".q.X.tmp-7-0", "new" }, { ".q.X.saving", Journal({ ".q.X.tmp-7-0" }) } } },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FileSetTest, ASaveReplacesEveryFileKeepingItsRightsAndLeavesNothingElse)
{
    TTempFolder temp;
    PutFile(temp / "p.X", "old");
    chmod((temp / "p.X").c_str(), 0640);
    {
        const TFileSetLock lock({ temp / "p.X", temp / "p.Y" });
        // The length is passed because the text holds a zero byte, which would otherwise end the
        // string after "new".
        WriteFileSet(lock, { { temp / "p.X", "new X" }, { temp / "p.Y", std::string("new\0Y", 5) } });
    }
    EXPECT_EQ(Content(temp.Path()), (TFolderContent { { "p.X", "new X" }, { "p.Y", std::string("new\0Y", 5) } }));
    struct stat status { };
    stat((temp / "p.X").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(FileSetTest, AFileThatCannotBeWrittenLeavesEveryOldFile)
{
    TTempFolder temp;
    PutFile(temp / "p.X", "old");
    // A folder in the place of p.Y makes that file impossible to write, while p.X alone could have
    // been replaced.
    std::filesystem::create_directory(temp / "p.Y");
    try {
        const TFileSetLock lock({ temp / "p.X", temp / "p.Y" });
        WriteFileSet(lock, { { temp / "p.X", "new" }, { temp / "p.Y", "new" } });
        FAIL() << "no error";
    } catch (const EFileError& e) {
        // The closing quote right after the path shows that the message names the target and not
        // its temporary.
        EXPECT_THAT(e.what(), HasSubstr("Cannot create file \"" + temp / "p.Y" + "\""));
    }
    // The folder in the way is removed first, so that the listing holds only what the failed save
    // left.
    std::filesystem::remove(temp / "p.Y");
    EXPECT_EQ(Content(temp.Path()), (TFolderContent { { "p.X", "old" } })) << "no temporary stays";
}

TEST(FileSetTest, ALinkOfTheSetIsWrittenThroughAndItsTemporariesFoundInTheOtherFolder)
{
    TTempFolder temp;
    std::filesystem::create_directory(temp / "real");
    PutFile(temp / "real/shared.Y", "old");
    std::filesystem::create_symlink(temp / "real/shared.Y", temp / "p.Y");
    // Temporaries of a linked file lie beside the real file and carry its name, not the link's, so
    // recovery has to follow the link to find this one.
    PutFile(temp / "real/.shared.Y.tmp-4-4", "cut");
    {
        const TFileSetLock lock({ temp / "p.X", temp / "p.Y" });
        EXPECT_FALSE(std::filesystem::exists(temp / "real/.shared.Y.tmp-4-4"));
        WriteFileSet(lock, { { temp / "p.X", "new" }, { temp / "p.Y", "new" } });
    }
    // A rename onto p.Y itself would have replaced the link with a plain file and left shared.Y
    // old.
    EXPECT_TRUE(std::filesystem::is_symlink(temp / "p.Y"));
    EXPECT_EQ(Content(temp.Path() / "real"), (TFolderContent { { "shared.Y", "new" } }));
}

// The form is a dot, the target's name, ".tmp-" and two numbers joined by a dash. Anything else
// gives an empty text, such as ".plant.tmp--2", which lacks the first number, or ".tmp-1-2", which
// has no target. Recovery depends on this to leave other files alone.
TEST(TemporaryFileTest, NamesFollowOneForm)
{
    EXPECT_EQ(TargetOfTemporary(".plant.RSIM-R.tmp-812-3"), "plant.RSIM-R");
    EXPECT_EQ(TargetOfTemporary("..plant.RSIM.saving.tmp-1-0"), ".plant.RSIM.saving");
    for (const char* none : { "plant.RSIM-R.tmp-1-2", ".plant.tmp-1", ".plant.tmp--2", ".plant.tmp-1-", ".tmp-1-2",
             ".plant.tmp-a-2", ".plant.RSIM" })
        EXPECT_EQ(TargetOfTemporary(none), "") << none;
}
