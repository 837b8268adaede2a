// The secured port with the certificates of scripts/make-test-certs.sh and an OpenSSL
// master: a master with a certificate is handed over as a plain stream carrying its role,
// the others are refused with the reason, and unusable files refuse the start.
#include "common/net/TlsListener.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;

namespace {

using namespace std::chrono_literals;

// What the listener's events saw, waited for with a deadline.
struct TSeen {
    // Guards the three results below while the listener's events fill them; both events also
    // notify Changed with it held.
    std::mutex Lock;
    std::condition_variable Changed;
    std::optional<TSecuredPeer> Peer;
    TFileDescriptor Plain;
    std::vector<std::string> Refusals;

    template <class TCondition> bool WaitFor(TCondition Condition)
    {
        // The condition is tested under the lock before the first sleep, so an event that came
        // before this call still counts. False means ten seconds passed without it.
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, 10s, Condition);
    }
};

class TlsListenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The suites derived from this fixture share this one pointer. GoogleTest runs set-up and
        // tear-down once per suite, one suite after the other, so each makes its own certificates
        // and deletes them before the next begins.
        Certs = new TTempFolder;
        const std::string command
            = std::string(REGSIM_SOURCE_DIR) + "/scripts/make-test-certs.sh " + Certs->Path().string() + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { delete Certs; }

    static TTlsFiles Files() { return { *Certs / "server.crt", *Certs / "server.key", *Certs / "ca.crt" }; }

    TTlsListener Listen()
    {
        // Port 0 lets the system pick a free port, which the tests read back with BoundPort. Both
        // events capture this fixture, so the listener must go before Seen does; the tests hold it
        // as a local for that reason.
        return TTlsListener(
            0, Files(),
            [this](TFileDescriptor Plain, const TSecuredPeer& Peer) {
                std::lock_guard lock(Seen.Lock);
                // Peer and Plain are set under one lock, so a test that waits for Peer also finds
                // the descriptor in place.
                Seen.Peer = Peer;
                Seen.Plain = std::move(Plain);
                Seen.Changed.notify_all();
            },
            [this](const std::string& Line) {
                std::lock_guard lock(Seen.Lock);
                Seen.Refusals.push_back(Line);
                Seen.Changed.notify_all();
            });
    }

    // An OpenSSL master on Port showing Master's certificate (none: no certificate), at
    // most at MaxVersion; the handshake's result in Connected.
    struct TMaster {
        // Does the whole handshake before returning and asserts nothing, since the refusal cases
        // need it to fail; callers look at Connected.
        TMaster(uint16_t Port, const char* Master, int MaxVersion)
            : Context(SSL_CTX_new(TLS_client_method()))
        {
            SSL_CTX_load_verify_locations(Context, (*Certs / "ca.crt").c_str(), nullptr);
            // Without a certificate the master still connects and answers the server's request for
            // one with an empty list.
            if (Master != nullptr) {
                SSL_CTX_use_certificate_file(
                    Context, (*Certs / (std::string(Master) + ".crt")).c_str(), SSL_FILETYPE_PEM);
                SSL_CTX_use_PrivateKey_file(
                    Context, (*Certs / (std::string(Master) + ".key")).c_str(), SSL_FILETYPE_PEM);
            }
            // The lower bound is opened so that MaxVersion alone decides. With a library default
            // above TLS 1.1 the old-version cases would fail in the master, and the server would
            // have nothing to refuse.
            SSL_CTX_set_min_proto_version(Context, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(Context, MaxVersion);
            SSL_CTX_set_security_level(Context, 0); // lets the master offer what the server must refuse
            Socket.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(Port);
            connect(Socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
            Ssl = SSL_new(Context);
            SSL_set_fd(Ssl, Socket.Get());
            // This blocks the test's thread, so the listener has to do its side of the handshake
            // on another one.
            Connected = SSL_connect(Ssl) == 1;
        }
        ~TMaster()
        {
            // SSL_set_fd leaves the descriptor with Socket, so it outlives the Ssl freed here. No
            // SSL_shutdown comes first, so the server sees the stream end without a closing alert.
            SSL_free(Ssl);
            SSL_CTX_free(Context);
        }
        SSL_CTX* Context;
        TFileDescriptor Socket;
        SSL* Ssl = nullptr;
        bool Connected = false;
    };

    static TTempFolder* Certs;
    TSeen Seen;
};

TTempFolder* TlsListenerTest::Certs = nullptr;

class TlsVersionTest : public TlsListenerTest, public ::testing::WithParamInterface<int> { };

TEST_P(TlsVersionTest, AMasterWithACertificateIsHandedOverWithItsRoleAndItsBytesPassBothWays)
{
    const TTlsListener listener = Listen();
    TMaster master(listener.BoundPort(), "viewer", GetParam());
    ASSERT_TRUE(master.Connected);
    // The master offers versions from TLS 1.0 up to the parameter, so equality shows that the
    // server accepted the highest one offered.
    EXPECT_EQ(SSL_version(master.Ssl), GetParam());
    // Written right after the handshake, perhaps before the handover, so the bytes must also
    // survive arriving early.
    ASSERT_EQ(SSL_write(master.Ssl, "ping", 4), 4);
    ASSERT_TRUE(Seen.WaitFor([&] { return Seen.Peer.has_value(); }));
    EXPECT_EQ(Seen.Peer->Role, "viewer");
    EXPECT_EQ(Seen.Peer->Address, "127.0.0.1");
    char got[4];
    // MSG_WAITALL gathers all four bytes even if the stream delivers them in pieces.
    ASSERT_EQ(recv(Seen.Plain.Get(), got, sizeof got, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(got, 4), "ping");
    ASSERT_EQ(send(Seen.Plain.Get(), "pong", 4, MSG_NOSIGNAL), 4);
    char answer[4];
    ASSERT_EQ(SSL_read(master.Ssl, answer, sizeof answer), 4);
    EXPECT_EQ(std::string(answer, 4), "pong");

    // The server's end closing closes the master's stream.
    Seen.Plain.Reset();
    // Zero is an orderly TLS close and a negative result a broken one; either counts as closed
    // here.
    EXPECT_LE(SSL_read(master.Ssl, answer, sizeof answer), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsVersionTest, ::testing::Values(TLS1_2_VERSION, TLS1_3_VERSION),
    [](const auto& Info) { return Info.param == TLS1_2_VERSION ? std::string("Tls12") : std::string("Tls13"); });

TEST_F(TlsListenerTest, AnAnswerPassesWhileTheMasterSendsNothingAfterAKeyUpdate)
{
    const TTlsListener listener = Listen();
    TMaster master(listener.BoundPort(), "operator", TLS1_3_VERSION);
    ASSERT_TRUE(master.Connected);
    const timeval limit { 5, 0 };
    // SSL_read below blocks, so with a stalled answer this limit makes the test fail after five
    // seconds instead of hanging.
    setsockopt(master.Socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ASSERT_EQ(SSL_write(master.Ssl, "ping", 4), 4);
    ASSERT_TRUE(Seen.WaitFor([&] { return Seen.Peer.has_value(); }));
    char got[4];
    ASSERT_EQ(recv(Seen.Plain.Get(), got, sizeof got, MSG_WAITALL), 4);
    // A record that carries no data, and then the master only waits. On loopback the key
    // update is in the server's socket once the write returns: the pump meets it first.
    ASSERT_EQ(SSL_key_update(master.Ssl, SSL_KEY_UPDATE_NOT_REQUESTED), 1);
    // SSL_key_update merely schedules the message; this call sends it. As no update was requested
    // in return, the server owes no reply, and the next thing the master can read is the answer.
    ASSERT_EQ(SSL_do_handshake(master.Ssl), 1);
    ASSERT_EQ(send(Seen.Plain.Get(), "pong", 4, MSG_NOSIGNAL), 4);
    char answer[4];
    ASSERT_EQ(SSL_read(master.Ssl, answer, sizeof answer), 4);
    EXPECT_EQ(std::string(answer, 4), "pong");
}

struct TRefusal {
    const char* Name;
    const char* Master; ///< none: no certificate
    int MaxVersion;
    // Part of OpenSSL's own error text, so these cases depend on the library's wording.
    const char* Reason;
};

class TlsRefusalTest : public TlsListenerTest, public ::testing::WithParamInterface<TRefusal> { };

TEST_P(TlsRefusalTest, IsLoggedWithItsReasonAndHandsNothingOver)
{
    const TTlsListener listener = Listen();
    {
        TMaster master(listener.BoundPort(), GetParam().Master, GetParam().MaxVersion);
        // TLS 1.3 refuses a missing certificate after the master's side of the handshake.
        if (master.Connected) {
            char byte;
            // The refusal arrives as a failed read, so waiting for it keeps the master from
            // closing before the server has judged it.
            EXPECT_LE(SSL_read(master.Ssl, &byte, 1), 0);
        }
    }
    ASSERT_TRUE(Seen.WaitFor([&] { return !Seen.Refusals.empty(); }));
    EXPECT_THAT(Seen.Refusals[0], HasSubstr("TLS connection from 127.0.0.1 refused: "));
    EXPECT_THAT(Seen.Refusals[0], HasSubstr(GetParam().Reason));
    // Checked after the refusal has arrived; earlier, an empty Peer would prove nothing.
    EXPECT_FALSE(Seen.Peer.has_value());
}

INSTANTIATE_TEST_SUITE_P(Masters, TlsRefusalTest,
    ::testing::ValuesIn(std::vector<TRefusal> {
        { "NoCertificate", nullptr, TLS1_3_VERSION, "peer did not return a certificate" },
        { "Tls11", "operator", TLS1_1_VERSION, "unsupported protocol" },
        { "Tls10", "operator", TLS1_VERSION, "unsupported protocol" },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TlsListenerTest, UnusableFilesRefuseTheStartNamingTheFile)
{
    const TTempFolder folder;
    // The cases change key modes, so they work on copies and leave the suite's shared files alone.
    // The viewer's key is a sound key that belongs to another certificate.
    for (const char* name : { "server.crt", "server.key", "ca.crt", "viewer.key" })
        std::filesystem::copy(*Certs / name, folder / name);
    struct TCase {
        TTlsFiles Files;
        // 0640 lets the group read the key and 0604 everyone else. The other cases use 0600 so
        // that the mode is not what stops them before the fault they are about.
        mode_t KeyMode;
        const char* Message;
    };
    for (const TCase& check : std::initializer_list<TCase> {
             { { folder / "server.crt", folder / "server.key", folder / "ca.crt" }, 0640, "(mode 0640)" },
             { { folder / "server.crt", folder / "server.key", folder / "ca.crt" }, 0604, "(mode 0604)" },
             { { folder / "server.crt", folder / "viewer.key", folder / "ca.crt" }, 0600,
                 "does not belong to the certificate" },
             { { folder / "server.crt", folder / "server.key", folder / "none.crt" }, 0600, "none.crt" },
             { { folder / "server.crt", folder / "server.key", folder / "server.key" }, 0600, "CA certificate" },
             { { "", folder / "server.key", folder / "ca.crt" }, 0600, "No certificate file" },
         }) {
        // Set anew for each case, because the cases share server.key and the mode would otherwise
        // carry over from the one before.
        chmod(check.Files.Key.c_str(), check.KeyMode);
        try {
            // The constructor itself has to throw; getting past it is the failure.
            TTlsContext context(check.Files);
            ADD_FAILURE() << check.Message;
        } catch (const ETlsError& error) {
            EXPECT_THAT(error.what(), HasSubstr(check.Message));
        }
    }
}

} // namespace
