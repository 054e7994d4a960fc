// RequestControl: connection set-up with a verified TLS session, the request text, and the JSON post.
#include "RequestControl.h"
#include "CSimpleLog.h"
#include "OpenSslInit.h"
#include "RequestControlHttp.h"
#include "RequestControlIo.h"
#include "RequestControlTrust.h"
#include "TextFormat.h"
#include "WaitUtil.h"
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <vector>

namespace {
// Size of one read only: SSL_Request gathers the pieces in a growing buffer, and the length of the
// whole answer is bounded by maxAnswerBytes.
const int kReadChunk = 10000;

// The first queued OpenSSL error and its text.
unsigned long TakeOpenSslError(CString& text)
{
    // ERR_get_error returns 0 on an empty queue; buf then stays all zero and the text comes out as
    // "".
    unsigned long code = ERR_get_error();
    char buf[256] = {};
    if (code) ERR_error_string_n(code, buf, sizeof buf);
    text = buf;
    // Later entries go too: SSL_get_error looks at this thread's queue, so one left behind could
    // make the next TLS call look failed.
    ERR_clear_error();
    return code;
}

// Logging may touch the thread's last error; the caller reads the Winsock error after the log line.
class CKeepWinsockError {
public:
    // The code is taken at construction and put back at the end of the scope, so the object must
    // be declared before the log call, and the caller's WSAGetLastError then sees the value from
    // before it.
    CKeepWinsockError() : m_code(WSAGetLastError()) {}
    ~CKeepWinsockError() { WSASetLastError(m_code); }
    int Code() const { return m_code; }
private:
    int m_code;
};
}

RequestLimits RequestLimits::Report(int receiveTimeoutMs)
{
    // The values follow the field order of RequestLimits. A time-out of 0 or less becomes 10000;
    // one of 60000 is kept, but the 30000 of the whole request ends the wait first.
    return RequestLimits{ 10000, 10000, receiveTimeoutMs > 0 ? receiveTimeoutMs : 10000, 30000, 64 * 1024, 0 };
}

RequestLimits RequestLimits::Download()
{
    // A download may run for 180 s as long as bytes keep coming: a single silence of 5 s already
    // ends the read.
    return RequestLimits{ 10000, 10000, 5000, 180000, 128LL * 1024 * 1024, 1 << 20 };
}

CString GetWinsockErrorText(int code)
{
    struct Entry { int code; const char* text; };
    static const Entry kTable[] = {
        { 10004, "Interrupted system call." },
        { 10009, "Bad file number." },
        { 10013, "Permission denied." },
        { 10014, "Bad address." },
        { 10022, "Invalid argument." },
        { 10024, "Too many open files." },
        { 10035, "Operation would block." },
        { 10036, "Operation now in progress." },
        { 10037, "Operation already in progress." },
        { 10038, "Socket operation on nonsocket." },
        { 10039, "Destination address required." },
        { 10040, "Message too long." },
        { 10041, "Protocol wrong type for socket." },
        { 10042, "Protocol not available." },
        { 10043, "Protocol not supported." },
        { 10044, "Socket type not supported." },
        { 10045, "Operation not supported on socket." },
        { 10046, "Protocol family not supported." },
        { 10047, "Address family not supported by protocol family." },
        { 10048, "Address already in use." },
        { 10049, "Cannot assign requested address." },
        { 10050, "Network is down." },
        { 10051, "Network is unreachable." },
        { 10052, "Network dropped connection on reset." },
        { 10053, "Software caused connection abort." },
        { 10054, "Connection reset by peer." },
        { 10055, "No buffer space available." },
        { 10056, "Socket is already connected." },
        { 10057, "Socket is not connected." },
        { 10058, "Cannot send after socket shutdown." },
        { 10059, "Too many references: cannot splice." },
        { 10060, "Connection timed out." },
        { 10061, "Connection refused." },
        { 10062, "Too many levels of symbolic links." },
        { 10063, "File name too long." },
        { 10064, "Host is down." },
        { 10065, "No route to host." },
        { 10091, "Returned by WSAStartup(), indicating that the network subsystem is unusable." },
        { 10092, "Returned by WSAStartup(), indicating that the Windows Sockets DLL cannot support this application." },
        { 10093, "Winsock not initialized. " },
        { 10101, "Disconnect." },
        { 11001, "Host not found." },
        { 11002, "Nonauthoritative host not found." },
        { 11003, "Nonrecoverable error." },
        { 11004, "Valid name, no data record of requested type." },
    };
    // The first match wins and the search does not depend on the table's order, so a new code may
    // be added at any place.
    for (const Entry& e : kTable)
        if (e.code == code) return CString(e.text);
    return CString();
}

