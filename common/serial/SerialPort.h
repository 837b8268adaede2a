#pragma once
// A serial port on a terminal device, with its settings and its own event thread.
//
// The port holds its settings (there is no other copy of them); they reach the device
// together when the port opens, and again when ApplySettings is called on the open port.
// Opening never blocks: the device is opened non-blocking and must be a terminal
// (pseudo-terminals included). While open, one event thread of the port waits for input
// and raises OnRxChar with the number of bytes waiting; the handler reads them with Read
// on that same thread. The event thread ends when the port closes, and by itself when the device
// goes away (hang-up, an unplugged adapter): the port is then Lost and stays quiet until
// it is closed.
#include "common/base/FileDescriptor.h"
#include "common/serial/ComSettings.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

struct termios;

/// A serial port that cannot be opened, set up, read or written; what() says why.
class ESerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSerialPort {
public:
    /// Lowest and highest line speeds handed to a driver; others fail before reaching it.
    static constexpr int32_t MinBaudRate = 50;
    static constexpr int32_t MaxBaudRate = 12'000'000;

    TSerialPort();
    /// Closes the port.
    ~TSerialPort();
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    /// The settings; change them while the port is closed, or call ApplySettings after.
    TComSettings& Settings() { return ComSettings; }
    const TComSettings& Settings() const { return ComSettings; }

    /// Received-bytes notification with the count waiting (at least 1), raised on the
    /// event thread; set it while the port is closed. Without it there is no event thread.
    std::function<void(int32_t Count)> OnRxChar;

    /// Opens the device named by Settings().Port with the current settings and starts the
    /// event thread; does nothing when already open. Throws ESerialError.
    void Open();
    /// Stops the event thread (a handler in progress finishes first), restores the device's
    /// previous settings and closes it; does nothing when closed. Never throws.
    void Close();
    /// True from a successful Open until Close.
    bool Connected() const { return static_cast<bool>(Handle); }
    /// True once the event thread has ended by itself: the device went away while open.
    bool Lost() const { return DeviceLost.load(std::memory_order_acquire); }

    /// Applies the current settings to the open port, all together; nothing when closed.
    /// Throws ESerialError when the device refuses them.
    void ApplySettings();

    /// Waits up to Wait for input, then reads what is buffered (at most Buffer.size()).
    /// Returns 0 when nothing came or the port is closing. Throws ESerialError when the
    /// device fails.
    size_t Read(std::span<uint8_t> Buffer, std::chrono::microseconds Wait);
    /// Writes all of Bytes within 100 ms per byte plus 1000 ms. Throws ESerialError.
    void Write(std::span<const uint8_t> Bytes);

private:
    void Configure();
    /// Restores and closes the device and the wake-up handle.
    void Release();
    void EventLoop();
    /// Waits for Events on the device, or for Close; the device's revents, 0 on timeout or Close.
    short WaitFor(short Events, std::optional<std::chrono::microseconds> Timeout);
    [[noreturn]] void Fail(const char* Operation, int Error);

    TComSettings ComSettings;
    TFileDescriptor Handle;
    TFileDescriptor WakeHandle; ///< eventfd that Close signals to stop the event thread
    std::unique_ptr<termios> SavedSettings; ///< the device's settings before Open
    std::atomic<bool> Stopping { false };
    std::atomic<bool> DeviceLost { false };
    std::thread EventThread;
};
