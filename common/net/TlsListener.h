#pragma once
// A Modbus/TCP Security port: it accepts TLS connections, and hands each one whose
// handshake succeeded over as a plain stream, so the same request step serves secured
// and plain masters alike and the plain path pays nothing for TLS.
//
// The life of one secured connection:
//  1. The acceptor's thread starts Serve on a thread of the connection's own.
//  2. Handshake: TLS 1.2 or 1.3 with a client certificate that the CA signed, within
//     HandshakeTimeLimit. A refused one raises OnRefused with the peer and the reason
//     (no certificate, an expired one, an old protocol) and ends there.
//  3. The peer's role is read from its certificate; OnSecured gets one end of a fresh
//     socket pair, with the peer's address and role, to serve as a connection.
//  4. Pump moves the bytes between the TLS stream and the other end of the pair, both
//     ways, until either side closes; then the other side is closed too.
//
// Destruction stops accepting, shuts every connection down and joins their threads.
#include "common/base/FileDescriptor.h"
#include "common/net/TcpConnection.h"
#include "common/net/TlsContext.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class TAcceptor;

class TTlsListener {
public:
    /// Takes the plain end of a secured connection; on the connection's thread.
    using TSecuredEvent = std::function<void(TFileDescriptor Plain, const TSecuredPeer& Peer)>;
    /// A translated line saying that a peer was refused; on the connection's thread.
    using TRefusedEvent = std::function<void(const std::string& Line)>;

    /// How long a peer may take over its handshake.
    static constexpr std::chrono::seconds HandshakeTimeLimit { 10 };

    /// Loads Files (throws ETlsError) and listens on Port of Address (empty: every
    /// address; throws ESocketError).
    TTlsListener(uint16_t Port, const TTlsFiles& Files, TSecuredEvent OnSecured, TRefusedEvent OnRefused,
        const std::string& Address = {});
    ~TTlsListener();
    TTlsListener(const TTlsListener&) = delete;
    TTlsListener& operator=(const TTlsListener&) = delete;

    /// The port listened on.
    uint16_t BoundPort() const;

    /// Runs steps 2 to 4 on Socket, an accepted connection, on the caller's thread.
    void Serve(int Socket) const;

private:
    struct TSession;
    void Start(TFileDescriptor Socket);

    const TTlsContext Context;
    const TSecuredEvent OnSecured;
    const TRefusedEvent OnRefused;
    std::mutex Lock;
    std::list<std::shared_ptr<TSession>> Sessions; ///< guarded by Lock
    bool Stopping = false; ///< guarded by Lock
    std::unique_ptr<TAcceptor> Listener; ///< last: it stops before the rest goes
};
