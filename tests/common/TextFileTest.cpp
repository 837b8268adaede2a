#include "common/files/TextFile.h"
#include "common/base/Errors.h"
#include "support/TempFolder.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct TDecodeCase {
    const char* Name;
    std::string Bytes;
    std::string Text;
};

class DecodeTextTest : public ::testing::TestWithParam<TDecodeCase> { };

TEST_P(DecodeTextTest, GivesUtf8)
{
    EXPECT_EQ(DecodeText(GetParam().Bytes), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Encodings, DecodeTextTest,
    ::testing::ValuesIn(std::vector<TDecodeCase> {
        { "Ascii", "No;Value", "No;Value" },
        { "Utf8MarkStripped", "\xEF\xBB\xBF[Project]", "[Project]" },
        { "Utf8WithoutMark", "caf\xC3\xA9", "caf\xC3\xA9" },
        { "Windows1252", "caf\xE9 \x80 \x93", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C" },
        { "Windows1252UnassignedByteKept", "a\x81z", "a\xC2\x81z" },
        { "OverlongUtf8IsWindows1252", "\xC0\xAF", "\xC3\x80\xC2\xAF" },
        { "Utf16LittleEndian",
            std::string("\xFF\xFE"
                        "A\0\xE9\0",
                6),
            "A\xC3\xA9" },
        { "Utf16BigEndian", std::string("\xFE\xFF\0A\x20\xAC", 6), "A\xE2\x82\xAC" },
        { "Utf16SurrogatePair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80" },
        { "Utf16LoneSurrogate",
            std::string("\xFF\xFE\x3D\xD8"
                        "A\0",
                6),
            "\xEF\xBF\xBD"
            "A" },
        { "Utf16CutInsideACharacter",
            std::string("\xFF\xFE"
                        "A\0B",
                5),
            "A\xEF\xBF\xBD" },
        // A UTF-8 file cut inside its last character keeps its other characters; the
        // stray byte shows as a character of its own.
        { "Utf8CutShort", "\xC3\xA9;\xC3", "\xC3\xA9;\xC3\x83" },
        { "NulBytesKept", std::string("a\0b", 3), std::string("a\0b", 3) },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

struct TSplitCase {
    const char* Name;
    const char* Text;
    std::vector<std::string> Lines;
};

class SplitLinesTest : public ::testing::TestWithParam<TSplitCase> { };

TEST_P(SplitLinesTest, SplitsAtEveryLineEnd)
{
    EXPECT_EQ(SplitLines(GetParam().Text), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, SplitLinesTest,
    ::testing::ValuesIn(std::vector<TSplitCase> {
        { "CrLf", "a\r\nb\r\n", { "a", "b" } },
        { "Lf", "a\nb", { "a", "b" } },
        { "LoneCr", "a\rb\r", { "a", "b" } },
        { "EmptyLinesKept", "a\r\n\r\nb", { "a", "", "b" } },
        { "LfThenCrAreTwoEnds", "a\n\rb", { "a", "", "b" } },
        { "OnlyALineEnd", "\r\n", { "" } },
        { "Empty", "", {} },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

class TextFileTest : public ::testing::Test {
protected:
    TTempFolder Temp;
};

TEST_F(TextFileTest, WritesUtf8WithCrLfAfterEveryLine)
{
    const std::string file = Temp / "out.txt";
    WriteTextLines(file, { "No;Info", "0;caf\xC3\xA9", "" });
    EXPECT_EQ(FileBytes(file), "No;Info\r\n0;caf\xC3\xA9\r\n\r\n");
    EXPECT_THAT(ReadTextLines(file), ElementsAre("No;Info", "0;caf\xC3\xA9", ""));
    WriteTextLines(file, {});
    EXPECT_EQ(FileBytes(file), "");
}

TEST_F(TextFileTest, ReplacingKeepsTheFileModeAndWritesThroughALink)
{
    const std::string file = Temp / "plant.txt";
    PutFile(file, "old");
    chmod(file.c_str(), 0640);
    std::filesystem::create_symlink(file, Temp / "link.txt");

    WriteTextLines(Temp / "link.txt", { "new" });

    EXPECT_EQ(FileBytes(file), "new\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(Temp / "link.txt"));
    struct stat status { };
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(TextFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string file = Temp / "plant.txt";
    PutFile(file, "old content\r\n");
    // A file size limit makes the write fail half-way, as a full disk would.
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        WriteTextLines(file, std::vector<std::string>(1000, "0;0;0;0;0;0000;0000000000000000;"));
        ADD_FAILURE() << "the write did not fail";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(file));
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(FileBytes(file), "old content\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.Path()), {}), 1);
}

TEST_F(TextFileTest, WriteOverAFolderFailsAndLeavesNothingBehind)
{
    std::filesystem::create_directory(Temp / "plant.RSIM-R");
    PutFile(Temp / "plant.RSIM-R/keep", "x");
    EXPECT_THROW(WriteTextLines(Temp / "plant.RSIM-R", { "a" }), EFileError);
    EXPECT_EQ(FileBytes(Temp / "plant.RSIM-R/keep"), "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.Path()), {}), 1);
}

TEST_F(TextFileTest, UnreadableFilesThrowNamingTheFile)
{
    std::filesystem::create_directory(Temp / "folder.RSIM-B");
    const std::string tooLarge = Temp / "huge.RSIM-R";
    PutFile(tooLarge, "");
    std::filesystem::resize_file(tooLarge, MaxTextFileSize + 1);
    for (const std::string& file : { Temp / "missing.RSIM-R", Temp / "folder.RSIM-B", tooLarge }) {
        try {
            ReadTextLines(file);
            ADD_FAILURE() << file << " was read";
        } catch (const EFileError& e) {
            EXPECT_THAT(e.what(), HasSubstr(file));
        }
    }
}
