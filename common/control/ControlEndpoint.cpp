/*
 * Reads the two settings of a control API, its address and its token, and tells whether an address
 * stays on this machine. Bad address text throws EConvertError, while a token file that cannot be
 * used throws EFileError with a translated message.
 */
#include "common/control/ControlEndpoint.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <arpa/inet.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

TControlEndpoint ParseControlEndpoint(const std::string& Text)
{
    TControlEndpoint endpoint;
    std::string port = Text;
    // The last colon separates the port, so "[::1]:8080" gives host "::1" and port "8080". Text
    // without a colon is all port and keeps the default host.
    if (const size_t colon = Text.rfind(':'); colon != std::string::npos) {
        std::string host = Text.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        // An IPv6 address needs its brackets: in "::1" the last group would otherwise be read as
        // the port.
        if (host.empty() || (host.find(':') != std::string::npos && Text.front() != '['))
            throw EConvertError(Text);
        endpoint.Host = host;
        port = Text.substr(colon + 1);
    }
    const auto number = TryDecimal(port, 65535);
    if (!number)
        throw EConvertError(Text);
    endpoint.Port = static_cast<uint16_t>(*number);
    return endpoint;
}

bool IsLoopbackHost(const std::string& Host)
{
    in_addr v4 {};
    if (inet_pton(AF_INET, Host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, Host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return Host == "localhost";
}

std::string ReadControlToken(const std::string& File)
{
    struct stat info { };
    std::ifstream in(File);
    if (!in || ::stat(File.c_str(), &info) != 0)
        throw EFileError(Format(Tr("cannot read the control token file '%s'"), File.c_str()));
    // One group or other bit is enough to refuse: mode 0640 fails, 0600 and 0400 pass.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw EFileError(Format(
            Tr("the control token file '%s' must give its group and others no rights (chmod 600)"), File.c_str()));
    std::stringstream text;
    text << in.rdbuf();
    std::string token = text.str();
    const size_t first = token.find_first_not_of(" \t\r\n");
    const size_t last = token.find_last_not_of(" \t\r\n");
    // When a first non-blank character exists, so does a last one, so this check covers both
    // positions.
    if (first == std::string::npos)
        throw EFileError(Format(Tr("the control token file '%s' holds no token"), File.c_str()));
    return token.substr(first, last - first + 1);
}
