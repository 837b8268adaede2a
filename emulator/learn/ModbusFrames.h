#pragma once
// The Modbus frames of one direction of a TCP stream: Modbus/TCP (MBAP header) or RTU
// frames sent over TCP as they are. The stream is put in step on the first place where a
// plausible frame stands (a header whose length fits the function and, for RTU, a right
// CRC): at its start, or inside a frame when the capture begins there, or after bytes
// that were lost or damaged. What lies between is counted as one damaged frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

/// How a connection carries its frames; both directions share it once one of them knows.
enum class TFraming { Unknown, Mbap, Rtu };

struct TModbusFrame {
    uint16_t Transaction = 0; ///< 0 for RTU
    uint8_t Unit = 0;
    std::span<const uint8_t> Pdu; ///< function code and data
};

/// The PDU length a frame of function Pdu[0] has, from the first Available bytes of its PDU:
/// the length, 0 when more bytes are needed to tell, -1 for a function whose length this
/// reader does not know. Requests and answers differ.
int ExpectedPduLength(const uint8_t* Pdu, size_t Available, bool Request);

/// Modbus RTU's CRC-16 of Data.
uint16_t ModbusCrc(const uint8_t* Data, size_t Length);

class TModbusFrameSplitter {
public:
    using TFrames = std::function<void(const TModbusFrame&)>;

    /// Request: the stream runs from the master to the device. Framing is the connection's.
    TModbusFrameSplitter(bool Request, TFraming& Framing);

    /// More of the stream.
    void Add(const uint8_t* Data, size_t Length, const TFrames& OnFrame);
    /// Bytes were lost before what comes next: find the frames anew.
    void Hole();

    /// Frames skipped as damaged, and runs of bytes passed over to get back in step.
    uint64_t DamagedFrames() const { return Damaged; }

private:
    // What stands at Data: a frame of Length bytes, a need for more bytes, or none.
    struct TMatch {
        enum { Frame, More, None } Kind = None;
        size_t Length = 0;
    };
    TMatch MatchMbap(const uint8_t* Data, size_t Available) const;
    TMatch MatchRtu(const uint8_t* Data, size_t Available) const;
    // Takes the frames from Data; returns how many bytes it used.
    size_t Split(const uint8_t* Data, size_t Length, const TFrames& OnFrame);

    const bool Request;
    TFraming& Framing;
    bool InStep = false;
    bool Skipping = false;
    std::vector<uint8_t> Buffer;
    uint64_t Damaged = 0;
};
