#include "common/files/RecentList.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::Pair;

class RecentListTest : public ::testing::Test {
protected:
    TTempFolder Temp;
};

TEST_F(RecentListTest, AddingAgainMovesToTheTopAndIsStoredPerProgram)
{
    TRecentList list("Regsim", Temp.Path());
    list.Add("/plant/a");
    list.Add("/plant/b");
    list.Add("/plant/a");

    EXPECT_THAT(list.Entries(), ElementsAre("/plant/a", "/plant/b"));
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
    EXPECT_EQ(list.Entries().back(), "/p/2");
    EXPECT_EQ(TRecentList("Regsim", Temp.Path()).Entries(), list.Entries());
}

TEST_F(RecentListTest, InstancesSideBySideKeepEachOthersEntries)
{
    TRecentList first("Regsim", Temp.Path());
    TRecentList second("Regsim", Temp.Path());
    first.Add("/p/one");
    second.Add("/p/two");
    EXPECT_THAT(second.Entries(), ElementsAre("/p/two", "/p/one"));
}

TEST_F(RecentListTest, EmptyEntriesGetNoMenuItem)
{
    std::filesystem::create_directories(Temp.Path() / "regsim");
    PutFile(Temp / "regsim/recent.ini", "[Recent]\n1=/p/x\n2=\n3=/p/y\n");
    TRecentList list("Regsim", Temp.Path());
    list.Add("");

    EXPECT_THAT(list.Entries(), ElementsAre("/p/x", "", "/p/y"));
    EXPECT_THAT(list.MenuEntries(), ElementsAre(Pair("/p/x", 0u), Pair("/p/y", 2u)));
}

TEST_F(RecentListTest, AnUnreadableListIsEmpty)
{
    std::filesystem::create_directories(Temp.Path() / "regsim" / "recent.ini");
    EXPECT_TRUE(TRecentList("Regsim", Temp.Path()).Entries().empty());
}
