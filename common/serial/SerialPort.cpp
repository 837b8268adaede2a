#include "common/serial/SerialPort.h"

#include "common/base/Translation.h"
#include "common/serial/SerialPortModes.h"
#include "common/serial/SerialPortRate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// A driver may round a rate to what its clock divides into; within this a UART still
// talks to the other side.
constexpr int32_t RateTolerancePercent = 3;
// Write limit: 100 ms per byte plus 1000 ms.
constexpr auto WriteTimePerByte = std::chrono::milliseconds(100);
constexpr auto WriteTimeBase = std::chrono::milliseconds(1000);

void CheckRate(int32_t Rate)
{
    if (Rate < TSerialPort::MinBaudRate || Rate > TSerialPort::MaxBaudRate)
        throw ESerialError(Format(Tr("Baud rate %d is not supported"), Rate));
}

void SetModemLine(int Fd, int Line, bool Active)
{
    // A pseudo-terminal has no modem lines and refuses this; nothing to hold there.
    ioctl(Fd, Active ? TIOCMBIS : TIOCMBIC, &Line);
}

} // namespace

TSerialPort::TSerialPort() = default;

TSerialPort::~TSerialPort()
{
    Close();
}

void TSerialPort::Open()
{
    if (Connected())
        return;
    CheckRate(ComSettings.BaudValue());
    const std::string& path = ComSettings.Port;
    // O_NOCTTY: the port never becomes our controlling terminal. O_NONBLOCK: opening does
    // not wait for a carrier, and a FIFO without a writer cannot hold us either.
    Handle.Reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!Handle)
        throw ESerialError(Format(Tr("Cannot open %s: %s"), path.c_str(), std::strerror(errno)));
    const int fd = Handle.Get();
    try {
        if (!isatty(fd))
            throw ESerialError(Format(Tr("%s is not a serial device"), path.c_str()));
        SavedSettings = std::make_unique<termios>();
        if (tcgetattr(fd, SavedSettings.get()) != 0) {
            SavedSettings.reset();
            Fail("tcgetattr", errno);
        }
        // Another program opening the same line would steal our bytes.
        ioctl(fd, TIOCEXCL);
        Configure();
        // Bytes that waited in the driver belong to nobody's request.
        tcflush(fd, TCIOFLUSH);
        WakeHandle.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!WakeHandle)
            Fail("eventfd", errno);
    } catch (...) {
        Release();
        throw;
    }
    Stopping = false;
    DeviceLost = false;
    // Without a handler nobody is told of input: the owner reads when it likes.
    if (OnRxChar)
        EventThread = std::thread([this] { EventLoop(); });
}

void TSerialPort::Close()
{
    if (!Connected())
        return;
    Stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(WakeHandle.Get(), &one, sizeof one);
    if (EventThread.joinable())
        EventThread.join();
    Release();
}

void TSerialPort::Release()
{
    // Best effort: a device that went away takes no settings any more.
    if (SavedSettings)
        tcsetattr(Handle.Get(), TCSANOW, SavedSettings.get());
    ioctl(Handle.Get(), TIOCNXCL);
    Handle.Reset();
    SavedSettings.reset();
    WakeHandle.Reset();
}

void TSerialPort::ApplySettings()
{
    if (Connected())
        Configure();
}

void TSerialPort::Configure()
{
    const int32_t rate = ComSettings.BaudValue();
    CheckRate(rate);
    termios settings {};
    if (tcgetattr(Handle.Get(), &settings) != 0)
        Fail("tcgetattr", errno);

    SetLineModes(settings, ComSettings);
    if (tcsetattr(Handle.Get(), TCSANOW, &settings) != 0)
        Fail("tcsetattr", errno);

    const std::optional<int32_t> actual = SetLineRate(Handle.Get(), rate);
    if (!actual || std::abs(int64_t { *actual } - rate) * 100 > int64_t { rate } * RateTolerancePercent)
        throw ESerialError(Format(Tr("%s does not support %d baud"), ComSettings.Port.c_str(), rate));

    SetModemLine(Handle.Get(), TIOCM_DTR, false);
    // Under handshake the driver drives RTS; otherwise it is held as set. Toggling RTS
    // around each send is not offered by the terminal interface: it is held active.
    if (ComSettings.RtsControl != TRtsControl::Handshake)
        SetModemLine(Handle.Get(), TIOCM_RTS, ComSettings.RtsControl != TRtsControl::Disabled);
}

void TSerialPort::EventLoop()
{
    try {
        while (!Stopping.load(std::memory_order_acquire)) {
            const short events = WaitFor(POLLIN, std::nullopt);
            if (events == 0)
                continue;
            int waiting = 0;
            // Readable with nothing to read, or a hang-up: the device is gone; waiting on
            // it again would only spin.
            if ((events & (POLLERR | POLLHUP | POLLNVAL)) != 0 || ioctl(Handle.Get(), FIONREAD, &waiting) != 0
                || waiting <= 0)
                break;
            OnRxChar(waiting);
        }
    } catch (...) {
        // A handler that fails leaves the port quiet, never the process.
    }
    if (!Stopping.load(std::memory_order_acquire))
        DeviceLost.store(true, std::memory_order_release);
}

short TSerialPort::WaitFor(short Events, std::optional<std::chrono::microseconds> Timeout)
{
    const auto deadline = Timeout ? TClock::now() + *Timeout : TClock::time_point::max();
    for (;;) {
        if (Stopping.load(std::memory_order_acquire))
            return 0;
        pollfd fds[2] = { { Handle.Get(), Events, 0 }, { WakeHandle.Get(), POLLIN, 0 } };
        timespec wait {};
        if (Timeout) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - TClock::now());
            if (left.count() <= 0)
                return 0;
            wait.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        }
        // ppoll takes nanoseconds: the silence between frames is well under a millisecond
        // at high rates.
        const int ready = ppoll(fds, 2, Timeout ? &wait : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Fail("ppoll", errno);
        }
        if (fds[1].revents != 0)
            return 0;
        if (ready > 0)
            return fds[0].revents;
    }
}

size_t TSerialPort::Read(std::span<uint8_t> Buffer, std::chrono::microseconds Wait)
{
    if (!Connected() || Buffer.empty() || WaitFor(POLLIN, Wait) == 0)
        return 0;
    const ssize_t got = ::read(Handle.Get(), Buffer.data(), Buffer.size());
    if (got > 0)
        return static_cast<size_t>(got);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    // Signalled readable yet nothing to read, or EIO: the other side is gone. The event
    // thread sees the same when the handler returns, and ends.
    Fail("read", got < 0 ? errno : EIO);
}

void TSerialPort::Write(std::span<const uint8_t> Bytes)
{
    const auto deadline = TClock::now() + WriteTimeBase + WriteTimePerByte * static_cast<int64_t>(Bytes.size());
    while (!Bytes.empty()) {
        if (!Connected())
            throw ESerialError(Tr("The serial port is closed"));
        const ssize_t written = ::write(Handle.Get(), Bytes.data(), Bytes.size());
        if (written > 0) {
            Bytes = Bytes.subspan(static_cast<size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            Fail("write", errno);
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - TClock::now());
        if (left.count() <= 0 || WaitFor(POLLOUT, left) == 0)
            throw ESerialError(Format(Tr("Writing to %s timed out"), ComSettings.Port.c_str()));
    }
}

void TSerialPort::Fail(const char* Operation, int Error)
{
    throw ESerialError(
        Format(Tr("Serial port %s: %s failed: %s"), ComSettings.Port.c_str(), Operation, std::strerror(Error)));
}
