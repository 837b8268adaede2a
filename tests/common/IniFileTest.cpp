/*
 * Checks reading and writing of INI files: text encodings and line ends, conversion of numbers and
 * booleans, and edits that leave the rest of the file in place. A TIniFile reads its file when
 * constructed, the Write methods change the text in memory, and UpdateFile puts it on disk.
 * Section and key names match without regard to case, and a value that cannot be converted throws
 * instead of giving the default.
 */
#include "common/files/IniFile.h"
#include "common/base/Errors.h"
#include "support/IniFileFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::AllOf;
using ::testing::HasSubstr;

class IniFileTest : public TIniFileFixture { };

struct TEncodingCase {
    const char* Name;
    std::string Bytes;
};

class IniEncodingTest : public IniFileTest, public ::testing::WithParamInterface<TEncodingCase> { };

TEST_P(IniEncodingTest, FindsSectionsAndValues)
{
    const TIniFile ini = Load(GetParam().Bytes);
    EXPECT_TRUE(ini.SectionExists("Project"));
    EXPECT_EQ(ini.ReadInteger("Project", "TcpIpPort", 0), 1502);
    // The euro sign in UTF-8: whatever the file's encoding, values are handed out as UTF-8.
    EXPECT_EQ(ini.ReadString("ComPort", "Port", ""), "Pump\xE2\x82\xAC");
}

