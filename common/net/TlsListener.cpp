#include "common/net/TlsListener.h"

#include "common/base/Translation.h"
#include "common/net/Acceptor.h"
#include "common/net/ListeningSocket.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A peer that stops reading holds its connection for at most this long per write.
constexpr timeval SendTimeLimit { 10, 0 };

void SetTimeLimit(int Socket, int Option, std::chrono::seconds Limit)
{
    const timeval limit { static_cast<time_t>(Limit.count()), 0 };
    setsockopt(Socket, SOL_SOCKET, Option, &limit, sizeof limit);
}

bool WriteAll(int Handle, const uint8_t* Bytes, size_t Size)
{
    while (Size > 0) {
        const ssize_t written = ::send(Handle, Bytes, Size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        Bytes += written;
        Size -= static_cast<size_t>(written);
    }
    return true;
}

// Why a handshake failed, as the peer's certificate check or OpenSSL tells it.
std::string HandshakeError(SSL* Ssl)
{
    const long verified = SSL_get_verify_result(Ssl);
    const std::string reason = TlsErrorText();
    if (verified != X509_V_OK)
        return X509_verify_cert_error_string(verified);
    return reason;
}

// Moves bytes both ways until either side ends.
void Pump(SSL* Ssl, int Socket, int Plain)
{
    std::array<uint8_t, 16384> buffer;
    std::array<pollfd, 2> waits { pollfd { Socket, POLLIN, 0 }, pollfd { Plain, POLLIN, 0 } };
    for (;;) {
        // Bytes OpenSSL already took from the socket are not seen by poll.
        if (SSL_pending(Ssl) == 0 && poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (SSL_pending(Ssl) > 0 || waits[0].revents != 0) {
            const int got = SSL_read(Ssl, buffer.data(), static_cast<int>(buffer.size()));
            if (got <= 0) {
                const int error = SSL_get_error(Ssl, got);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                    continue; // a record that carried no data
                return;
            }
            if (!WriteAll(Plain, buffer.data(), static_cast<size_t>(got)))
                return;
            waits[0].revents = 0;
        }
        if (waits[1].revents != 0) {
            const ssize_t got = ::read(Plain, buffer.data(), buffer.size());
            if (got <= 0 && !(got < 0 && errno == EINTR))
                return;
            if (got > 0 && SSL_write(Ssl, buffer.data(), static_cast<int>(got)) <= 0)
                return;
            waits[1].revents = 0;
        }
    }
}

} // namespace

struct TTlsListener::TSession {
    TFileDescriptor Socket;
    std::thread Thread;
    std::atomic<bool> Done { false };
};

TTlsListener::TTlsListener(
    uint16_t Port, const TTlsFiles& Files, TSecuredEvent OnSecured, TRefusedEvent OnRefused, const std::string& Address)
    : Context(Files)
    , OnSecured(std::move(OnSecured))
    , OnRefused(std::move(OnRefused))
    , Listener(std::make_unique<TAcceptor>(Port, Address))
{
    Listener->Start(0, [this](TFileDescriptor Socket) { Start(std::move(Socket)); });
}

TTlsListener::~TTlsListener()
{
    Listener.reset();
    std::list<std::shared_ptr<TSession>> sessions;
    {
        std::lock_guard lock(Lock);
        Stopping = true;
        for (const auto& session : Sessions)
            ::shutdown(session->Socket.Get(), SHUT_RDWR);
        sessions.swap(Sessions);
    }
    for (const auto& session : sessions)
        session->Thread.join();
}

uint16_t TTlsListener::BoundPort() const
{
    return Listener->BoundPort();
}

void TTlsListener::Start(TFileDescriptor Socket)
{
    std::lock_guard lock(Lock);
    if (Stopping)
        return;
    // Threads that ended are joined here, so a long run keeps no dead ones.
    Sessions.remove_if([](const std::shared_ptr<TSession>& Session) {
        if (!Session->Done.load())
            return false;
        Session->Thread.join();
        return true;
    });
    auto session = std::make_shared<TSession>();
    session->Socket = std::move(Socket);
    session->Thread = std::thread([this, session] {
        try {
            Serve(session->Socket.Get());
        } catch (...) {
            // This connection alone ends.
        }
        ::shutdown(session->Socket.Get(), SHUT_RDWR);
        session->Done.store(true);
    });
    Sessions.push_back(std::move(session));
}

void TTlsListener::Serve(int Socket) const
{
    TuneAcceptedSocket(Socket);
    setsockopt(Socket, SOL_SOCKET, SO_SNDTIMEO, &SendTimeLimit, sizeof SendTimeLimit);
    SetTimeLimit(Socket, SO_RCVTIMEO, HandshakeTimeLimit);
    const std::string address = PeerAddressOf(Socket);
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(Context.Get()), SSL_free);
    if (!ssl || SSL_set_fd(ssl.get(), Socket) != 1)
        return;
    ERR_clear_error();
    if (SSL_accept(ssl.get()) != 1) {
        if (OnRefused)
            OnRefused(
                Format(Tr("TLS connection from %s refused: %s"), address.c_str(), HandshakeError(ssl.get()).c_str()));
        return;
    }
    // Once secured, an idle master waits as long as a plain one.
    SetTimeLimit(Socket, SO_RCVTIMEO, 0s);
    // A record without data (a key update) must not hold the answers back until the
    // master sends again: SSL_read returns, and the pump waits on both sides again.
    SSL_clear_mode(ssl.get(), SSL_MODE_AUTO_RETRY);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    TFileDescriptor ours(pair[1]);
    // A server that stops reading holds this thread, and a stop that joins it, for a while only.
    setsockopt(ours.Get(), SOL_SOCKET, SO_SNDTIMEO, &SendTimeLimit, sizeof SendTimeLimit);
    OnSecured(TFileDescriptor(pair[0]), TSecuredPeer { address, PeerRole(ssl.get()).value_or("") });
    Pump(ssl.get(), Socket, ours.Get());
    SSL_shutdown(ssl.get());
}
