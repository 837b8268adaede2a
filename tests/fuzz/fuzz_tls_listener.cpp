// libFuzzer target for what a secured port reads before a master is let in: the peer's
// first bytes, then its end of the stream. An input with an odd first byte is sent as it
// is; any other is a real client's hello with the input's (offset, byte) pairs written
// over it, so that the handshake's parsing is reached beyond its first record header
// (OpenSSL itself is not instrumented, so coverage would not lead the fuzzer there). No
// input may get past the handshake (none holds a certificate that the CA signed), and none
// may crash or hang the listener's step.
#include "common/net/TlsListener.h"

#include <cstdlib>
#include <filesystem>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A self-signed certificate that serves as the CA too, and its key, in a folder of its own.
TTlsFiles MakeFiles()
{
    char folder[] = "/tmp/fuzz_tls_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fuzz"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    const std::string base = folder;
    TTlsFiles files { base + "/cert.pem", base + "/key.pem", base + "/cert.pem" };
    FILE* certFile = std::fopen(files.Certificate.c_str(), "w");
    FILE* keyFile = std::fopen(files.Key.c_str(), "w");
    if (certFile == nullptr || keyFile == nullptr || PEM_write_X509(certFile, cert) != 1
        || PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        std::abort();
    std::fclose(certFile);
    std::fclose(keyFile);
    std::filesystem::permissions(files.Key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    X509_free(cert);
    EVP_PKEY_free(key);
    return files;
}

// The first flight of a TLS client offering 1.2 and 1.3.
std::vector<uint8_t> ClientHello()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_tlsext_host_name(ssl, "localhost");
    SSL_connect(ssl); // wants to read the server's answer: the hello is written by then
    char* bytes = nullptr;
    const long size = BIO_get_mem_data(out, &bytes);
    std::vector<uint8_t> hello(bytes, bytes + size);
    SSL_free(ssl);
    SSL_CTX_free(context);
    return hello;
}

const TTlsListener& Listener()
{
    static const TTlsListener listener(
        0, MakeFiles(), [](TFileDescriptor, const TSecuredPeer&) { std::abort(); }, [](const std::string&) {});
    return listener;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    const TFileDescriptor peer(pair[0]);
    const TFileDescriptor server(pair[1]);
    static const std::vector<uint8_t> hello = ClientHello();
    std::vector<uint8_t> bytes(Data, Data + Size);
    if (Size > 0 && Data[0] % 2 == 0) {
        bytes = hello;
        for (size_t at = 1; at + 2 < Size; at += 3)
            bytes[(Data[at] << 8 | Data[at + 1]) % bytes.size()] = Data[at + 2];
    }
    // Written whole before the step reads: a socket pair's buffer holds far more than an input.
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t written = write(peer.Get(), bytes.data() + at, bytes.size() - at);
        if (written <= 0)
            return 0;
        at += static_cast<size_t>(written);
    }
    shutdown(peer.Get(), SHUT_WR);
    Listener().Serve(server.Get());
    return 0;
}
