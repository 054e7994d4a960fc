// The HTTPS client's one TLS context: verification on, and the roots it trusts, built once per run.
#pragma once

#include <openssl/ssl.h>

class RequestControlTrust {
public:
    // The process's client context, built at the first call: it verifies the server's chain and
    // trusts exactly the certificates of the Windows "ROOT" store, less every certificate that the
    // Windows "Disallowed" store names, plus those of the PEM file that SSL_CERT_FILE names when it
    // is set. A chain that holds a certificate named by "Disallowed" is refused at any depth.
    // Returns a new reference (the caller frees it with SSL_CTX_free), or null when the context
    // could not be made. Safe from several threads; later calls reuse what the first one loaded.
    static SSL_CTX* AcquireContext();

    // Number of trusted roots in the shared context (building it when needed); -1 without one.
    static int TrustedRootCount();
};
