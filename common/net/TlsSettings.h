#pragma once
// The settings of a Modbus/TCP Security listener as a project stores them. The keys and
// certificates stay in files of their own; the project names them only.
#include <cstdint>
#include <string>
#include <vector>

/// The well-known port of Modbus/TCP Security.
constexpr int32_t DefaultTlsPort = 802;

/// The files a TLS listener reads: its own certificate and private key, and the CA that
/// signs the certificates of the masters it lets in.
struct TTlsFiles {
    std::string Certificate;
    std::string Key;
    std::string Ca;
    bool operator==(const TTlsFiles&) const = default;
};

struct TTlsSettings {
    bool Enabled = false;
    int32_t Port = DefaultTlsPort;
    TTlsFiles Files;
    /// "NAME=RULES" lines, one per role (see TRoleTable).
    std::vector<std::string> Roles;
    bool operator==(const TTlsSettings&) const = default;
};
