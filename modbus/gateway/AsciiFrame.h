#pragma once
// Frames of the Modbus ASCII serial line: ':' starts a frame, each byte of the slave
// address, the PDU and the LRC follows as two hex digits, CR LF ends it. Characters that
// are not in a frame are noise and are dropped; a ':' inside a frame starts the frame
// afresh, as the line's receivers do. Between two characters of a frame the line may stay
// quiet for at most AsciiCharacterLimit; after that the frame begun is dropped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TSerialPort;

/// The longest frame, 513 characters: ':', 2 digits for each of up to 255 bytes (slave
/// address, a PDU of at most 253 bytes, LRC), CR LF.
constexpr size_t MaxAsciiFrameLength = 1 + 2 * 255 + 2;
/// The quiet time within a frame after which it is given up, the line's default of one second.
constexpr std::chrono::milliseconds AsciiCharacterLimit { 1000 };

/// The longitudinal redundancy check: the two's complement of the bytes' sum.
uint8_t ModbusLRC(std::span<const uint8_t> Bytes);

/// Writes Frame (slave address and PDU, no check) as its ASCII text to the start of Text
/// (at least 2 * Frame.size() + 5 bytes) and returns its length. With BadCheck the LRC is
/// wrong on purpose.
size_t EncodeAscii(std::span<const uint8_t> Frame, std::span<uint8_t> Text, bool BadCheck = false);

/// Cuts a stream of characters into ASCII frames and checks them.
class TAsciiFramer {
public:
    /// Takes characters; every frame they end that is hex pairs, at least slave address,
    /// function code and LRC long and whose LRC is right is kept for Next.
    void Feed(std::span<const uint8_t> Characters);
    /// Takes the oldest frame kept into Frame (slave address and PDU, its LRC taken off);
    /// false when none is kept.
    bool Next(std::vector<uint8_t>& Frame);
    /// Whether the characters fed end inside a begun frame.
    bool InFrame() const { return Receiving; }
    /// Drops the frame begun (its character limit has passed).
    void DropBegun();
    /// Frames ended but not kept: not hex pairs, too short or a wrong LRC.
    uint64_t Rejected() const { return RejectedFrames; }

private:
    void EndFrame();

    std::vector<uint8_t> Text; ///< the characters of the begun frame after ':'
    bool Receiving = false;
    bool SawCr = false;
    std::vector<std::vector<uint8_t>> Frames;
    size_t NextFrame = 0;
    uint64_t RejectedFrames = 0;
};

/// Waits up to FirstByteWait for characters, then reads until a frame has ended, each
/// character within AsciiCharacterLimit of the one before. Writes the frame (slave address
/// and PDU, LRC taken off) to Frame and returns its length; 0 when no good frame came.
/// Throws ESerialError as TSerialPort::Read.
size_t ReadAsciiFrame(TSerialPort& Port, std::span<uint8_t> Frame, std::chrono::microseconds FirstByteWait);
