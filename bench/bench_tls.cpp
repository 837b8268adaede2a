// Modbus/TCP Security against plain Modbus TCP in one run: the handshake rate (a new
// connection and its first read, the server's side of the handshake included), and FC3 of
// 125 registers on one open connection, over the secured port and over the plain one of
// the same server. The certificates come from scripts/make-test-certs.sh.
#include "common/net/TlsListener.h"
#include "modbus/server/ModBusServer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A read of 125 holding registers from address 0, and the size of its answer.
const std::array<uint8_t, 12> ReadFrame { 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x7D };
constexpr size_t AnswerSize = 259;

std::string CertificateFolder()
{
    const std::string folder = std::filesystem::temp_directory_path() / ("bench_tls_" + std::to_string(getpid()));
    const std::string command
        = std::string(REGSIM_SOURCE_DIR) + "/scripts/make-test-certs.sh " + folder + " >/dev/null";
    if (std::system(command.c_str()) != 0)
        std::abort();
    return folder;
}

// The emulator's server and its secured port on ports of the system's pick.
struct TServers {
    TServers()
        : Certs(CertificateFolder())
    {
        Server.SetDefaultPort(0);
        Server.SetOptions({ .Roles = std::make_shared<const TRoleTable>(ParseRoleTable({ "operator=3" })) });
        Server.SetActive(true);
        Secured = std::make_unique<TTlsListener>(
            0, TTlsFiles { Certs + "/server.crt", Certs + "/server.key", Certs + "/ca.crt" },
            [this](TFileDescriptor Plain, const TSecuredPeer& Peer) { Server.Adopt(std::move(Plain), Peer); }, nullptr);
        Client = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(Client, (Certs + "/ca.crt").c_str(), nullptr);
        SSL_CTX_use_certificate_file(Client, (Certs + "/operator.crt").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(Client, (Certs + "/operator.key").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_set_verify(Client, SSL_VERIFY_PEER, nullptr);
    }
    ~TServers()
    {
        SSL_CTX_free(Client);
        Secured.reset();
        Server.SetActive(false);
        std::filesystem::remove_all(Certs);
    }
    const std::string Certs;
    TModBusServer Server;
    std::unique_ptr<TTlsListener> Secured;
    SSL_CTX* Client = nullptr;
};

TServers& Servers()
{
    static TServers servers;
    return servers;
}

TFileDescriptor Connect(uint16_t Port)
{
    TFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(Port);
    const int one = 1;
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    return socket;
}

// A master on one connection, plain or secured.
class TMaster {
public:
    explicit TMaster(bool Secured)
        : Socket(Connect(Secured ? Servers().Secured->BoundPort() : Servers().Server.BoundPort()))
    {
        if (!Secured)
            return;
        Ssl = SSL_new(Servers().Client);
        SSL_set_fd(Ssl, Socket.Get());
        if (SSL_connect(Ssl) != 1)
            std::abort();
    }
    ~TMaster()
    {
        if (Ssl != nullptr) {
            SSL_shutdown(Ssl);
            SSL_free(Ssl);
        }
    }
    TMaster(const TMaster&) = delete;
    TMaster& operator=(const TMaster&) = delete;

    /// Sends the read and takes its whole answer; false when it is not the answer.
    bool Read()
    {
        if (Ssl != nullptr ? SSL_write(Ssl, ReadFrame.data(), ReadFrame.size()) <= 0
                           : send(Socket.Get(), ReadFrame.data(), ReadFrame.size(), MSG_NOSIGNAL) <= 0)
            return false;
        std::array<uint8_t, AnswerSize> answer;
        for (size_t got = 0; got < answer.size();) {
            const ssize_t part = Ssl != nullptr
                ? SSL_read(Ssl, answer.data() + got, static_cast<int>(answer.size() - got))
                : recv(Socket.Get(), answer.data() + got, answer.size() - got, 0);
            if (part <= 0)
                return false;
            got += static_cast<size_t>(part);
        }
        return answer[7] == 0x03 && answer[8] == 250;
    }

private:
    TFileDescriptor Socket;
    SSL* Ssl = nullptr;
};

void BM_ConnectAndFirstRead(benchmark::State& State)
{
    const bool secured = State.range(0) != 0;
    for (auto _ : State) {
        TMaster master(secured);
        if (!master.Read()) {
            State.SkipWithError("no answer");
            break;
        }
    }
    State.SetItemsProcessed(State.iterations());
    State.SetLabel(secured ? "TLS" : "plain");
}
BENCHMARK(BM_ConnectAndFirstRead)->Arg(0)->Arg(1)->UseRealTime();

void BM_ReadOf125Registers(benchmark::State& State)
{
    const bool secured = State.range(0) != 0;
    TMaster master(secured);
    for (auto _ : State)
        if (!master.Read()) {
            State.SkipWithError("no answer");
            break;
        }
    State.SetItemsProcessed(State.iterations());
    State.SetLabel(secured ? "TLS" : "plain");
}
BENCHMARK(BM_ReadOf125Registers)->Arg(0)->Arg(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
