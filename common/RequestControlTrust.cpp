// The shared TLS client context and its trust: Windows' roots, less what Windows disallows, plus an
// explicitly handed-in CA file. Never OpenSSL's default folders, which any user could plant.
#include "RequestControlTrust.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "ErrorText.h"
#include "OpenSslHandles.h"
#include "OpenSslInit.h"
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <wincrypt.h>
#include <cstring>
#include <set>
#include <string>

namespace {
const char kName[] = "RequestControlTrust::Load";

struct CCertStoreTraits {
    static HCERTSTORE Empty() { return nullptr; }
    static bool IsValid(HCERTSTORE s) { return s != nullptr; }
    static bool Close(HCERTSTORE s) { return CertCloseStore(s, 0) != FALSE; }
};
typedef CScopedResource<HCERTSTORE, CCertStoreTraits> CCertStoreHandle;

struct CBioTraits {
    static BIO* Empty() { return nullptr; }
    static bool IsValid(BIO* p) { return p != nullptr; }
    static bool Close(BIO* p) { return BIO_free(p) == 1; }
};
typedef CScopedResource<BIO*, CBioTraits> CBioHandle;

// What the first call built; kept to the process end (never freed: a worker may be mid-request
// while static objects are destroyed).
struct CTrust {
    SSL_CTX* context = nullptr;
    int roots = 0;
    // SHA-256 of each certificate the "Disallowed" store names.
    std::set<std::string> disallowed;
};

std::string Fingerprint(const unsigned char* der, size_t length)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    if (EVP_Digest(der, length, md, &mdLength, EVP_sha256(), nullptr) != 1) return std::string();
    return std::string(reinterpret_cast<const char*>(md), mdLength);
}

std::string Fingerprint(X509* cert)
{
    unsigned char* der = nullptr;
    int length = i2d_X509(cert, &der);
    if (length <= 0) return std::string();
    std::string print = Fingerprint(der, (size_t)length);
    OPENSSL_free(der);
    return print;
}

bool IsDisallowed(const CTrust& trust, X509* cert)
{
    return !trust.disallowed.empty() && trust.disallowed.count(Fingerprint(cert)) != 0;
}

// Runs for every certificate of the server's chain once OpenSSL has checked it.
const CTrust& Trust();

int VerifyCallback(int ok, X509_STORE_CTX* store)
{
    if (!ok) return 0;
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    if (cert && IsDisallowed(Trust(), cert)) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        return 0;
    }
    return 1;
}

// A system store of the current user (which shows the computer's certificates too) or of the computer.
CCertStoreHandle OpenSystemStore(const char* name, DWORD location)
{
    CCertStoreHandle store(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, location | CERT_STORE_READONLY_FLAG, name));
    if (!store.IsValid()) {
        DWORD error = GetLastError();
        g_Log.Print(strcmp(name, "ROOT") == 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARN,
                  "[%s] Cannot open the Windows \"%s\" store (%s). WinError [%lu] %s", kName, name,
                  location == CERT_SYSTEM_STORE_LOCAL_MACHINE ? "computer" : "user", error,
                  (LPCSTR)GetErrorText(error));
    }
    return store;
}

void LoadDisallowed(CTrust& trust)
{
    // Both views: what the computer's administrators and what this user marked as not trusted.
    for (DWORD location : { CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE }) {
        CCertStoreHandle system = OpenSystemStore("Disallowed", location);
        if (!system.IsValid()) continue;
        for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(system.Get(), nullptr); cert;
             cert = CertEnumCertificatesInStore(system.Get(), cert)) {
            std::string print = Fingerprint(cert->pbCertEncoded, cert->cbCertEncoded);
            if (!print.empty()) trust.disallowed.insert(print);
        }
    }
}

// Adds cert to the store unless Windows disallows it; counts what was added and what was left out.
void AddRoot(CTrust& trust, X509_STORE* store, X509* cert, int& added, int& refused)
{
    if (IsDisallowed(trust, cert)) {
        ++refused;
    } else if (X509_STORE_add_cert(store, cert) == 1) {
        ++added;
    }
}

int LoadWindowsRoots(CTrust& trust, X509_STORE* store, int& refused)
{
    CCertStoreHandle system = OpenSystemStore("ROOT", CERT_SYSTEM_STORE_CURRENT_USER);
    if (!system.IsValid()) return 0;
    int added = 0;
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(system.Get(), nullptr); cert;
         cert = CertEnumCertificatesInStore(system.Get(), cert)) {
        const unsigned char* der = cert->pbCertEncoded;
        CX509Handle x509(d2i_X509(nullptr, &der, (long)cert->cbCertEncoded));
        if (x509.IsValid()) AddRoot(trust, store, x509.Get(), added, refused);
    }
    return added;
}

// The PEM certificates of the file SSL_CERT_FILE names (the tests' CA); 0 when it is not set.
int LoadCertFile(CTrust& trust, X509_STORE* store, int& refused)
{
    char path[MAX_PATH * 2] = {};
    DWORD n = GetEnvironmentVariableA("SSL_CERT_FILE", path, sizeof path);
    if (n == 0 || n >= sizeof path) return 0;
    CBioHandle file(BIO_new_file(path, "r"));
    if (!file.IsValid()) {
        char text[256] = {};
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        LOG_ERROR("[%s] Cannot read SSL_CERT_FILE [%s] %s", kName, path, text);
        return 0;
    }
    int added = 0;
    for (;;) {
        CX509Handle cert(PEM_read_bio_X509(file.Get(), nullptr, nullptr, nullptr));
        if (!cert.IsValid()) break;
        AddRoot(trust, store, cert.Get(), added, refused);
    }
    LOG_INFO("[%s] SSL_CERT_FILE [%s]: %d certificate(s) trusted", kName, path, added);
    return added;
}

const CTrust* Build()
{
    CTrust* trust = new CTrust;
    if (!InitOpenSsl()) return trust;
    CSslCtxHandle context(SSL_CTX_new(TLS_client_method()));
    if (!context.IsValid()) {
        ERR_clear_error();
        return trust;
    }
    SSL_CTX_set_verify(context.Get(), SSL_VERIFY_PEER, VerifyCallback);
    X509_STORE* store = SSL_CTX_get_cert_store(context.Get());
    LoadDisallowed(*trust);
    int refused = 0;
    int windows = LoadWindowsRoots(*trust, store, refused);
    int file = LoadCertFile(*trust, store, refused);
    ERR_clear_error();
    trust->roots = windows + file;
    LOG_INFO("[%s] Trusted roots [%d]: [%d] from the Windows ROOT store, [%d] from SSL_CERT_FILE, [%d] left out as "
             "named by the Windows Disallowed store ([%d] named)",
             kName, trust->roots, windows, file, refused, (int)trust->disallowed.size());
    if (trust->roots == 0)
        LOG_ERROR("[%s] No trusted roots: the Windows ROOT store gave none and SSL_CERT_FILE none, so every HTTPS "
                  "server will be refused",
                  kName);
    trust->context = context.Release();
    return trust;
}

const CTrust& Trust()
{
    // Built by the first caller; a second thread waits for it (C++ guarantees one initialisation).
    static const CTrust* const trust = Build();
    return *trust;
}
}

SSL_CTX* RequestControlTrust::AcquireContext()
{
    const CTrust& trust = Trust();
    if (!trust.context || SSL_CTX_up_ref(trust.context) != 1) return nullptr;
    return trust.context;
}

int RequestControlTrust::TrustedRootCount()
{
    const CTrust& trust = Trust();
    return trust.context ? trust.roots : -1;
}
