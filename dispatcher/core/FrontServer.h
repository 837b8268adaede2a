#pragma once
// The dispatch server's listening side: it accepts the masters' connections and deals
// them out to a few front workers, the least busy first, which serve them.
//
// It listens on [::] with IPv4 mapped in where the system has IPv6, on 0.0.0.0
// otherwise. At most MaxConnections connections are served at once: one more is closed
// as soon as it is accepted, and the first refusal after a quiet spell raises OnRefuse
// with a line for the owner's log, so a burst of refusals gives one line. Destruction
// stops accepting, then ends every worker with its connections; no thread outlives it.
#include "common/net/Acceptor.h"
#include "common/net/RefusalBursts.h"
#include "dispatcher/core/FrontWorker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFrontServer {
public:
    /// A translated line saying that connections are being refused; on the listener's thread.
    using TRefuseEvent = std::function<void(const std::string& Line)>;

    /// Listens on Port (0: the system's pick) and starts Workers workers for Context;
    /// throws ESocketError when the port cannot be opened.
    TFrontServer(
        uint16_t Port, size_t Workers, size_t MaxConnections, const TFrontContext& Context, TRefuseEvent OnRefuse);
    ~TFrontServer();
    TFrontServer(const TFrontServer&) = delete;
    TFrontServer& operator=(const TFrontServer&) = delete;

    /// The port listened on.
    uint16_t BoundPort() const { return Listener.BoundPort(); }
    /// Connections served now.
    size_t ConnectionCount() const;
    /// Requests taken since the start.
    uint64_t RequestCount() const;

private:
    /// Serves or refuses an accepted connection.
    void Place(int Socket);

    const size_t MaxConnections;
    const TRefuseEvent OnRefuse;
    TRefusalBursts Refusals; ///< the listener's alone
    std::vector<std::unique_ptr<TFrontWorker>> Workers;
    // Last, so that it stops accepting before the workers go.
    TAcceptor Listener;
};
