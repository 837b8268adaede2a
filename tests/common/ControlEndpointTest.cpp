/*
 * Checks the three helpers behind the control endpoint: parsing an address and port, telling
 * loopback hosts from others, and reading a token file. The token tests change the file's mode and
 * content in turn, so each refusal has one cause.
 */
#include "common/control/ControlEndpoint.h"
#include "common/base/Errors.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

TEST(ControlEndpointTest, ReadsAnOptionalAddressBeforeThePort)
{
    struct TCase {
        const char* Text;
        const char* Host;
        uint16_t Port;
    };
    for (const TCase& c :
        { TCase { "0", "127.0.0.1", 0 }, TCase { "8502", "127.0.0.1", 8502 }, TCase { "0.0.0.0:80", "0.0.0.0", 80 },
            TCase { "[::1]:65535", "::1", 65535 }, TCase { "localhost:1", "localhost", 1 } }) {
        const TControlEndpoint endpoint = ParseControlEndpoint(c.Text);
        EXPECT_EQ(endpoint.Host, c.Host) << c.Text;
        EXPECT_EQ(endpoint.Port, c.Port) << c.Text;
    }
    for (const char* bad : { "", "x", "65536", "-1", ":80", "::1:80", "host:", "1.2.3.4:80x" })
        EXPECT_THROW(ParseControlEndpoint(bad), EConvertError) << bad;
}

TEST(ControlEndpointTest, TellsLoopbackFromEveryOtherAddress)
{
    for (const char* host : { "127.0.0.1", "127.9.8.7", "::1", "localhost" })
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    for (const char* host : { "0.0.0.0", "::", "10.0.0.1", "128.0.0.1", "::ffff:127.0.0.1", "example.org" })
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
}

TEST(ControlEndpointTest, TakesATokenOnlyFromAFileOfItsOwnersAlone)
{
    TTempFolder folder;
    const std::string file = folder / "token";
    // The unnamed stream closes at the end of the statement, so the text is in the file before it
    // is read.
    std::ofstream(file) << "  abc123\n";
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(ReadControlToken(file), "abc123");
    ::chmod(file.c_str(), 0400);
    EXPECT_EQ(ReadControlToken(file), "abc123");
    // Each mode adds a single read or write bit for the group or for others to 0600, and one such
    // bit is enough for a refusal.
    for (const mode_t mode : { 0640, 0604, 0620, 0602 }) {
        ::chmod(file.c_str(), mode);
        EXPECT_THROW(ReadControlToken(file), EFileError) << std::oct << mode;
    }
    ::chmod(file.c_str(), 0600);
    std::ofstream(file) << "\n \t\n";
    EXPECT_THROW(ReadControlToken(file), EFileError);
    EXPECT_THROW(ReadControlToken(folder / "missing"), EFileError);
}
}
