#include "common/net/Acceptor.h"

#include "common/net/ListeningSocket.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Out of descriptors: accepting again at once would only fail again.
constexpr int AcceptBackOffMs = 100;

} // namespace

TAcceptor::TAcceptor(uint16_t Port, const std::string& Address)
    : Socket((RaiseDescriptorLimit(), OpenListeningSocket(Port, Address)))
{
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        ThrowListenError(Port, errno);
    WakeReader.Reset(wake[0]);
    WakeWriter.Reset(wake[1]);
    ListeningPort = LocalPort(Socket.Get());
    ListeningAddress = LocalAddress(Socket.Get());
}

TAcceptor::~TAcceptor()
{
    if (Thread.joinable()) {
        const char stop = 0;
        while (write(WakeWriter.Get(), &stop, 1) < 0 && errno == EINTR) { }
        Thread.join();
    }
}

void TAcceptor::Start(int AcceptFlags, TAcceptEvent OnAccept)
{
    Thread = std::thread([this, AcceptFlags, OnAccept = std::move(OnAccept)] { Run(AcceptFlags, OnAccept); });
}

void TAcceptor::Run(int AcceptFlags, const TAcceptEvent& OnAccept)
{
    pollfd waits[2] = { { Socket.Get(), POLLIN, 0 }, { WakeReader.Get(), POLLIN, 0 } };
    for (;;) {
        if (poll(waits, 2, -1) < 0)
            continue; // only EINTR can get here
        if (waits[1].revents != 0)
            return;
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        TFileDescriptor socket(accept4(Socket.Get(), nullptr, nullptr, SOCK_CLOEXEC | AcceptFlags));
        if (socket) {
            try {
                OnAccept(std::move(socket));
            } catch (...) {
                // Out of memory, or a refusal's handler failed: accepting goes on.
            }
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            if (poll(&waits[1], 1, AcceptBackOffMs) > 0)
                return;
        }
    }
}
