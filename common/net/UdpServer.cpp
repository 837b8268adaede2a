/*
 * Receives datagrams on one thread and answers each sender through the same socket. Start opens
 * the socket and an eventfd and launches the thread, which moves between TakeDatagram, the
 * datagram event and, when nothing has come, a poll over both descriptors. Stop sets Stopping,
 * which releases an event held in WaitClosed, and signals the eventfd, which ends the poll; the
 * descriptors are closed only after the join, as the thread uses them until then. Start and Stop
 * change them without a lock, so these calls must not overlap.
 */
#include "common/net/UdpServer.h"

#include "common/base/Translation.h"
#include "common/net/BusyPollSlot.h"
#include "common/net/ListeningSocket.h"
#include "common/net/ServerTuning.h"
#include "common/net/SocketAddress.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often a stop calls its WhileWaiting while the thread is still in an event.
constexpr std::chrono::milliseconds StopWaitSlice { 10 };

} // namespace

// The sender of one datagram, answered on the server's socket.
class TDatagramSender : public TConnection {
public:
    TDatagramSender(TUdpServer& Server, const sockaddr_storage& Address, socklen_t Size)
        : Server(Server)
        , Address(Address)
        , Size(Size)
    {
    }

    std::string PeerIP() const override { return AddressText(Address); }
    void Write(std::span<const uint8_t> Bytes) override
    {
        if (sendto(Server.Socket.Get(), Bytes.data(), Bytes.size(), MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr*>(&Address), Size)
            < 0)
            throw ESocketError(Format(Tr("Sending failed: %s"), std::strerror(errno)));
    }
    /// A datagram has no connection to end.
    void Close() override { }
    bool WaitClosed(std::chrono::milliseconds Timeout) override
    {
        std::unique_lock lock(Server.StopLock);
        // The flag is tested before sleeping, so a stop that came earlier returns true at once;
        // false means that Timeout has passed.
        return Server.StopSignal.wait_for(lock, Timeout, [this] { return Server.Stopping.load(); });
    }
    /// A traffic capture records TCP streams only.
    std::optional<TTcpEndpoints> Endpoints() const override { return std::nullopt; }

private:
    TUdpServer& Server;
    const sockaddr_storage Address;
    const socklen_t Size;
};

TUdpServer::TUdpServer(TDatagramEvent OnDatagram)
    : OnDatagram(std::move(OnDatagram))
{
}

TUdpServer::~TUdpServer()
{
    Stop();
}

void TUdpServer::Start(uint16_t Value, const std::string& Address)
{
    Stop();
    Socket = OpenDatagramSocket(Value, Address);
    Wake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!Wake)
        throw ESocketError(Format(Tr("Cannot open UDP port %u: %s"), unsigned(Value), std::strerror(errno)));
    Port = LocalPort(Socket.Get());
    // Both flags are reset before the thread exists: a leftover Stopping would end it after its
    // first datagram, a leftover Ended would end the next Stop's WhileWaiting loop too early.
    Stopping.store(false);
    Ended = false;
    Thread = std::thread([this] {
        Receive();
        {
            std::lock_guard lock(StopLock);
            Ended = true;
        }
        StopSignal.notify_all();
    });
}

void TUdpServer::Stop(const std::function<void()>& WhileWaiting)
{
    if (!Thread.joinable())
        return;
    {
        // Stopping is atomic, yet set under the lock: a WaitClosed that has just read false would
        // otherwise miss the notification and sleep out its timeout.
        std::lock_guard lock(StopLock);
        Stopping.store(true);
    }
    StopSignal.notify_all();
    const uint64_t one = 1;
    // The eventfd is never read back, so it stays readable and ends the poll even when this write
    // comes first.
    [[maybe_unused]] const ssize_t written = write(Wake.Get(), &one, sizeof one);
    if (WhileWaiting) {
        std::unique_lock lock(StopLock);
        while (!StopSignal.wait_for(lock, StopWaitSlice, [this] { return Ended; })) {
            // Unlocked during the call, because the thread needs StopLock to set Ended and
            // WaitClosed needs it to return.
            lock.unlock();
            WhileWaiting();
            lock.lock();
        }
    }
    Thread.join();
    Socket.Reset();
    Wake.Reset();
}

std::optional<ssize_t> TUdpServer::TakeDatagram(std::span<uint8_t> Datagram, sockaddr_storage& Address, socklen_t& Size)
{
    // A master in a closed loop sends its next request within microseconds of the answer:
    // looking for it a little while costs less than waking a sleeping thread, as on TCP.
    const TBusyPollSlot slot;
    // Without a slot the end is now, so the loop makes one attempt and returns.
    const auto end
        = std::chrono::steady_clock::now() + (slot ? TServerTuning::BusyPollTime : std::chrono::microseconds {});
    for (;;) {
        Size = sizeof Address;
        const ssize_t received = recvfrom(
            Socket.Get(), Datagram.data(), Datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&Address), &Size);
        // Zero is an empty datagram, not an end of stream, so it is handed on like the others.
        if (received >= 0)
            return received;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        if (TServerTuning::YieldWhilePolling)
            sched_yield();
    }
}

void TUdpServer::Receive()
{
    std::array<uint8_t, MaxDatagram> datagram;
    std::array<pollfd, 2> waits { pollfd { Socket.Get(), POLLIN, 0 }, pollfd { Wake.Get(), POLLIN, 0 } };
    for (;;) {
        sockaddr_storage address {};
        socklen_t size = 0;
        const std::optional<ssize_t> received = TakeDatagram(datagram, address, size);
        if (!received) {
            if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
                return;
            // Looked at before the socket is read again, so a stop goes ahead of datagrams still
            // waiting.
            if (waits[1].revents != 0)
                return;
            continue;
        }
        TDatagramSender sender(*this, address, size);
        try {
            OnDatagram(std::span(datagram).first(static_cast<size_t>(*received)), sender);
        } catch (const std::exception&) {
            // That datagram is lost; its master asks again.
        }
        // While datagrams keep coming the poll is not reached, so a stop has to be noticed here as
        // well.
        if (Stopping.load(std::memory_order_relaxed))
            return;
    }
}
