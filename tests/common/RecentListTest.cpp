/*
 * Checks a most-recent-first list of paths that each program keeps in its own recent.ini below a
 * given folder. Adding puts an entry on top, drops its earlier copy and writes the file, so a list
 * built later from the same folder starts with what earlier ones stored. The tests therefore
 * mostly compare two lists that share nothing but that file, one after the other, side by side or
 * on two threads. A list built without a program name follows the same order and size rules but
 * touches no file.
 */
#include "common/files/RecentList.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using ::testing::ElementsAre;
using ::testing::Pair;

class RecentListTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no stored list carries over from one test
    // to the next.
    TTempFolder Temp;
};

TEST_F(RecentListTest, AddingAgainMovesToTheTopAndIsStoredPerProgram)
{
    TRecentList list("Regsim", Temp.Path());
    list.Add("/plant/a");
    list.Add("/plant/b");
    list.Add("/plant/a");

    EXPECT_THAT(list.Entries(), ElementsAre("/plant/a", "/plant/b"));
    // The folder takes the program name in lower case: "Regsim" is stored under "regsim".
    EXPECT_EQ(list.FileName(), Temp.Path() / "regsim" / "recent.ini");
    EXPECT_EQ(FileBytes(list.FileName()), "[Recent]\r\n1=/plant/a\r\n2=/plant/b\r\n");
    EXPECT_THAT(TRecentList("Regsim", Temp.Path()).Entries(), ElementsAre("/plant/a", "/plant/b"));
    EXPECT_TRUE(TRecentList("Regrelay", Temp.Path()).Entries().empty());
}

TEST_F(RecentListTest, TheEleventhPushesTheOldestOut)
{
    TRecentList list("Regsim", Temp.Path());
    for (int i = 1; i <= 11; ++i)
        list.Add("/p/" + std::to_string(i));

    ASSERT_EQ(list.Entries().size(), TRecentList::MaxEntries);
    EXPECT_EQ(list.Entries().front(), "/p/11");
    // Eleven adds leave /p/11 down to /p/2, which is ten entries; /p/1 was the oldest.
    EXPECT_EQ(list.Entries().back(), "/p/2");
    EXPECT_EQ(TRecentList("Regsim", Temp.Path()).Entries(), list.Entries());
}

TEST_F(RecentListTest, InstancesSideBySideKeepEachOthersEntries)
{
    TRecentList first("Regsim", Temp.Path());
    TRecentList second("Regsim", Temp.Path());
    // The second list was built before this add, so it can show /p/one only if its own Add reads
    // the file again before writing.
    first.Add("/p/one");
    second.Add("/p/two");
    EXPECT_THAT(second.Entries(), ElementsAre("/p/two", "/p/one"));
}

TEST_F(RecentListTest, ProgramsAddingAtTheSameTimeLoseNoEntry)
{
    // Each thread has a list and lock descriptors of its own, as two programs would.
    for (int round = 0; round < 10; ++round) {
        std::filesystem::remove_all(Temp.Path() / "regsim");
        std::vector<std::thread> programs;
        for (const char* name : { "a", "b" })
            programs.emplace_back([&, name] {
                TRecentList list("Regsim", Temp.Path());
                for (int i = 0; i < 5; ++i)
                    list.Add("/" + std::string(name) + std::to_string(i));
            });
        for (std::thread& program : programs)
            program.join();
        // Two threads with five adds each make ten entries, exactly what the list holds, so a
        // missing one was lost and not pushed out. The order depends on how the threads
        // interleave, hence the sort.
        std::vector<std::string> entries = TRecentList("Regsim", Temp.Path()).Entries();
        std::sort(entries.begin(), entries.end());
        ASSERT_THAT(entries, ElementsAre("/a0", "/a1", "/a2", "/a3", "/a4", "/b0", "/b1", "/b2", "/b3", "/b4"))
            << "round " << round;
    }
}

TEST_F(RecentListTest, EmptyEntriesGetNoMenuItem)
{
    std::filesystem::create_directories(Temp.Path() / "regsim");
    PutFile(Temp / "regsim/recent.ini", "[Recent]\n1=/p/x\n2=\n3=/p/y\n");
    TRecentList list("Regsim", Temp.Path());
    list.Add("");

    EXPECT_THAT(list.Entries(), ElementsAre("/p/x", "", "/p/y"));
    // The number beside a menu entry is its index in Entries(), not its place in the menu: /p/y
    // keeps 2 although the empty entry at 1 is skipped.
    EXPECT_THAT(list.MenuEntries(), ElementsAre(Pair("/p/x", 0u), Pair("/p/y", 2u)));
}

TEST_F(RecentListTest, AnUnreadableListIsEmpty)
{
    // A folder in the place of the file makes reading fail, whatever rights the test runs with.
    std::filesystem::create_directories(Temp.Path() / "regsim" / "recent.ini");
    EXPECT_TRUE(TRecentList("Regsim", Temp.Path()).Entries().empty());
}

TEST_F(RecentListTest, AListInMemoryOnlyKeepsItsRulesAndNoFile)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", Temp.Path().c_str(), 1);
    TRecentList list;
    for (int i = 0; i < 12; ++i)
        list.Add("p" + std::to_string(i));
    list.Add("p5");
    list.Reload();
    if (saved)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(list.FileName().empty());
    ASSERT_EQ(list.Entries().size(), TRecentList::MaxEntries);
    EXPECT_EQ(list.Entries().front(), "p5");
    // Twelve adds leave p11 down to p2. Adding p5 again only moves it, so p2 stays last and the
    // size stays the same.
    EXPECT_EQ(list.Entries().back(), "p2");
    EXPECT_TRUE(std::filesystem::is_empty(Temp.Path()));
}
