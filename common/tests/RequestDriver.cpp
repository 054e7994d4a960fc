// Test driver of the HTTPS client under Wine, run by the end-to-end tests against the local test server:
//   kesto_request_driver post URL PATH BODYFILE TIMEOUT_MS LOGDIR [COUNT]
//     posts the bytes of BODYFILE (multibyte text) with RequestControl::SSL_Request COUNT times (1)
//     in this one process, logging to LOGDIR; prints "result N" and "response-length N" of the last,
//     its response bytes, then "\nseconds S" (the time of all the posts).
//   kesto_request_driver download URL DEST LOGDIR [DEADLINE_MS [MAX_BYTES [RECEIVE_MS]]]
//     RequestControl::SSL_Request_File into DEST, with the download's deadline, answer ceiling and
//     receive time-out changed when given; prints "result N" and "seconds S".
//   kesto_request_driver dirs
//     prints the folders compiled into OpenSSL, one a line: OPENSSLDIR, MODULESDIR, ENGINESDIR.
//   kesto_request_driver disallow PEMFILE
//     adds the certificate of PEMFILE to the current user's Windows "Disallowed" store.
#include "CSimpleLog.h"
#include "RequestControl.h"
#include "TestSupport.h"
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <wincrypt.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>

CSimpleLog g_Log;

namespace {
double Now()
{
    LARGE_INTEGER freq, t;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)freq.QuadPart;
}

int Post(int argc, char** argv)
{
    std::string body;
    if (!ReadWholeFile(argv[4], body)) {
        fprintf(stderr, "cannot read %s\n", argv[4]);
        return 2;
    }
    g_Log.Init("REQUEST_DRIVER_20", argv[6]);
    int count = argc > 7 ? atoi(argv[7]) : 1;
    RequestControl client;
    CString response;
    BOOL r = FALSE;
    double t0 = Now();
    for (int i = 0; i < count; ++i) {
        response.Empty();
        r = client.SSL_Request(argv[2], argv[3], body.c_str(), "", response, atoi(argv[5]));
    }
    double seconds = Now() - t0;
    _setmode(_fileno(stdout), _O_BINARY);
    printf("result %d\nresponse-length %d\n", (int)r, response.GetLength());
    fwrite((LPCSTR)response, 1, (size_t)response.GetLength(), stdout);
    printf("\nseconds %.3f\n", seconds);
    return 0;
}

int Download(int argc, char** argv)
{
    g_Log.Init("REQUEST_DRIVER_20", argv[4]);
    RequestControl client;
    RequestLimits limits = RequestLimits::Download();
    if (argc > 5) limits.deadlineMs = atoi(argv[5]);
    if (argc > 6) limits.maxAnswerBytes = _atoi64(argv[6]);
    if (argc > 7) limits.receiveTimeoutMs = atoi(argv[7]);
    client.SetDownloadLimits(limits);
    double t0 = Now();
    BOOL r = client.SSL_Request_File(argv[2], argv[3], 2);
    printf("result %d\nseconds %.3f\n", (int)r, Now() - t0);
    return 0;
}

int Disallow(const char* pemFile)
{
    FILE* f = fopen(pemFile, "r");
    X509* cert = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) fclose(f);
    unsigned char* der = nullptr;
    int length = cert ? i2d_X509(cert, &der) : 0;
    HCERTSTORE store = CertOpenSystemStoreA(0, "Disallowed");
    BOOL added = store && length > 0 &&
                 CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, (DWORD)length,
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    printf("disallowed %d\n", added ? 1 : 0);
    if (store) CertCloseStore(store, 0);
    OPENSSL_free(der);
    X509_free(cert);
    return added ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    int rc = 2;
    if ((argc == 7 || argc == 8) && !strcmp(argv[1], "post")) {
        rc = Post(argc, argv);
    } else if (argc >= 5 && argc <= 8 && !strcmp(argv[1], "download")) {
        rc = Download(argc, argv);
    } else if (argc == 2 && !strcmp(argv[1], "dirs")) {
        printf("%s\n%s\n%s\n", OPENSSL_info(OPENSSL_INFO_CONFIG_DIR), OPENSSL_info(OPENSSL_INFO_MODULES_DIR),
               OPENSSL_info(OPENSSL_INFO_ENGINES_DIR));
        rc = 0;
    } else if (argc == 3 && !strcmp(argv[1], "disallow")) {
        rc = Disallow(argv[2]);
    } else {
        fprintf(stderr, "usage: kesto_request_driver post URL PATH BODYFILE TIMEOUT_MS LOGDIR [COUNT] | download URL "
                        "DEST LOGDIR [DEADLINE_MS [MAX_BYTES [RECEIVE_MS]]] | dirs | disallow PEMFILE\n");
    }
    fflush(stdout);
    WSACleanup();
    return rc;
}
