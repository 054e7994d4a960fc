// OpenSSL's start without a configuration file.
#include "OpenSslInit.h"
#include <openssl/crypto.h>
#include <openssl/ssl.h>

bool InitOpenSsl()
{
    // The first call decides: every later call that asks for the configuration (OpenSSL's own
    // object and provider look-ups do) finds it settled as "none".
    const uint64_t kNoConfig = OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT;
    return OPENSSL_init_crypto(kNoConfig | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr) == 1 &&
           OPENSSL_init_ssl(kNoConfig, nullptr) == 1;
}
