// The connection cap's keys in a project file: defaults when absent, written only when
// used or already there, bad values named.
#include "common/net/ConnectionCapKeys.h"
#include "common/base/Errors.h"
#include "support/IniFileFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

constexpr const char* Section = "Project";
// The cases compare the whole file text against this start, so a key written without need or in
// the wrong place shows up.
const std::string Head = "[Project]\r\nTcpIpPort=502\r\n";

class ConnectionCapKeysTest : public TIniFileFixture { };

// Reading and writing back must not add keys to a file that never used the cap.
TEST_F(ConnectionCapKeysTest, AFileWithoutTheKeysReadsTheDefaultsAndIsWrittenAsItWas)
{
    TIniFile ini = Load(Head);
    const TConnectionCap cap = ReadConnectionCap(ini, Section);
    EXPECT_EQ(cap, TConnectionCap {});
    WriteConnectionCap(ini, Section, cap);
    EXPECT_EQ(ini.Text(), Head);
}

TEST_F(ConnectionCapKeysTest, KeysInUseOrAlreadyThereAreWrittenAndReadBack)
{
    // A key is written when its value differs from the default, 0 and CloseIdlest, or when the
    // file already has it. In the third case the cap is all defaults, yet WhenFull=refuse must be
    // overwritten, or the old choice would be read back; MaxConnections was absent and stays so.
    const struct {
        TConnectionCap Cap;
        std::string Before;
        std::string After;
    } cases[] = {
        { { 4, TWhenFull::Refuse }, Head, Head + "MaxConnections=4\r\nWhenFull=Refuse\r\n" },
        { { 0, TWhenFull::Refuse }, Head, Head + "WhenFull=Refuse\r\n" },
        { {}, Head + "WhenFull=refuse\r\n", Head + "WhenFull=CloseIdlest\r\n" },
        { { 7, TWhenFull::CloseIdlest }, Head, Head + "MaxConnections=7\r\n" },
    };
    for (const auto& c : cases) {
        TIniFile ini = Load(c.Before);
        WriteConnectionCap(ini, Section, c.Cap);
        EXPECT_EQ(ini.Text(), c.After);
        EXPECT_EQ(ReadConnectionCap(ini, Section), c.Cap) << c.After;
    }
}

TEST_F(ConnectionCapKeysTest, AValueThatCannotBeReadNamesTheKeyAndTheFile)
{
    for (const char* line : { "WhenFull=Sometimes", "MaxConnections=-1", "MaxConnections=many" }) {
        const TIniFile ini = Load(Head + line + "\r\n");
        try {
            ReadConnectionCap(ini, Section);
            ADD_FAILURE() << line << " was read";
        } catch (const EConvertError& e) {
            // The text up to the equals sign is the key, so "MaxConnections=-1" must give an error
            // that holds "MaxConnections" and the file name.
            EXPECT_THAT(e.what(),
                AllOf(HasSubstr(std::string(line).substr(0, std::string(line).find('='))), HasSubstr("plant.RSIM")));
        }
    }
}

} // namespace
