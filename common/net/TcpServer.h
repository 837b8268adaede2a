#pragma once
// A threaded TCP server that knows nothing of the protocol it carries.
//
// Activation opens one listening socket: [::] with IPv4 mapped in where the system has
// IPv6, 0.0.0.0 otherwise. A listener thread accepts and starts one thread per connection
// with a small stack, so thousands of connections fit. Each connection thread raises
// OnConnect, runs the execute step again and again while the connection is open, then
// raises OnDisconnect; an error escaping a step ends that connection only.
//
// At most MaxConnections connections are served at once (by default as many as the
// descriptor limit allows, less a reserve; see TConnectionCap). Activation raises the
// process's soft limit of open files to its hard limit first. When the cap is reached, a
// new connection closes the one that has been idle longest (no request under way) and is
// served; with WhenFull Refuse, or when every connection has a request under way, it is
// closed as soon as it is accepted instead. The first closing of either kind after a
// quiet spell raises OnRefuse with a line for the owner's log, so a burst gives one line.
//
// Deactivation stops the listener, closes every connection and waits for their threads
// for at most TerminateWaitTime. The threads keep what they use (the connection, the
// events, the execute step) in blocks they share with this object, so a thread still
// busy in a handler when the wait gives up never reaches freed memory.
#include "common/net/ConnectionCap.h"
#include "common/net/TcpConnection.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class TAcceptor;

class TTcpServer {
public:
    /// Connect and disconnect notifications.
    using TConnectionEvent = std::function<void(TConnection& Connection)>;
    /// The execute step, called again and again on the connection's thread while it is open.
    using TExecuteEvent = std::function<void(TTcpConnection& Connection)>;
    /// A translated line saying that connections are being refused.
    using TRefuseEvent = std::function<void(const std::string& Line)>;

    /// Inactive, DefaultPort 0, TerminateWaitTime 5000 ms, MaxConnections 0 (the
    /// descriptor limit's), WhenFull CloseIdlest, FrameTimeLimit 10 s, BusyPollTime 0, no events.
    TTcpServer();
    /// Deactivates (without running anything while it waits).
    virtual ~TTcpServer();
    TTcpServer(const TTcpServer&) = delete;
    TTcpServer& operator=(const TTcpServer&) = delete;

    /// Port to listen on; 0 lets the system pick a free one (see BoundPort).
    uint16_t DefaultPort() const { return Port; }
    void SetDefaultPort(uint16_t Value) { Port = Value; }
    /// The port listened on since the last activation.
    uint16_t BoundPort() const { return ListeningPort; }
    /// Address to listen on, empty (the default) for every address; takes effect at the next activation.
    const std::string& BindAddress() const { return Address; }
    void SetBindAddress(std::string Value) { Address = std::move(Value); }
    /// The address listened on since the last activation ("::" for every address).
    const std::string& BoundAddress() const { return ListeningAddress; }
    /// How long deactivation waits for the connection threads to end (5000 ms).
    std::chrono::milliseconds TerminateWaitTime() const { return TerminateWait; }
    void SetTerminateWaitTime(std::chrono::milliseconds Value) { TerminateWait = Value; }
    /// How many connections are served at once, 0 for as many as the descriptor limit
    /// allows; takes effect at the next activation.
    size_t MaxConnections() const { return ConnectionLimit; }
    void SetMaxConnections(size_t Value) { ConnectionLimit = Value; }
    /// What a new connection meets at the cap; takes effect at the next activation.
    TWhenFull WhenFull() const { return FullRule; }
    void SetWhenFull(TWhenFull Value) { FullRule = Value; }
    /// The cap in force since the last activation.
    size_t ConnectionCap() const;
    /// How long a connection's begun frame may take to arrive in full before the
    /// connection is closed (see TTcpConnection::FrameBegun); takes effect at the next activation.
    std::chrono::seconds FrameTimeLimit() const { return FrameLimit; }
    void SetFrameTimeLimit(std::chrono::seconds Value) { FrameLimit = Value; }
    /// How long a connection polls for its peer's next bytes before it sleeps (see
    /// TTcpConnection); 0, the default, never polls. Takes effect at the next activation.
    std::chrono::microseconds BusyPollTime() const { return BusyPoll; }
    void SetBusyPollTime(std::chrono::microseconds Value) { BusyPoll = Value; }

    /// Whether the server listens; connection threads read it too.
    bool Active() const;
    /// True starts listening on DefaultPort and throws ESocketError when the port cannot be
    /// opened (in use, no permission). False stops listening, closes every connection and
    /// waits for their threads, calling WhileWaiting again and again meanwhile: a connection
    /// thread may be waiting for the caller's thread, which must keep serving it.
    void SetActive(bool Value, const std::function<void()>& WhileWaiting = {});

    /// Serves a connection that a secured listener hands over as an accepted one, by the
    /// same cap; any thread.
    void Adopt(TFileDescriptor Socket, TSecuredPeer Peer);

    /// Connections whose threads have not ended yet.
    size_t ConnectionCount() const;

    /// Events may be set or cleared at any time; each is looked up when it is raised.
    void SetOnConnect(TConnectionEvent Handler);
    void SetOnDisconnect(TConnectionEvent Handler);
    /// Without an execute step of a derived server and without this handler, a connection is closed at once.
    void SetOnExecute(TExecuteEvent Handler);
    /// Raised on the listener thread, which must not wait for the main thread: queue the
    /// line. Says that connections are refused, or that idle ones are closed for new ones.
    void SetOnRefuse(TRefuseEvent Handler);

protected:
    using TExecuteStep = std::function<void(TTcpConnection& Connection)>;
    /// Replaces the execute step: Factory makes one step per connection, so a step may keep
    /// state of its own connection. Set before activation.
    void SetStepFactory(std::function<TExecuteStep()> Factory);
    /// The Active state as the connection threads see it; it outlives this object.
    std::shared_ptr<const std::atomic<bool>> ActiveFlag() const;
    /// Closes every connection; the server goes on accepting.
    void CloseConnections();

private:
    struct TCore;
    std::shared_ptr<TCore> Core;
    std::unique_ptr<TAcceptor> Listener;
    uint16_t Port = 0;
    uint16_t ListeningPort = 0;
    std::string Address;
    std::string ListeningAddress;
    std::chrono::milliseconds TerminateWait { 5000 };
    size_t ConnectionLimit = 0;
    TWhenFull FullRule = TWhenFull::CloseIdlest;
    std::chrono::seconds FrameLimit = DefaultFrameTimeLimit;
    std::chrono::microseconds BusyPoll {};
};
