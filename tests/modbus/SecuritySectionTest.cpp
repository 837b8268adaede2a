// The section "Security" of both programs' projects and the --tls-* options: a file
// without it stays as it was, values and roles read back, bad ones are named.
#include "modbus/server/SecuritySection.h"

#include "common/base/Errors.h"
#include "support/IniFileFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

// A project without the section, with the line ends the tests compare exactly.
const std::string Head = "[Project]\r\nTcpIpPort=502\r\n";

class SecuritySectionTest : public TIniFileFixture { };

TEST_F(SecuritySectionTest, AFileWithoutTheSectionReadsTheDefaultsAndIsWrittenAsItWas)
{
    TIniFile ini = Load(Head);
    const TTlsSettings settings = ReadSecuritySection(ini);
    EXPECT_EQ(settings, TTlsSettings {});
    EXPECT_EQ(settings.Port, 802);
    WriteSecuritySection(ini, settings);
    // Writing the defaults adds no section, so a project that does not use TLS keeps its text
    // unchanged.
    EXPECT_EQ(ini.Text(), Head);
}

TEST_F(SecuritySectionTest, SettingsAndRolesAreWrittenAndReadBackAndARoleTakenAwayIsEmptied)
{
    TIniFile ini = Load(Head);
    TTlsSettings settings { true, 8802, { "/etc/s.crt", "/etc/s.key", "/etc/ca.crt" }, { "a=1-4", "b=3@0-9" } };
    WriteSecuritySection(ini, settings);
    // Roles are numbered from 1 in list order. A role's text has an equals sign of its own, so a
    // line divides at its first one: Role1 holds a=1-4.
    EXPECT_EQ(ini.Text(),
        Head
            + "\r\n[Security]\r\nEnabled=TRUE\r\nPort=8802\r\nCertificateFile=/etc/s.crt\r\nKeyFile=/etc/s.key\r\n"
              "CaFile=/etc/ca.crt\r\nRole1=a=1-4\r\nRole2=b=3@0-9\r\n");
    EXPECT_EQ(ReadSecuritySection(ini), settings);

    // Off again, the section stays, and the second role goes.
    settings = { false, 802, {}, { "a=1-4" } };
    // One role fewer than the file holds. Role2 is emptied rather than left, or the role taken
    // away would come back on the next read; the empty entry reads as no role.
    WriteSecuritySection(ini, settings);
    EXPECT_THAT(ini.Text(), HasSubstr("Role1=a=1-4\r\nRole2=\r\n"));
    EXPECT_EQ(ReadSecuritySection(ini), settings);
}

TEST_F(SecuritySectionTest, ABadValueIsNamedWithItsKeyAndFile)
{
    // In the last text Role1 is valid and only Role2 has a range that runs backwards, so the
    // message must name the second key.
    for (const char* bad : { "Port=70000", "Port=x", "Enabled=maybe", "Role1=a=1-4\r\nRole2=b=9@5-1" }) {
        const TIniFile ini = Load(Head + "[Security]\r\n" + bad + "\r\n");
        try {
            ReadSecuritySection(ini);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& error) {
            const std::string key = std::string(bad).find("Role2") != std::string::npos ? "Role2" : "";
            EXPECT_THAT(error.what(), AllOf(HasSubstr(File), HasSubstr(key))) << bad;
        }
    }
}

TEST(TlsOptionsTest, GivenOptionsReplaceTheProjectsAndACertificateTurnsTheListenerOn)
{
    TTlsOptions options;
    TCommandLineParser parser;
    DeclareTlsOptions(parser, options);
    parser.Parse({ "--tls-cert", "s.crt", "--tls-port", "1802", "--tls-role", "a=3", "--tls-role", "b=4" });
    TTlsSettings settings { false, 802, { "old.crt", "old.key", "old-ca.crt" }, { "old=1" } };
    ApplyTlsOptions(options, settings);
    // Only what was given changes: the key and CA files stay, the certificate also sets Enabled,
    // and the given roles replace the old list as a whole.
    EXPECT_EQ(settings, (TTlsSettings { true, 1802, { "s.crt", "old.key", "old-ca.crt" }, { "a=3", "b=4" } }));

    // Bad values are refused while parsing, before ApplyTlsOptions could touch any settings.
    for (const std::vector<std::string>& bad :
        { std::vector<std::string> { "--tls-port", "65536" }, { "--tls-role", "a=1@2-1" }, { "--tls-key", "" } }) {
        TTlsOptions ignored;
        TCommandLineParser strict;
        DeclareTlsOptions(strict, ignored);
        EXPECT_THROW(strict.Parse(bad), ECommandLineError) << bad[0];
    }
}

} // namespace
