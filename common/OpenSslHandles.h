// Owners of OpenSSL objects: one free call each, movable, never copied.
#pragma once

#include "CScopedHandle.h"
#include <openssl/ssl.h>
#include <openssl/x509.h>

// Each struct gives the scoped owner its empty value, its validity test and the OpenSSL call that
// frees the object. Those calls return nothing, so Close reports true.
struct CSslCtxTraits {
    static SSL_CTX* Empty() { return nullptr; }
    static bool IsValid(SSL_CTX* p) { return p != nullptr; }
    static bool Close(SSL_CTX* p) { SSL_CTX_free(p); return true; }
};

struct CSslTraits {
    static SSL* Empty() { return nullptr; }
    static bool IsValid(SSL* p) { return p != nullptr; }
    static bool Close(SSL* p) { SSL_free(p); return true; }
};

// X509_free drops one reference, so hand over only a certificate whose reference is owned, not a
// borrowed one.
struct CX509Traits {
    static X509* Empty() { return nullptr; }
    static bool IsValid(X509* p) { return p != nullptr; }
    static bool Close(X509* p) { X509_free(p); return true; }
};

typedef CScopedResource<SSL_CTX*, CSslCtxTraits> CSslCtxHandle;
typedef CScopedResource<SSL*, CSslTraits> CSslHandle;
typedef CScopedResource<X509*, CX509Traits> CX509Handle;
