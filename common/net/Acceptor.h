#pragma once
// A listening socket and the thread that accepts on it, as every TCP server here has one.
// Out of descriptors, the pending peer stays queued and accepting pauses briefly instead
// of failing again at once. Destruction stops accepting and waits for the thread.
#include "common/base/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class TAcceptor {
public:
    /// Takes the accepted socket over; on the accepting thread. What it throws is dropped
    /// (the socket closed with it): the acceptor goes on.
    using TAcceptEvent = std::function<void(TFileDescriptor Socket)>;

    /// Listens on Port (0: the system's pick) of Address (empty: every address) after
    /// raising the descriptor limit; throws ESocketError when the port cannot be opened.
    explicit TAcceptor(uint16_t Port, const std::string& Address = {});
    ~TAcceptor();
    TAcceptor(const TAcceptor&) = delete;
    TAcceptor& operator=(const TAcceptor&) = delete;

    /// The port listened on.
    uint16_t BoundPort() const { return ListeningPort; }
    /// The address listened on ("::" for every address).
    const std::string& BoundAddress() const { return ListeningAddress; }
    /// Starts accepting, once; AcceptFlags go to accept4 along with SOCK_CLOEXEC.
    void Start(int AcceptFlags, TAcceptEvent OnAccept);

private:
    void Run(int AcceptFlags, const TAcceptEvent& OnAccept);

    TFileDescriptor Socket;
    TFileDescriptor WakeReader; ///< ends the thread's wait when the acceptor goes
    TFileDescriptor WakeWriter;
    uint16_t ListeningPort = 0;
    std::string ListeningAddress;
    std::thread Thread;
};