CString RequestControl::MakeRequestData(int method, const char* objectPath, const char* host, int contentType,
                                        const char* extraHeader, const CString& body)
{
    // The order must match the REQUEST_METHOD_ indexes; an index outside 0 to 4 falls back to GET.
    // SSL_Request_File numbers its methods differently: there 1 is POST, here 1 is GET.
    static const char* const kMethods[] = { "POST", "GET", "PUT", "PATCH", "DELETE" };
    CString out = (method >= 0 && method < 5) ? kMethods[method] : "GET";
    if (objectPath && *objectPath) out.AppendFormat(" %s", objectPath);
    // Under HTTP/1.0 the server normally closes after its answer, and SSL_Request counts on that:
    // it reads until the close and does not look at the answer's Content-Length.
    out += " HTTP/1.0\r\n";
    if (host && *host) out.AppendFormat("Host: %s", host);
    out += "\r\n";
    switch (contentType) {
    case REQUEST_CONTENT_TEXT: out += "Content-Type: text/plain\r\n"; break;
    case REQUEST_CONTENT_JSON: out += "Content-Type: application/json\r\n"; break;
    case REQUEST_CONTENT_FORM: out += "Content-Type: application/x-www-form-urlencoded\r\n"; break;
    default: break;
    }
    // The line end is added here, so extraHeader must come without one at its end; a second "\r\n"
    // would close the header block before Content-Length.
    if (extraHeader && *extraHeader) out.AppendFormat("%s\r\n", extraHeader);
    if (!body.IsEmpty()) {
        // GetLength counts bytes, so the body must already be in its final encoding: converting it
        // later would make the number wrong. A body of "{}" gives "Content-Length: 2". The body is
        // appended, not formatted, so a percent sign in it stays as it is.
        out.AppendFormat("Content-Length: %d\r\n\r\n", body.GetLength());
        out += body;
    } else {
        out += "\r\n\r\n";
    }
    return out;
}

void RequestControl::SSL_ResourceFree(RequestConnectInfo& info)
{
    // The session goes before the socket, whose descriptor it uses. Callers that report a Winsock
    // error read it before this call, as closing a socket may change it.
    info.ssl.Reset();
    info.peerCertificate.Reset();
    info.context.Reset();
    info.socket.Reset();
}

