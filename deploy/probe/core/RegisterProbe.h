#pragma once
// Asking an emulator whether it serves: one holding register read over Modbus TCP, on a
// connection of its own, every step bounded by one time limit. A container orchestrator
// runs this as its readiness check, so a port that accepts connections but answers no
// request (an emulator still loading, or stuck) does not count as serving.
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

/// An answer that is not the value asked for; what() says what came instead.
class EProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where and what to ask.
struct TProbeTarget {
    std::string Host = "127.0.0.1";
    uint16_t Port = 502;
    uint8_t Unit = 1;
    uint16_t Register = 0; ///< holding register number, from 0
    std::chrono::milliseconds Timeout { 1000 }; ///< for connecting, and again for the answer
};

/// Size of a read request: MBAP header, function code, address and quantity.
constexpr size_t ProbeRequestSize = 12;

/// The request "read holding register Register of Unit", with TransactionID.
std::array<uint8_t, ProbeRequestSize> ReadRegisterRequest(uint16_t TransactionID, uint8_t Unit, uint16_t Register);

/// The register value in Answer (one whole frame), which must answer the request made
/// with TransactionID and Unit. Throws EProbeError for an exception reply or any answer
/// that does not fit the request.
uint16_t RegisterFromAnswer(std::span<const uint8_t> Answer, uint16_t TransactionID, uint8_t Unit);

/// Connects to Target, reads its register and returns the value. Throws ESocketError
/// when the emulator cannot be reached or does not answer in time, EProbeError for an
/// answer that is not the value.
uint16_t ProbeRegister(const TProbeTarget& Target);
