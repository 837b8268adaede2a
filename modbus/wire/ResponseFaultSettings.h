#pragma once
// How the emulated slave misbehaves on purpose, for testing a master against a device
// that answers late, not at all, with an exception or by hanging up. Everything is off
// by default, and then the server answers as a healthy device does. Settings alone: the
// project reads and writes them without linking the server that plays them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/// Exception code 6, "server device busy", one that a faulty device may answer.
constexpr uint8_t ExceptionServerBusy = 6;

/// The ways an answer goes wrong on the wire. BadCheck is the RTU paths' own: the gateway
/// sends the answer with a wrong CRC (LRC in ASCII); the others are the server's.
enum class TWireFault {
    WrongTransaction,
    WrongUnit,
    WrongFunction,
    JunkBefore,
    CutShort,
    SentTwice,
    InPieces,
    BadCheck
};
constexpr size_t WireFaultCount = 8;

/// A wire fault's project key in [Simulation] and its command-line option.
struct TWireFaultName {
    TWireFault Fault;
    const char* Key;
    const char* Option;
};
constexpr std::array<TWireFaultName, WireFaultCount> WireFaultNames { {
    { TWireFault::WrongTransaction, "WrongTransactionPercent", "--wrong-transaction" },
    { TWireFault::WrongUnit, "WrongUnitPercent", "--wrong-unit" },
    { TWireFault::WrongFunction, "WrongFunctionPercent", "--wrong-function" },
    { TWireFault::JunkBefore, "JunkBeforePercent", "--junk-before" },
    { TWireFault::CutShort, "CutShortPercent", "--cut-short" },
    { TWireFault::SentTwice, "SentTwicePercent", "--send-twice" },
    { TWireFault::InPieces, "InPiecesPercent", "--in-pieces" },
    { TWireFault::BadCheck, "BadCrcPercent", "--bad-crc" },
} };
/// The pause between the pieces of an answer sent in pieces, unless set otherwise.
constexpr uint32_t DefaultPiecePauseMs = 50;

struct TResponseFaults {
    uint32_t DelayMs = 0; ///< fixed wait before each answer
    uint32_t JitterMs = 0; ///< plus a uniformly random 0 .. JitterMs
    double NoAnswerPercent = 0; ///< chance (0 .. 100) that a request is dropped unanswered
    uint8_t ExceptionCode = 0; ///< 0 off; 1 .. 4 or 6 answered instead of serving the request
    std::vector<uint8_t> ExceptionFunctions {}; ///< function codes given the exception; empty: every served one
    uint16_t ExceptionFirstAddress = 0; ///< a request must address an item of this range
    uint16_t ExceptionLastAddress = 65535; ///< to be given the exception
    uint32_t CloseEveryNth = 0; ///< 0 off; else the connection is closed after its n-th request
    /// Chance (0 .. 100) of each wire fault, by TWireFault. One draw per answer picks at
    /// most one of them, so their sum beyond 100 is cut from the last ones.
    std::array<double, WireFaultCount> WirePercent {};
    uint32_t PiecePauseMs = DefaultPiecePauseMs; ///< between the pieces of an answer sent in pieces

    double Percent(TWireFault Fault) const { return WirePercent[static_cast<size_t>(Fault)]; }
    double& Percent(TWireFault Fault) { return WirePercent[static_cast<size_t>(Fault)]; }

    bool operator==(const TResponseFaults&) const = default;
};

/// Whether Code may be answered as a fault: 0 (none), 1 to 4 or 6.
bool IsFaultExceptionCode(int Code);

/// Whether any wire fault is set.
bool AnyWireFault(const TResponseFaults& Faults);

/// Whether any fault (not counting the delay) is set.
bool AnyFault(const TResponseFaults& Faults);
