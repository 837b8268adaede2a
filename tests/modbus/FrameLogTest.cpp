// The frame log file: its lines, and what a failing log does to a request.
#include "modbus/server/FrameLog.h"
#include "common/base/Errors.h"
#include "modbus/ModbusTestSupport.h"
#include "modbus/server/ModBusServer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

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
    std::string text = HexText(Hex(Frame));
    return text + std::string(2 * 269 - text.size(), '0');
}

} // namespace

class FrameLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetDefaultPort(0);
        Server.SetLogEnabled(true);
        Server.SetActive(true);
        std::filesystem::remove(LogPath);
    }
    void TearDown() override { std::filesystem::remove(LogPath); }

    const std::string LogPath = ::testing::TempDir() + "framelog-" + std::to_string(getpid()) + ".txt";
    TModBusServer Server;
    TFakeConnection Connection;
};

TEST_F(FrameLogTest, LogsEveryFrameWithTimePeerSizeAndDump)
{
    Server.SetLogFile(LogPath);
    Server.ServeRequest(Hex("0001 0000 0006 01 03 0000 0001"), Connection);
    Server.ServeRequest(Hex("0002 0000 0002 01 07"), Connection);

    const std::string text = ReadAll(LogPath);
    const std::regex line(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}); (\w+); ([\d.]+); (\d+); ([0-9A-F]+)\r\n)");
    std::vector<std::string> fields;
    size_t covered = 0; // the lines must make up the whole file
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        covered += static_cast<size_t>(it->length());
        fields.push_back((*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " + (*it)[5].str());
    }
    EXPECT_EQ(covered, text.size());
    ASSERT_EQ(fields.size(), 4u) << text;
    EXPECT_EQ(fields[0], "recv 192.0.2.7 12 " + Dump269("0001 0000 0006 01 03 0000 0001"));
    EXPECT_EQ(fields[1], "sent 192.0.2.7 11 " + Dump269("0001 0000 0005 01 03 02 0000"));
    EXPECT_EQ(fields[2], "recv 192.0.2.7 8 " + Dump269("0002 0000 0002 01 07"));
    EXPECT_EQ(fields[3], "excp 192.0.2.7 9 000200000003018701");
}

TEST_F(FrameLogTest, WritesNothingWithoutFileName)
{
    Server.ServeRequest(Hex("0001 0000 0006 01 03 0000 0001"), Connection);
    EXPECT_EQ(Connection.Written.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(LogPath));
}

TEST_F(FrameLogTest, FailingLogLeavesTheRequestUnserved)
{
    bool raised = false;
    Server.SetOnWriteRegisters(
        [&](TConnection&, int32_t, int32_t, const TModRegisterData&, const TModBusRequestBuffer&) { raised = true; });
    Server.SetLogFile(::testing::TempDir() + "no-such-folder-" + std::to_string(getpid()) + "/frames.log");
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
    local.tm_isdst = -1;
    const auto time = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(12);
    EXPECT_EQ(FormatLogTime(DefaultLogTimeFormat, time), "2024-03-05 07:08:09.012");
    EXPECT_EQ(FormatLogTime("d/m/yy h:n:s.z [x]", time), "5/3/24 7:8:9.12 [x]");
}
