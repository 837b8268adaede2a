#pragma once
// Helpers of the Modbus tests: frames written as hex text, and a connection that keeps
// what the server does with it.
#include "common/net/TcpConnection.h"

#include <cctype>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Bytes of a hex text; spaces separate fields for the reader and are skipped.
inline std::vector<uint8_t> Hex(std::string_view Text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (const char c : Text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != ' ')
            throw std::invalid_argument("not hex: " + std::string(Text));
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd hex digits: " + std::string(Text));
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

/// Upper-case hex text of Bytes, no separators.
inline std::string HexText(std::span<const uint8_t> Bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t b : Bytes) {
        text += Digits[b >> 4];
        text += Digits[b & 15];
    }
    return text;
}

/// A connection without a socket: keeps every write and counts closes.
class TFakeConnection : public TConnection {
public:
    std::string PeerIP() const override { return "192.0.2.7"; }
    void Write(std::span<const uint8_t> Bytes) override
    {
        if (Steps)
            Steps->push_back("reply");
        Written.emplace_back(Bytes.begin(), Bytes.end());
    }
    void Close() override { ++Closes; }
    /// Waits no time: the wait asked for is noted instead.
    bool WaitClosed(std::chrono::milliseconds Timeout) override
    {
        Waits.push_back(Timeout);
        return Closes > 0;
    }
    std::optional<TTcpEndpoints> Endpoints() const override { return Ends; }

    std::vector<std::vector<uint8_t>> Written;
    int Closes = 0;
    std::vector<std::chrono::milliseconds> Waits;
    std::optional<TTcpEndpoints> Ends;
    /// When set, every write is noted here too ("reply"), in order with what else is noted.
    std::vector<std::string>* Steps = nullptr;
};
