#pragma once
// The dispatch server's listening side: it accepts the masters' connections and deals
// them out to a few front workers, the least busy first, which serve them.
//
// It listens on [::] with IPv4 mapped in where the system has IPv6, on 0.0.0.0
// otherwise. At most MaxConnections connections are served at once (see TConnectionCap):
// at the cap a new one goes to the worker whose connection has been idle longest, which
// closes that one first; with WhenFull Refuse, or when every connection has a request
// under way, the new one is closed as soon as it is accepted. The first closing of either
// kind after a quiet spell raises OnRefuse with a line for the owner's log, so a burst
// gives one line. Destruction stops accepting, then ends every worker with its
// connections; no thread outlives it.
#include "common/net/Acceptor.h"
#include "common/net/ConnectionCap.h"
#include "common/net/RefusalBursts.h"
#include "dispatcher/core/FrontWorker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TFrontServer {
public:
    /// A translated line saying that connections are being refused; on the listener's thread.
    using TRefuseEvent = std::function<void(const std::string& Line)>;

    /// Listens on Port (0: the system's pick) of Address (empty: every address) and starts Workers workers for Context;
    /// a cap that follows the descriptor limit leaves Reserve descriptors to the rest of
    /// the process. Throws ESocketError when the port cannot be opened.
    TFrontServer(uint16_t Port, const std::string& Address, size_t Workers, const TConnectionCap& Cap, size_t Reserve,
        const TFrontContext& Context, TRefuseEvent OnRefuse);
    ~TFrontServer();
    TFrontServer(const TFrontServer&) = delete;
    TFrontServer& operator=(const TFrontServer&) = delete;

    /// The port listened on.
    uint16_t BoundPort() const { return Listener.BoundPort(); }
    /// The address listened on ("::" for every address).
    const std::string& BoundAddress() const { return Listener.BoundAddress(); }
    /// Connections served now.
    size_t ConnectionCount() const;
    /// Connections served at once at most.
    size_t ConnectionCap() const { return MaxConnections; }
    /// Requests taken since the start.
    uint64_t RequestCount() const;

    /// Serves a connection that a secured listener hands over as an accepted one, by the
    /// same cap; any thread.
    void Adopt(TFileDescriptor Socket, TSecuredPeer Peer);

private:
    /// Serves or refuses an accepted connection; the acceptor's and the secured listeners'
    /// threads take turns.
    void Place(TFileDescriptor Socket, std::optional<TSecuredPeer> Secured = {});
    /// Raises OnRefuse with Line, when there is one.
    void Tell(const std::optional<std::string>& Line) const;

    const size_t MaxConnections;
    const TWhenFull WhenFull;
    const TRefuseEvent OnRefuse;
    std::mutex PlaceLock;
    TRefusalBursts Refusals; ///< guarded by PlaceLock
    std::vector<std::unique_ptr<TFrontWorker>> Workers;
    // Last, so that it stops accepting before the workers go.
    TAcceptor Listener;
};
