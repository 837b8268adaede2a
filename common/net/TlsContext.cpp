/*
 * Builds a TLS server context from three files and reads the role out of a peer's certificate. The
 * constructor tests the files with system calls first, then gives OpenSSL the certificate, the key
 * and the CA in that order, because the key is checked against the certificate already loaded. A
 * failure throws ETlsError, with TlsErrorText supplying the reason where OpenSSL found the fault.
 * PeerRole needs only the finished connection, not the context object.
 */
#include "common/net/TlsContext.h"

#include "common/base/Translation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private key that anyone but its owner may read is as good as published.
void CheckKeyRights(const std::string& Key)
{
    struct stat status { };
    if (stat(Key.c_str(), &status) != 0)
        throw ETlsError(Format(Tr("Cannot read the private key \"%s\": %s"), Key.c_str(), std::strerror(errno)));
    // Mode 0640 leaves 040 under this mask and is refused, while 0600 leaves 0 and passes. The
    // message masks with 07777 to drop the file type bits.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw ETlsError(Format(Tr("The private key \"%s\" may be read by others (mode %04o): allow its owner alone "
                                  "(chmod 600)"),
            Key.c_str(), static_cast<unsigned>(status.st_mode & 07777)));
}

} // namespace

std::string TlsErrorText()
{
    std::string text;
    // Each call removes the oldest entry, so a second TlsErrorText right after this one finds
    // nothing and gives "unknown reason".
    while (const unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text = reason; // the last is the nearest to the call
    }
    return text.empty() ? std::string(Tr("unknown reason")) : text;
}

TTlsContext::TTlsContext(const TTlsFiles& Files)
{
    // Errors that earlier OpenSSL calls left on this thread would otherwise turn up as the reason
    // of a failure here.
    ERR_clear_error();
    for (const auto& [file, what] : { std::pair { &Files.Certificate, N_("certificate") },
             std::pair { &Files.Key, N_("private key") }, std::pair { &Files.Ca, N_("CA certificate") } }) {
        if (file->empty())
            throw ETlsError(Format(Tr("No %s file is given for the TLS listener"), Tr(what)));
        // The system's reason says more than OpenSSL's for a file that is not there.
        if (access(file->c_str(), R_OK) != 0)
            throw ETlsError(Format(Tr("Cannot read the %s \"%s\": %s"), Tr(what), file->c_str(), std::strerror(errno)));
    }
    CheckKeyRights(Files.Key);
    Context = SSL_CTX_new(TLS_server_method());
    if (Context == nullptr)
        throw ETlsError(Format(Tr("Cannot set up TLS: %s"), TlsErrorText().c_str()));
    SSL_CTX_set_min_proto_version(Context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(Context, TLS1_3_VERSION);
    // Each connection has a thread of its own, which never resumes another's session.
    SSL_CTX_set_session_cache_mode(Context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(Context, 0);
    // The destructor does not run when a constructor throws, so the context is freed here. The
    // callers rely on fail never returning.
    const auto fail = [this](const char* Message, const std::string& File) {
        const std::string reason = TlsErrorText();
        SSL_CTX_free(Context);
        throw ETlsError(Format(Tr(Message), File.c_str(), reason.c_str()));
    };
    if (SSL_CTX_use_certificate_chain_file(Context, Files.Certificate.c_str()) != 1)
        fail(N_("Cannot read the certificate \"%s\": %s"), Files.Certificate);
    EVP_PKEY* key = nullptr;
    if (FILE* file = std::fopen(Files.Key.c_str(), "r")) {
        key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
    }
    if (key == nullptr)
        fail(N_("Cannot read the private key \"%s\": %s"), Files.Key);
    // The context takes a reference of its own to the key, so ours is released in either case,
    // before fail can throw.
    const bool used = SSL_CTX_use_PrivateKey(Context, key) == 1 && SSL_CTX_check_private_key(Context) == 1;
    EVP_PKEY_free(key);
    if (!used)
        fail(N_("The private key \"%s\" does not belong to the certificate: %s"), Files.Key);
    if (SSL_CTX_load_verify_locations(Context, Files.Ca.c_str(), nullptr) != 1)
        fail(N_("Cannot read the CA certificate \"%s\": %s"), Files.Ca);
    // SSL_VERIFY_PEER alone would let a client without a certificate through; the second flag
    // makes that handshake fail.
    SSL_CTX_set_verify(Context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
}

TTlsContext::~TTlsContext()
{
    SSL_CTX_free(Context);
}

std::optional<std::string> PeerRole(ssl_st* Ssl)
{
    X509* peer = SSL_get1_peer_certificate(Ssl);
    if (peer == nullptr)
        return std::nullopt;
    std::optional<std::string> role;
    ASN1_OBJECT* oid = OBJ_txt2obj(RoleExtensionOid, 1);
    const int index = oid != nullptr ? X509_get_ext_by_OBJ(peer, oid, -1) : -1;
    if (index >= 0) {
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(peer, index));
        // The decoder advances the pointer it is given, hence a local one. The bytes 0C 08 and
        // eight characters after them give a role of those eight.
        const unsigned char* bytes = ASN1_STRING_get0_data(data);
        if (ASN1_UTF8STRING* text = d2i_ASN1_UTF8STRING(nullptr, &bytes, ASN1_STRING_length(data))) {
            role.emplace(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                static_cast<size_t>(ASN1_STRING_length(text)));
            ASN1_UTF8STRING_free(text);
        }
    }
    ASN1_OBJECT_free(oid);
    X509_free(peer);
    return role;
}
