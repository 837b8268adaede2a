#pragma once
// How the emulated slave misbehaves on purpose, for testing a master against a device
// that answers late, not at all, with an exception or by hanging up. Everything is off
// by default, and then the server answers as a healthy device does.
#include <cstdint>
#include <vector>

struct TResponseFaults {
    uint32_t DelayMs = 0; ///< fixed wait before each answer
    uint32_t JitterMs = 0; ///< plus a uniformly random 0 .. JitterMs
    double NoAnswerPercent = 0; ///< chance (0 .. 100) that a request gets no answer
    uint8_t ExceptionCode = 0; ///< 0 off; 1 .. 4 or 6 answered instead of the data
    std::vector<uint8_t> ExceptionFunctions; ///< function codes given the exception; empty: all
    int32_t ExceptionFirstRegister = -1; ///< with ExceptionLastRegister a range the request
    int32_t ExceptionLastRegister = -1; ///< must touch to get the exception; -1: any address
    uint32_t CloseEveryNth = 0; ///< 0 off; else close the connection after every n-th request

    bool operator==(const TResponseFaults&) const = default;
};
