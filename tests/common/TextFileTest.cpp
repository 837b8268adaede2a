/*
 * Checks how text files become UTF-8 lines and how lines are written back. DecodeText and
 * SplitLines work on a whole text and are tested against fixed results; together they then give
 * the expected lines for TTextLineReader, which reads the same bytes piece by piece. The file
 * tests go through WriteTextLines and ReadTextLines in a temporary folder, and cover what a failed
 * write leaves behind and which paths are refused.
 */
#include "common/files/TextFile.h"
#include "common/base/Errors.h"
#include "common/files/TextEncoding.h"
#include "common/files/TextLineReader.h"
#include "common/files/TextLines.h"
#include "support/TempFolder.h"

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct TDecodeCase {
    const char* Name;
    // A std::string with an explicit length where needed, since UTF-16 text contains null bytes
    // that would end a plain literal.
    std::string Bytes;
    std::string Text;
};

// A byte-order mark decides the encoding. Without one, bytes that are not valid UTF-8 are read as
// Windows-1252: E9 followed by a space cannot be UTF-8, so it becomes C3 A9. Half a UTF-16 pair or
// unit becomes the replacement character EF BF BD.
const std::vector<TDecodeCase> DecodeCases {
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
};

class DecodeTextTest : public ::testing::TestWithParam<TDecodeCase> { };

TEST_P(DecodeTextTest, GivesUtf8)
{
    EXPECT_EQ(DecodeText(GetParam().Bytes), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Encodings, DecodeTextTest, ::testing::ValuesIn(DecodeCases),
    [](const auto& info) { return std::string(info.param.Name); });

// The lines of Bytes as a reader gives them when it reads PieceSize bytes at a time.
std::vector<std::string> ReadInPieces(const std::string& Bytes, size_t PieceSize)
{
    TTextLineReader reader(
        [&](char* Data, size_t Size, uint64_t Offset) {
            // std::string::copy throws for a position past the end, so the offset is held at the
            // size, where it copies 0 bytes and so reports the end.
            const size_t at = std::min(static_cast<size_t>(Offset), Bytes.size());
            return Bytes.copy(Data, Size, at);
        },
        PieceSize);
    std::vector<std::string> lines;
    for (std::string line; reader.Next(line);)
        lines.push_back(line);
    return lines;
}

class LineReaderTest : public ::testing::TestWithParam<TDecodeCase> { };

// Line ends, characters and byte-order marks cut by a piece's end must read as in one go.
TEST_P(LineReaderTest, PiecesOfAnySizeGiveTheLinesOfTheWholeText)
{
    const std::string& bytes = GetParam().Bytes;
    // The expected lines come from decoding everything at once, so the Text of a case is not used
    // here.
    const std::vector<std::string> whole = SplitLines(DecodeText(bytes));
    // Pieces of 1 byte cut at every possible place; the last size, one more than the text, holds
    // all of it in one piece.
    for (size_t piece = 1; piece <= bytes.size() + 1; ++piece)
        EXPECT_EQ(ReadInPieces(bytes, piece), whole) << "pieces of " << piece;
}

// Adds texts with line ends to the decoding cases; their Text stays empty because the test does
// not read it. In the UTF-16 cases the bytes 0A 0D (little-endian) and 0D 0A (big-endian) are the
// single character U+0D0A and must not be taken for a line end.
std::vector<TDecodeCase> LineReaderCases()
{
    std::vector<TDecodeCase> cases = DecodeCases;
    const std::vector<TDecodeCase> lineEnds {
        { "Empty", "", "" },
        { "MixedLineEnds", "a\r\r\n\nb\r\n\n\rc\r", "" },
        { "Utf8LinesCutShort", "\xC3\xA9\r\n\xE2\x82\xAC\n\r\xC3", "" },
        { "Windows1252Lines", "ok\r\ncaf\xE9\r\n\xC3\xA9\n", "" },
        { "Utf8MarkAndLines", "\xEF\xBB\xBF\r\nx\r", "" },
        { "HalfAUtf8Mark", "\xEF\xBB", "" },
        { "Utf16LittleEndianLines",
            std::string("\xFF\xFE"
                        "A\0\r\0\n\0\r\0\x3D\xD8\x00\xDE\n\0\r\0\x0A\x0D"
                        "C",
                21),
            "" },
        { "Utf16BigEndianLines", std::string("\xFE\xFF\0A\0\r\0\n\0\r\x0D\x0A\0\n", 14), "" },
    };
    cases.insert(cases.end(), lineEnds.begin(), lineEnds.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, LineReaderTest, ::testing::ValuesIn(LineReaderCases()),
    [](const auto& info) { return std::string(info.param.Name); });

struct TSplitCase {
    const char* Name;
    const char* Text;
    std::vector<std::string> Lines;
};

class SplitLinesTest : public ::testing::TestWithParam<TSplitCase> { };

// CR LF, a lone LF and a lone CR each end a line. An end closes a line and does not open another,
// so "a\r\nb\r\n" gives two lines, "\r\n" one empty line and an empty text none.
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
    // The last line gets its CR LF too. That keeps the trailing empty line: without it, reading
    // back would give two lines instead of three.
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

    // Read through the real path: the new text must be in the link's target, with the link still a
    // link and the target's mode 0640 kept.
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
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that can become EFileError.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        // A thousand lines of over 30 bytes each go far past the limit of 1024.
        WriteTextLines(file, std::vector<std::string>(1000, "0;0;0;0;0;0000;0000000000000000;"));
        ADD_FAILURE() << "the write did not fail";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(file));
    }
    // The limit and the signal handling belong to the whole process, so both are put back before
    // anything else is written.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(FileBytes(file), "old content\r\n");
    // The old file must be the only entry; a temporary file left behind would make it two.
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
    // Growing the file by resizing writes no data, so one byte over the limit costs next to
    // nothing.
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

