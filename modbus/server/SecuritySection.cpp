/*
 * Moves the TLS settings between a project file, the command line and TTlsSettings. Options are
 * first collected as optional values while the parser runs and are laid over the settings
 * afterwards, so an option not given leaves the project's value alone. Role texts are checked on
 * both ways in, by adding them to a throwaway role table, but are stored as the text they came in.
 */
#include "modbus/server/SecuritySection.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "modbus/wire/RoleTable.h"

namespace {

std::string RoleKey(size_t Number)
{
    return "Role" + std::to_string(Number);
}

// Whether Text is a role that the table can hold; the error names where it stands.
void CheckRole(const std::string& Text, const std::string& Where)
{
    try {
        TRoleTable().Add(Text);
    } catch (const EConvertError& Error) {
        throw EConvertError(Where + ": " + Error.what());
    }
}

int32_t PortNumber(const std::string& Text)
{
    // Port 0 is accepted here, as it is in the project file.
    const auto port = TryStrToInt(Text);
    if (!port || *port < 0 || *port > 65535)
        throw ECommandLineError(Format(Tr("option --tls-port: '%s' is not a port number (0 to 65535)"), Text.c_str()));
    return *port;
}

} // namespace

TTlsSettings ReadSecuritySection(const TIniFile& Ini)
{
    TTlsSettings settings;
    settings.Enabled = Ini.ReadBool(SecuritySection, "Enabled", false);
    settings.Port = Ini.ReadInteger(SecuritySection, "Port", DefaultTlsPort);
    if (settings.Port < 0 || settings.Port > 65535)
        throw EConvertError(Format(Tr("\"%d\" is not a valid value for key %s in section [%s] of \"%s\""),
            settings.Port, "Port", SecuritySection, Ini.FileName().c_str()));
    settings.Files.Certificate = Ini.ReadString(SecuritySection, "CertificateFile", "");
    settings.Files.Key = Ini.ReadString(SecuritySection, "KeyFile", "");
    settings.Files.Ca = Ini.ReadString(SecuritySection, "CaFile", "");
    // The first missing number ends the list: with Role1 and Role3 but no Role2, Role3 is not
    // read.
    for (size_t number = 1; Ini.ValueExists(SecuritySection, RoleKey(number)); ++number) {
        const std::string role = Ini.ReadString(SecuritySection, RoleKey(number), "");
        // An empty value holds its number without ending the list, so the roles after it are still
        // found.
        if (role.empty())
            continue; // a role taken away from a file that had more
        CheckRole(role,
            Format(Tr("key %s in section [%s] of \"%s\""), RoleKey(number).c_str(), SecuritySection,
                Ini.FileName().c_str()));
        // The list closes up over empty entries, so a role may get a lower number at the next
        // save.
        settings.Roles.push_back(role);
    }
    return settings;
}

void WriteSecuritySection(TIniFile& Ini, const TTlsSettings& Settings)
{
    // Both conditions count: default settings are still written to a file that has the section, or
    // its old values would stay in force.
    if (Settings == TTlsSettings {} && !Ini.SectionExists(SecuritySection))
        return;
    Ini.WriteBool(SecuritySection, "Enabled", Settings.Enabled);
    Ini.WriteInteger(SecuritySection, "Port", Settings.Port);
    Ini.WriteString(SecuritySection, "CertificateFile", Settings.Files.Certificate);
    Ini.WriteString(SecuritySection, "KeyFile", Settings.Files.Key);
    Ini.WriteString(SecuritySection, "CaFile", Settings.Files.Ca);
    size_t number = 1;
    for (; number <= Settings.Roles.size(); ++number)
        Ini.WriteString(SecuritySection, RoleKey(number), Settings.Roles[number - 1]);
    // Blanks the roles left over from a longer list. Saving one role over three writes Role1 and
    // empties Role2 and Role3, which reading then skips; without this they would come back.
    for (; Ini.ValueExists(SecuritySection, RoleKey(number)); ++number)
        Ini.WriteString(SecuritySection, RoleKey(number), "");
}

// The handlers hold references to Options and its members, so Options must live as long as the
// parser may call them.
void DeclareTlsOptions(TCommandLineParser& Parser, TTlsOptions& Options)
{
    Parser.Value("--tls-port", [&](const std::string& Value) { Options.Port = PortNumber(Value); });
    const auto file = [&Parser](const char* Name, std::optional<std::string>& Target) {
        // Target is a reference to a member of Options, not to a local, so the handler can use it
        // after this function returns.
        Parser.Value(Name, [Name, &Target](const std::string& Value) {
            if (Value.empty())
                throw ECommandLineError(Format(Tr("option %s: a file name is needed"), Name));
            Target = Value;
        });
    };
    file("--tls-cert", Options.Certificate);
    file("--tls-key", Options.Key);
    file("--tls-ca", Options.Ca);
    Parser.Value("--tls-role", [&](const std::string& Value) {
        try {
            TRoleTable().Add(Value);
        } catch (const EConvertError& Error) {
            throw ECommandLineError(Format(Tr("option --tls-role: %s"), Error.what()));
        }
        // Repeated options add up in the order given, unlike the other options, where a later
        // value replaces an earlier one.
        Options.Roles.push_back(Value);
    });
}

void ApplyTlsOptions(const TTlsOptions& Options, TTlsSettings& Settings)
{
    Settings.Port = Options.Port.value_or(Settings.Port);
    // A certificate alone turns the listener on. A key, CA, port or role given without one leaves
    // Enabled as the project has it.
    if (Options.Certificate) {
        Settings.Enabled = true;
        Settings.Files.Certificate = *Options.Certificate;
    }
    Settings.Files.Key = Options.Key.value_or(Settings.Files.Key);
    Settings.Files.Ca = Options.Ca.value_or(Settings.Files.Ca);
    // Roles are replaced as a whole, not merged: one --tls-role drops every role of the project.
    if (!Options.Roles.empty())
        Settings.Roles = Options.Roles;
}

const char* TlsOptionsUsage()
{
    // The port in this text is written out by hand and has to be kept in step with DefaultTlsPort.
    return Tr("Modbus/TCP Security (each replaces the project's; see the manual):\n"
              "  --tls-cert FILE             serve TLS as well, with this certificate (PEM)\n"
              "  --tls-key FILE              its private key (PEM; readable by its owner alone)\n"
              "  --tls-ca FILE               the CA that signs the masters' certificates\n"
              "  --tls-port P                the TLS port (802)\n"
              "  --tls-role NAME=RULES       what role NAME may do, e.g. \"1-4@0-999;6@100-199\";\n"
              "                              again for each role\n");
}
