// OpenSSL's start: called first thing by both programs, before anything else of OpenSSL runs.
#pragma once

// Initialises the TLS library without reading any configuration file (OPENSSL_CONF or the one
// compiled in), so that no file dropped on the computer can change what the library trusts or
// loads; registers no clean-up at exit, which would run while a worker may still be in a request.
// Later calls only return the first call's result. true when the library is ready.
bool InitOpenSsl();
