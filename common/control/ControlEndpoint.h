#pragma once
// Where a program's control API listens, and the token that guards it.
#include <cstdint>
#include <string>

struct TControlEndpoint {
    std::string Host = "127.0.0.1";
    uint16_t Port = 0; ///< 0: the system picks one
};

/// "[ADDR:]PORT" ("[::1]:PORT" for an IPv6 address); throws EConvertError for any other text.
TControlEndpoint ParseControlEndpoint(const std::string& Text);

/// Whether Host names this machine only: 127.0.0.0/8, ::1 or "localhost".
bool IsLoopbackHost(const std::string& Host);

/// The bearer token held in File, without the white space around it. Throws EFileError
/// when File cannot be read, holds no token, or lets its group or others read or write it
/// (a token others can read guards nothing).
std::string ReadControlToken(const std::string& File);
