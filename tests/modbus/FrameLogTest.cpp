// The frame log file: its lines, and what a failing log does to a request.
#include "modbus/server/FrameLog.h"
#include "common/base/Errors.h"
#include "modbus/ModbusTestSupport.h"
#include "modbus/server/ModBusServer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that is missing or can't be opened reads as an empty string.
std::string ReadAll(const std::string& Path)
{
    std::ifstream file(Path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The hex dump of a 269-byte buffer that starts with Frame.
std::string Dump269(std::string_view Frame)
{
    // Two digits a byte make 538 in all: a 12-byte request gives 24 digits, then 514 zeros. Frame
    // must not exceed 269 bytes, or the subtraction wraps around.
    std::string text = HexText(Hex(Frame));
    return text + std::string(2 * 269 - text.size(), '0');
}

} // namespace

// Requests go straight into ServeRequest, and the fake connection collects the answers in Written.
// SetUp turns logging on without a file name, so a test that wants a log sets LogFile itself.
class FrameLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetDefaultPort(0);
        Server.SetOptions({ .LogEnabled = true });
        Server.SetActive(true);
        std::filesystem::remove(LogPath);
    }
    void TearDown() override { std::filesystem::remove(LogPath); }

    // The process id keeps test processes that run at the same time off each other's file.
    const std::string LogPath = ::testing::TempDir() + "framelog-" + std::to_string(getpid()) + ".txt";
    TModBusServer Server;
    TFakeConnection Connection;
};

TEST_F(FrameLogTest, LogsEveryFrameWithTimePeerSizeAndDump)
{
    Server.SetOptions({ .LogEnabled = true, .LogFile = LogPath });
    Server.ServeRequest(Hex("0001 0000 0006 01 03 0000 0001"), Connection);
    Server.ServeRequest(Hex("0002 0000 0002 01 07"), Connection);

    const std::string text = ReadAll(LogPath);
    const std::regex line(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}); (\w+); ([\d.]+); (\d+); ([0-9A-F]+)\r\n)");
    std::vector<std::string> fields;
    // The iterator skips text that doesn't match, so a malformed line shows only as a sum below
    // the file's size.
    size_t covered = 0; // the lines must make up the whole file
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        covered += static_cast<size_t>(it->length());
        // The time is left out because it differs on each run; the pattern checks its shape.
        fields.push_back((*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " + (*it)[5].str());
    }
    EXPECT_EQ(covered, text.size());
    ASSERT_EQ(fields.size(), 4u) << text;
    EXPECT_EQ(fields[0], "recv 192.0.2.7 12 " + Dump269("0001 0000 0006 01 03 0000 0001"));
    EXPECT_EQ(fields[1], "sent 192.0.2.7 11 " + Dump269("0001 0000 0005 01 03 02 0000"));
    EXPECT_EQ(fields[2], "recv 192.0.2.7 8 " + Dump269("0002 0000 0002 01 07"));
    // The exception's dump is just its 9 bytes, without the zeros that fill up the other lines.
    EXPECT_EQ(fields[3], "excp 192.0.2.7 9 000200000003018701");
}

TEST_F(FrameLogTest, WritesNothingWithoutFileName)
{
    Server.ServeRequest(Hex("0001 0000 0006 01 03 0000 0001"), Connection);
    EXPECT_EQ(Connection.Written.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(LogPath));
}

// The request itself is valid, so only the log can stop it: the error leaves ServeRequest before
// the write handler runs or an answer goes out.
TEST_F(FrameLogTest, FailingLogLeavesTheRequestUnserved)
{
    bool raised = false;
    Server.SetOnWriteRegisters(
        [&](TConnection&, int32_t, int32_t, const TModRegisterData&, const TModBusRequestBuffer&) { raised = true; });
    Server.SetOptions({ .LogEnabled = true,
        .LogFile = ::testing::TempDir() + "no-such-folder-" + std::to_string(getpid()) + "/frames.log" });
    EXPECT_THROW(Server.ServeRequest(Hex("0001 0000 0009 01 10 0000 0001 02 0001"), Connection), EFileError);
    EXPECT_TRUE(Connection.Written.empty());
    EXPECT_FALSE(raised);
}

TEST(FormatLogTime, FieldsByTheFormatZeroPaddedWhenDoubled)
{
    std::tm local {};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    // With -1 mktime works out daylight saving itself, so the local hour stays 7 in the zone the
    // test runs in.
    local.tm_isdst = -1;
    const auto time = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(12);
    EXPECT_EQ(FormatLogTime(LogTimeFormat, time), "2024-03-05 07:08:09.012");
    // A single letter drops the leading zero, n is the minute beside m for the month, and
    // bracketed text is copied as it stands.
    EXPECT_EQ(FormatLogTime("d/m/yy h:n:s.z [x]", time), "5/3/24 7:8:9.12 [x]");
}

// A program started while a line is being written must not inherit the log file. The log
// is a FIFO kept full, so the line's write blocks while the file is open.
TEST_F(FrameLogTest, LogFileIsClosedOnExec)
{
    ASSERT_EQ(mkfifo(LogPath.c_str(), 0600), 0);
    // Opened for both directions, the FIFO always has a reader, so the log's own open need not
    // wait for one. O_NONBLOCK lets the fill and drain loops end when it is full or empty.
    const int fifo = open(LogPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const char fill[64] = {};
    // A write this small goes in whole or not at all, so up to 63 bytes could stay free; the
    // single bytes take those.
    while (write(fifo, fill, sizeof fill) > 0) { }
    while (write(fifo, fill, 1) > 0) { }
    Server.SetOptions({ .LogEnabled = true, .LogFile = LogPath });
    auto serving
        = std::async(std::launch::async, [&] { Server.ServeRequest(Hex("0001 0000 0002 01 07"), Connection); });

    // The log's own descriptor: another one open on the FIFO.
    using TClock = std::chrono::steady_clock;
    std::optional<unsigned long> flags;
    const auto seen = TClock::now() + std::chrono::seconds(5);
    // The other thread opens the log at an unknown moment, so the descriptors are polled until
    // flags is set or 5 seconds pass.
    while (!flags && TClock::now() < seen) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            // The test's own descriptor links to the same path and has O_CLOEXEC set, so reading
            // its flags would prove nothing about the log's.
            if (entry.path().filename() == std::to_string(fifo)
                || std::filesystem::read_symlink(entry, error) != LogPath)
                continue;
            std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
            // The word after "flags:" is an octal number. If the descriptor has gone meanwhile,
            // nothing is read and the search goes on.
            for (std::string field; info >> field;)
                if (field == "flags:" && info >> field)
                    flags = std::stoul(field, nullptr, 8);
        }
    }
    char drain[4096];
    const auto drained = TClock::now() + std::chrono::seconds(5);
    // Emptying the FIFO makes room for the blocked line; it is repeated because the line may be
    // written only after a pass has found nothing more.
    while (serving.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && TClock::now() < drained)
        while (read(fifo, drain, sizeof drain) > 0) { }
    ASSERT_EQ(serving.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    close(fifo);
    // An exception thrown by ServeRequest on the other thread comes out here.
    serving.get();
    ASSERT_TRUE(flags.has_value()) << "the log file was never seen open";
    EXPECT_NE(*flags & O_CLOEXEC, 0u);
}