TEST_F(TextFileTest, PipesAndDevicesAreRefusedWithoutWaiting)
{
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so both
    // must be refused by their type. The device is reached through a link, so the type that counts
    // is the target's.
    const std::string pipe = Temp / "plant.RSIM";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string device = Temp / "zero.RSIM-R";
    std::filesystem::create_symlink("/dev/zero", device);

    // Should a read wait for a writer, this one comes after 5 s, so the test fails, not hangs.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread writer([&] {
        std::unique_lock guard(lock);
        // False only when 5 s pass without finished being set. Opening with O_NONBLOCK fails at
        // once if nobody is reading, so this thread cannot hang; if a reader is waiting, the open
        // and close release it with an end of file.
        if (!done.wait_for(guard, std::chrono::seconds(5), [&] { return finished; }))
            close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    });
    for (const std::string& file : { pipe, device }) {
        try {
            ReadTextLines(file);
            ADD_FAILURE() << file << " was read";
        } catch (const EFileError& e) {
            EXPECT_THAT(e.what(), AllOf(HasSubstr(file), HasSubstr("not a regular file")));
        }
        EXPECT_THROW(ReadFileBytes(file), EFileError);
    }
    {
        std::lock_guard guard(lock);
        // Set under the lock, so the change cannot fall between the writer's check and its wait,
        // where the notification would be lost and the full 5 s would pass.
        finished = true;
    }
    done.notify_one();
    writer.join();
}

TEST_F(TextFileTest, LinesAcrossManyPiecesAndALineLimit)
{
    // Line ends and characters fall on piece boundaries; the Windows-1252 byte at the very
    // end decides the encoding of every line before it.
    std::string bytes;
    // Lines of 0 to 6 x's, two in three followed by a two-byte character and CR LF, the third by a
    // lone CR. The changing lengths shift where a piece boundary falls.
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes += std::string(static_cast<size_t>(i % 7), 'x') + (i % 3 ? "\xC3\xA9\r\n" : "\r");
    const std::string file = Temp / "long.RSIM-R";
    PutFile(file, bytes + "\xE9");
    const std::vector<std::string> all = SplitLines(DecodeText(bytes + "\xE9"));
    EXPECT_EQ(ReadTextLines(file), all);
    // The limit must give the first three lines exactly as the full read does.
    EXPECT_EQ(ReadTextLines(file, 3), std::vector<std::string>(all.begin(), all.begin() + 3));

    PutFile(file, bytes);
    // Without the extra byte the text is valid UTF-8 with no mark, so splitting the raw bytes
    // already gives the expected lines.
    EXPECT_EQ(ReadTextLines(file), SplitLines(bytes));
}
