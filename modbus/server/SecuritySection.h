#pragma once
// The Modbus/TCP Security settings in a project file's section "Security", and the
// headless options that replace them. Both programs' projects hold the section; a project
// without it has no secured listener, and one whose settings are all off is saved without
// it unless the file already has it, so such a file stays as it was.
//
// Keys: Enabled, Port (802), CertificateFile, KeyFile, CaFile, then Role1, Role2 ... each
// "NAME=RULES" (see TRoleTable), read up to the first missing number.
#include "common/base/CommandLineParser.h"
#include "common/files/IniFile.h"
#include "common/net/TlsSettings.h"

#include <optional>
#include <string>
#include <vector>

constexpr const char* SecuritySection = "Security";

/// Reads the section; throws EConvertError naming the key and the file for a bad value.
TTlsSettings ReadSecuritySection(const TIniFile& Ini);
/// Writes the section, unless Settings are the defaults and the file has no such section.
void WriteSecuritySection(TIniFile& Ini, const TTlsSettings& Settings);

/// The --tls-* options; each one given replaces the project's.
struct TTlsOptions {
    std::optional<int32_t> Port; ///< --tls-port P
    std::optional<std::string> Certificate; ///< --tls-cert FILE: the listener on, with this certificate
    std::optional<std::string> Key; ///< --tls-key FILE
    std::optional<std::string> Ca; ///< --tls-ca FILE
    std::vector<std::string> Roles; ///< --tls-role NAME=RULES, again for each role
};

/// Declares the options into Options.
void DeclareTlsOptions(TCommandLineParser& Parser, TTlsOptions& Options);
/// Puts the options given into Settings.
void ApplyTlsOptions(const TTlsOptions& Options, TTlsSettings& Settings);
/// The options' lines of a usage text.
const char* TlsOptionsUsage();