// Runs in fixed order: parse the URL, prepare the TLS session, create the socket, resolve,
// connect, shake hands, fetch the certificate. Each step needs the ones before it, and a failure
// returns at once with info partly filled.
BOOL RequestControl::SSL_Init(const char* url, const RequestLimits& limits, RequestConnectInfo& info,
                              E_SSL_INIT_LOG logStyle)
{
    const char* const name = "RequestControl::SSL_Init";
    // Changes only the log lines; both kinds of request go through the same steps and checks.
    const bool file = logStyle == SSL_INIT_LOG_FILE;
    // A record used before gives up its old connection first, so nothing of an earlier request is
    // carried into this one.
    SSL_ResourceFree(info);
    info.port = 0;
    info.server.Empty();
    info.object.Empty();
    info.serviceType = 0;
    info.hostEntry = nullptr;
    info.method = nullptr;
    info.limits = limits;
    // An absolute tick count, so time spent in one step is gone for the next: with 30000 ms, a
    // connection that took 4 s leaves 26 s for the rest. A negative limit counts as 0, since the
    // cast would turn it into a huge wait.
    info.deadline = GetTickCountCompat() + (ULONGLONG)(limits.deadlineMs > 0 ? limits.deadlineMs : 0);
    info.lastSslError = 0;
    // An unparsable URL leaves the server empty, which the resolver then refuses.
    AfxParseURL(url, info.serviceType, info.server, info.object, info.port);

    if (!InitOpenSsl()) {
        LOG_ERROR(file ? "[%s] Could not initialize the OpenSSL library." : "[%s] Could not initialize the OpenSSL library",
                  name);
        return FALSE;
    }

    // One context for the run: its trust is loaded once, at the first request.
    info.method = TLS_client_method();
    info.context.Reset(RequestControlTrust::AcquireContext());
    if (!info.context.IsValid()) {
        LOG_ERROR(file ? "[%s] Unable to create a new SSL context structure." : "[%s] Unable to create a new SSL context structure",
                  name);
        return FALSE;
    }
    // SSL_Request logs the Winsock error after any failure here; clearing it keeps a code from
    // earlier work out of that line when the TLS set-up fails without a socket call.
    WSASetLastError(0);
    info.ssl.Reset(SSL_new(info.context.Get()));
    // Without a server name the resolver refuses the request below. The name must be one of the
    // certificate's subject alternative names: its subject's common name is never taken in their place.
    bool named = info.ssl.IsValid() &&
                 (info.server.IsEmpty() || (SSL_set_tlsext_host_name(info.ssl.Get(), (LPCSTR)info.server) == 1 &&
                                            SSL_set1_host(info.ssl.Get(), info.server) == 1));
    if (named) SSL_set_hostflags(info.ssl.Get(), X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    if (!named) {
        LOG_ERROR(file ? "[%s] Unable to create a new SSL context structure." : "[%s] Unable to create a new SSL context structure",
                  name);
        return FALSE;
    }
    if (limits.readAheadBytes > 0) {
        // Before the handshake, which allocates the read buffer: whole records, many per socket read.
        SSL_set_read_ahead(info.ssl.Get(), 1);
        SSL_set_default_read_buffer_len(info.ssl.Get(), (size_t)limits.readAheadBytes);
    }

    // IPv4 only, which is why the resolver's answer is checked for AF_INET below.
    info.socket.Reset(socket(AF_INET, SOCK_STREAM, 0));
    if (!info.socket.IsValid()) {
        CKeepWinsockError keep;
        LOG_ERROR(file ? "[%s] Invalid Socket returned." : "[%s] socket(AF_INET,SOCK_STREAM, 0)) == INVALID_SOCKET", name);
        return FALSE;
    }
    if (!file) LOG_INFO("[%s] Created new socket. (Socket No : %d)", name, info.SocketNo());

    // Closing resets the connection instead of lingering.
    linger noLinger = { 1, 0 };
    // With a linger time of 0, closing drops data not yet sent, so on success the socket is closed
    // only after the answer has been read.
    setsockopt(info.socket.Get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&noLinger), sizeof noLinger);

    // The result lives in Winsock's storage for this thread and the next lookup overwrites it, so
    // the address is copied out below before anything else is resolved.
    info.hostEntry = info.server.IsEmpty() ? nullptr : gethostbyname(info.server);
    if (!info.hostEntry || info.hostEntry->h_addrtype != AF_INET || !info.hostEntry->h_addr_list[0]) {
        // In these two cases the resolver was not called or did not fail, so no error code exists
        // and one is set here. A failed lookup keeps the code gethostbyname left.
        if (info.server.IsEmpty() || (info.hostEntry && info.hostEntry->h_addrtype != AF_INET))
            WSASetLastError(WSAHOST_NOT_FOUND);
        CKeepWinsockError keep;
        if (file)
            LOG_ERROR("[%s] Error: Cannot resolve hostname.", name);
        else
            LOG_ERROR("[%s] Error: Cannot resolve hostname. (Socket No : %d, Code : %d)", name, info.SocketNo(), keep.Code());
        return FALSE;
    }

    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(info.port);
    // The resolver gives the address in network byte order already, so it is copied unchanged,
    // while the port needs htons: 443 goes out as the bytes 01 BB. Only the first address of the
    // list is tried.
    memcpy(&addr.sin_addr, info.hostEntry->h_addr_list[0], sizeof addr.sin_addr);
    if (!ConnectWithin(info, addr)) {
        CKeepWinsockError keep;
        LOG_ERROR(file ? "[%s] connect ERROR." : "[%s] Connect Error occured. (Socket No : %d)", name, info.SocketNo());
        return FALSE;
    }

    // The session borrows the descriptor and does not close it; info.socket stays the owner.
    SSL_set_fd(info.ssl.Get(), (int)info.socket.Get());
    int res = TlsHandshake(info);
    if (res != 1) {
        CKeepWinsockError keep;
        CString msg;
        unsigned long err = TakeOpenSslError(msg);
        // Asked for separately because the queued error often says only that verification failed,
        // while this names the reason, such as an expired certificate or a wrong host name.
        long verify = SSL_get_verify_result(info.ssl.Get());
        if (file)
            LOG_ERROR("[%s] Error: Could not build a SSL session. res[%d] err[%lu] msg[%s]", name, -1, err, (LPCSTR)msg);
        else
            LOG_ERROR("[%s] Error: Could not build a SSL session. (Socket No : %d, res : %d, err : %lu, msg : %s", name,
                      info.SocketNo(), -1, err, (LPCSTR)msg);
        if (verify != X509_V_OK)
            LOG_ERROR("[%s] Certificate verify result [%ld] %s", name, verify, X509_verify_cert_error_string(verify));
        if (res == TLS_IO_DEADLINE) LOG_ERROR("[%s] The request's deadline of %d ms passed", name, limits.deadlineMs);
        return FALSE;
    }

#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    // Both calls return a counted reference, which the handle owns and has to release; OpenSSL 3.0
    // renamed the function to say so.
    info.peerCertificate.Reset(SSL_get1_peer_certificate(info.ssl.Get()));
#else
    info.peerCertificate.Reset(SSL_get_peer_certificate(info.ssl.Get()));
#endif
    // The verify result also reads X509_V_OK when the peer sent no certificate, so its presence is
    // checked on its own.
    if (!info.peerCertificate.IsValid()) {
        LOG_ERROR(file ? "[%s] Error: Could not get a certificate." : "[%s] Error: Could not get a certificate (Socket No : %d)",
                  name, info.SocketNo());
        return FALSE;
    }
    return TRUE;
}

