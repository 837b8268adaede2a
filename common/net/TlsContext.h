#pragma once
// The server side of TLS as every secured listener here uses it: TLS 1.2 and 1.3 only,
// the server's certificate and key, and a client certificate signed by the CA required
// of every peer. Loading checks what a user gets wrong most often and says so: a file
// that cannot be read, a key that does not belong to the certificate, and a private key
// that others than its owner may read, which is refused outright.
#include "common/net/TlsSettings.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

/// A TLS setting that cannot be used; what() says which file and why.
class ETlsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The OID of the role extension of a client certificate (a UTF8String).
constexpr const char* RoleExtensionOid = "1.3.6.1.4.1.50316.802.1";

class TTlsContext {
public:
    /// Loads and checks Files; throws ETlsError.
    explicit TTlsContext(const TTlsFiles& Files);
    ~TTlsContext();
    TTlsContext(const TTlsContext&) = delete;
    TTlsContext& operator=(const TTlsContext&) = delete;

    ssl_ctx_st* Get() const { return Context; }

private:
    ssl_ctx_st* Context = nullptr;
};

/// The role that the peer's certificate of a finished handshake names; none without the
/// extension or with one that is not a UTF8String.
std::optional<std::string> PeerRole(ssl_st* Ssl);

/// The reason of OpenSSL's latest error on this thread, for a message; the queue is emptied.
std::string TlsErrorText();
