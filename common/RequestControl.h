// RequestControl: the HTTPS client, one TCP connection and TLS session per request.
#pragma once

#include "CScopedHandle.h"
#include "OpenSslHandles.h"
#include "afxinet.h"
#include "afxstr.h"
#include <string>

// Limits of one request. Every wait of a request (connect, handshake, send, receive) is bounded by
// its step's time-out and by the request's deadline, whichever comes first, so no server, however
// slowly it answers, holds a request past its deadline. Resolving the host name is the one wait
// outside them: it ends by the system resolver's own time-out.
struct RequestLimits {
    int connectTimeoutMs;      // the TCP connection
    int sendTimeoutMs;         // each wait to send, in the handshake and for the request
    int receiveTimeoutMs;      // each wait for more bytes; after it an answer of unknown length
                               // counts as ended
    int deadlineMs;            // the whole request, from the connection set-up to the last byte
    long long maxAnswerBytes;  // the whole answer, header block included; more is refused
    int readAheadBytes;        // 0: TLS records are read one by one; else read ahead into a buffer
                               // this large, so that a large answer takes few socket reads

    // A report to the webhook: 10 s to connect and for each send, the caller's receive time-out,
    // 30 s in all, and an answer of at most 64 KiB (a webhook answers a few bytes).
    static RequestLimits Report(int receiveTimeoutMs);
    // A download of the update run: 10 s to connect and for each send, 5 s for each receive,
    // 180 s in all, and an answer of at most 128 MiB (held in memory before it is written; modules
    // are a few megabytes), read ahead 1 MiB at a time.
    static RequestLimits Download();
};

// One request's connection; reset at the start of every request, freed by SSL_ResourceFree.
struct RequestConnectInfo {
    INTERNET_PORT port = 0;
    CString server;
    CString object;  // parsed from the URL, not used for the request line
    DWORD serviceType = 0;
    CSslHandle ssl;
    CX509Handle peerCertificate;
    const hostent* hostEntry = nullptr;  // the resolver's own storage, not freed
    const SSL_METHOD* method = nullptr;
    CSslCtxHandle context;
    CSocketHandle socket;
    RequestLimits limits = RequestLimits::Report(10000);
    ULONGLONG deadline = 0;  // tick count at which the request is given up
    int lastSslError = 0;    // SSL_get_error of the last TLS call that did not complete

    // The socket number for log lines: 0 when there is none.
    int SocketNo() const { return socket.IsValid() ? (int)socket.Get() : 0; }
};

// Which operation's log lines the connection set-up writes: the JSON post's, or the file
// download's (no socket line, shorter error texts).
enum E_SSL_INIT_LOG {
    SSL_INIT_LOG_REQUEST = 0,
    SSL_INIT_LOG_FILE = 1,
};

// Method indexes of MakeRequestData.
enum {
    REQUEST_METHOD_POST = 0,
    REQUEST_METHOD_GET = 1,
    REQUEST_METHOD_PUT = 2,
    REQUEST_METHOD_PATCH = 3,
    REQUEST_METHOD_DELETE = 4,
};
// Content-type indexes of MakeRequestData (any other index sends no Content-Type line).
enum {
    REQUEST_CONTENT_TEXT = 1,
    REQUEST_CONTENT_JSON = 2,
    REQUEST_CONTENT_FORM = 3,
};

class RequestControl {
public:
    RequestControl() = default;
    virtual ~RequestControl() = default;
    RequestControl(const RequestControl&) = delete;
    RequestControl& operator=(const RequestControl&) = delete;

    // POSTs body (multibyte JSON, sent as UTF-8) to url with objectPath in the request line.
    // response receives the answer from the line end of its last header on; 1 when it is not
    // empty and the answer is an HTTP status line of 2xx, else 0.
    BOOL SSL_Request(const char* url, const char* objectPath, const char* body, const char* extraHeader,
                     CString& response, int receiveTimeoutMs);

    // Downloads url into localPath (the launcher's update run): the answer must be "200" with one
    // Content-Length that the body received matches exactly, within the download's limits, and no
    // Transfer-Encoding. The read ends as soon as that many bytes of body are in, though the server
    // keeps the connection; bytes past them that have come already are refused. With
    // body, the verified body is handed over too (and localPath may be null), so that a caller
    // that reads it never reads a file back by name, which another process may have replaced.
    BOOL SSL_Request_File(const char* url, const char* localPath, int method, std::string* body = nullptr);

    // Limits of the downloads of this object (RequestLimits::Download() unless changed); the tests
    // shorten them to see a slow or endless server refused.
    void SetDownloadLimits(const RequestLimits& limits) { m_downloadLimits = limits; }

    // Parses url, connects and runs a verified TLS handshake (chain to a trusted root, host name,
    // the name sent in the handshake) within limits, whose deadline starts now. 1 when the
    // connection is ready; on 0 the caller frees info.
    BOOL SSL_Init(const char* url, const RequestLimits& limits, RequestConnectInfo& info,
                  E_SSL_INIT_LOG logStyle = SSL_INIT_LOG_REQUEST);
    // Frees the connection, peer certificate and context and closes the socket; safe on a partly
    // built record and when called twice.
    void SSL_ResourceFree(RequestConnectInfo& info);

    // The request text, byte for byte: request line, Host, Content-Type, extra header, then
    // Content-Length and the body (or the closing blank line).
    static CString MakeRequestData(int method, const char* objectPath, const char* host, int contentType,
                                   const char* extraHeader, const CString& body);

private:
    RequestLimits m_downloadLimits = RequestLimits::Download();
};

// Text of a Winsock error code; "" for a code the table does not know.
CString GetWinsockErrorText(int code);