// Puts the byte order mark FF FE first and a zero byte after each character, which is right for
// ASCII input only.
static std::string Utf16Le(const std::string& Ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : Ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The euro sign is the single byte 80 in Windows-1252, which is not valid UTF-8 by itself, and the
// bytes AC 20 in little-endian UTF-16. The mark cases start directly with a section, because a
// mark left in the text would hide the first bracket and lose [Project].
INSTANTIATE_TEST_SUITE_P(Encodings, IniEncodingTest,
    ::testing::ValuesIn(std::vector<TEncodingCase> {
        { "CrLfUtf8", "[Project]\r\nTcpIpPort=1502\r\n[ComPort]\r\nPort=Pump\xE2\x82\xAC\r\n" },
        { "LfOnly", "[Project]\nTcpIpPort=1502\n[ComPort]\nPort=Pump\xE2\x82\xAC" },
        { "CrOnly", "[Project]\rTcpIpPort=1502\r[ComPort]\rPort=Pump\xE2\x82\xAC\r" },
        { "Utf8MarkBeforeTheFirstSection",
            "\xEF\xBB\xBF[Project]\r\nTcpIpPort=1502\r\n[ComPort]\r\nPort=Pump\xE2\x82\xAC" },
        { "Windows1252", "[Project]\r\nTcpIpPort=1502\r\n[ComPort]\r\nPort=Pump\x80\r\n" },
        { "Utf16MarkBeforeTheFirstSection",
            Utf16Le("[Project]\r\nTcpIpPort=1502\r\n[ComPort]\r\nPort=Pump") + std::string("\xAC\x20", 2) },
        { "BlanksAndLetterCase", "  [ project ]  \r\n tcpipport = 1502 \r\n[COMPORT]\r\nPORT=Pump\xE2\x82\xAC" },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

struct TIntegerCase {
    const char* Name;
    const char* Value;
    std::optional<int32_t> Expected; ///< nullopt: a conversion error
};

class IniIntegerTest : public IniFileTest, public ::testing::WithParamInterface<TIntegerCase> { };

TEST_P(IniIntegerTest, ReadsOrNamesKeyAndValue)
{
    // No case expects 77, the default used below, so a right answer must come from the file. That
    // matters for the empty value, which reads 0 and not the default.
    const TIniFile ini = Load(std::string("[Project]\r\nNumBits=") + GetParam().Value + "\r\n");
    if (GetParam().Expected) {
        EXPECT_EQ(ini.ReadInteger("Project", "NumBits", 77), *GetParam().Expected);
        return;
    }
    try {
        ini.ReadInteger("Project", "NumBits", 77);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_THAT(e.what(), AllOf(HasSubstr("NumBits"), HasSubstr(GetParam().Value)));
    }
}

// 2147483647 is the largest 32-bit signed value; one more must throw and not wrap round to a
// negative number.
INSTANTIATE_TEST_SUITE_P(Values, IniIntegerTest,
    ::testing::ValuesIn(std::vector<TIntegerCase> {
        { "EmptyReadsZero", "", 0 },
        { "Decimal", "1502", 1502 },
        { "Signed", "-7", -7 },
        { "DollarHex", "$1F", 31 },
        { "ZeroXHex", "0x10", 16 },
        { "Largest", "2147483647", 2147483647 },
        { "Exponent", "1e99", std::nullopt },
        { "HexBeyond32Bits", "$FFFFFFFFFF", std::nullopt },
        { "Word", "abc", std::nullopt },
        { "BeyondRange", "2147483648", std::nullopt },
    }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(IniFileTest, BooleansAndMissingKeys)
{
    // For keys A to D the default passed is the opposite of the expected answer, so it cannot be
    // mistaken for a value read. D is present but empty: it reads false, and ValueExists still
    // finds it.
    const TIniFile ini = Load("[Project]\r\nA=yes\r\nB=n\r\nC=5\r\nD=\r\nE=maybe\r\n");
    EXPECT_TRUE(ini.ReadBool("Project", "A", false));
    EXPECT_FALSE(ini.ReadBool("Project", "B", true));
    EXPECT_TRUE(ini.ReadBool("Project", "C", false));
    EXPECT_FALSE(ini.ReadBool("Project", "D", true));
    EXPECT_TRUE(ini.ReadBool("Project", "Missing", true));
    EXPECT_THROW(ini.ReadBool("Project", "E", false), EConvertError);
    EXPECT_EQ(ini.ReadInteger("Other", "A", 1000), 1000);
    EXPECT_EQ(ini.ReadString("Project", "Missing", "dflt"), "dflt");
    EXPECT_TRUE(ini.ValueExists("Project", "D"));
    EXPECT_FALSE(ini.ValueExists("Project", "Missing"));
}

TEST_F(IniFileTest, WritingKeepsEverythingElseInPlace)
{
    // The input has bare line feeds and no final line end; the saved file has CR LF throughout.
    TIniFile ini = Load(
        "; made by hand\n[Project]\nTcpIpPort = 502\nOld=1\n; Old=0 before\n\n[ComPort]\nPort=COM3\n[Extra]\nX=y");
    // The key is found in spite of its case and keeps the file's spelling, while the blanks around
    // the equals sign go.
    ini.WriteInteger("project", "tcpipport", 1502);
    // A new key goes after the last key of its section, here Old=1, and so before the comment that
    // follows.
    ini.WriteBool("Project", "ScriptEnabled", true);
    EXPECT_EQ(ini.ReadString("Project", "Old", ""), "1");
    ini.WriteString("ComPort", "BaudRate", "19200");
    // A new section goes to the end of the file, set off by an empty line.
    ini.WriteString("New", "Key", "v");
    ini.UpdateFile();

    EXPECT_EQ(FileBytes(File),
        "; made by hand\r\n"
        "[Project]\r\n"
        "TcpIpPort=1502\r\n"
        "Old=1\r\n"
        "ScriptEnabled=TRUE\r\n"
        "; Old=0 before\r\n"
        "\r\n"
        "[ComPort]\r\n"
        "Port=COM3\r\n"
        "BaudRate=19200\r\n"
        "[Extra]\r\n"
        "X=y\r\n"
        "\r\n"
        "[New]\r\n"
        "Key=v\r\n");
}

TEST_F(IniFileTest, AMissingFileIsEmptyAndMadeOnUpdate)
{
    TIniFile ini(Temp / "new.RSIM");
    // A missing file is no error on construction; only UpdateFile creates it.
    EXPECT_FALSE(ini.SectionExists("Project"));
    ini.WriteBool("Project", "GatewayEnabled", false);
    ini.UpdateFile();
    EXPECT_EQ(FileBytes(Temp / "new.RSIM"), "[Project]\r\nGatewayEnabled=FALSE\r\n");
}

TEST_F(IniFileTest, AFileThatCannotBeReadThrowsNamingIt)
{
    std::filesystem::create_directory(File);
    try {
        TIniFile ini(File);
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(File));
    }
}