BOOL RequestControl::SSL_Request(const char* url, const char* objectPath, const char* body, const char* extraHeader,
                                 CString& response, int receiveTimeoutMs)
{
    const char* const name = "RequestControl::SSL_Request";
    const RequestLimits limits = RequestLimits::Report(receiveTimeoutMs);
    RequestConnectInfo info;
    // Takes the code before it logs, and must run before SSL_ResourceFree: after it the code may
    // have changed and the socket number would read 0.
    auto logWinsockError = [&]() {
        int code = WSAGetLastError();
        LOG_INFO("[%s] Error Code Information (Socket No : %d, Code : %d, Description : %s)", name, info.SocketNo(), code,
                 (LPCSTR)GetWinsockErrorText(code));
    };
    if (!SSL_Init(url, limits, info)) {
        logWinsockError();
        SSL_ResourceFree(info);
        return FALSE;
    }

    // The request line takes the caller's objectPath, not the path parsed from url. The body
    // becomes UTF-8 before MakeRequestData measures it, and a null body is sent as an empty one.
    CString request = MakeRequestData(REQUEST_METHOD_POST, objectPath, info.server, REQUEST_CONTENT_JSON, extraHeader,
                                      AnsiToUtf8(CString(body ? body : "")));
    int written = TlsWrite(info, (LPCSTR)request, request.GetLength());
    if (written <= 0) {
        if (written == TLS_IO_DEADLINE) LOG_ERROR("[%s] The request's deadline of %d ms passed", name, limits.deadlineMs);
        logWinsockError();
        SSL_ResourceFree(info);
        return FALSE;
    }

    // Until the server closes or stays silent for the receive time-out; a server that trickles its
    // answer is cut off at the deadline, one that sends without end at the answer's cap.
    std::vector<char> received;
    bool refused = false;
    char buf[kReadChunk];
    for (;;) {
        int n = TlsRead(info, buf, sizeof buf);
        if (n == TLS_IO_DEADLINE) {
            LOG_ERROR("[%s] The request's deadline of %d ms passed after %d byte(s) of the answer", name,
                      limits.deadlineMs, (int)received.size());
            refused = true;
        }
        // A close, a silence and a read error all end the loop alike; whether what has arrived is
        // good enough is decided below by its status line.
        if (n <= 0) break;
        // Checked before the bytes are stored, so the buffer does not pass the cap: with 60000 of
        // 65536 bytes in, a read of 5536 still fits and one of 6000 is refused.
        if ((long long)(received.size() + n) > limits.maxAnswerBytes) {
            LOG_ERROR("[%s] The answer is longer than %lld bytes: refused", name, limits.maxAnswerBytes);
            refused = true;
            break;
        }
        received.insert(received.end(), buf, buf + n);
    }
    ERR_clear_error();

    CString text(received.data(), (int)received.size());
    int blank = text.Find("\r\n\r\n");
    // Skips only the first of the two line ends: for "HTTP/1.0 200 OK\r\n\r\nok" blank is 15 and
    // response becomes "\r\nok". An answer with headers but no body therefore still gives a
    // response that is not empty.
    if (blank > 0 && !refused) response = text.Mid(blank + 2);
    // A status line "HTTP/x.y 2nn": the webhook took the request. Anything else (an error status,
    // an answer that is not HTTP) is a failure, whatever else came back.
    const int status = ParseHttpStatus(received.data(), (int)received.size());
    // A refused answer fails even when its status line said 200, because it was cut off before its
    // end.
    BOOL result = (!refused && !response.IsEmpty() && status >= 200 && status <= 299) ? TRUE : FALSE;
    // Only the header part goes to the log, not the body. This line comes before the release,
    // while SocketNo still has a socket to show.
    LOG_INFO("[%s] Commproc Result. (Socket no : %d, ret : %d, Send length :%d, \r\nData : %s)", name, info.SocketNo(),
             (int)result, written, (LPCSTR)LogExcerpt(text.Left(blank + 2)));
    SSL_ResourceFree(info);
    LOG_TRACE("[%s] Socket Commproc ended. SSL_ResourceFree Called.", name);
    return result;
}
