// Bounded waits of a request over a non-blocking socket: select() on the one socket, never longer
// than the step's time-out or than what is left of the request's deadline.
#include "RequestControlIo.h"
#include "WaitUtil.h"
#include <openssl/err.h>

namespace {
enum E_WAIT_FOR { WAIT_READ, WAIT_WRITE, WAIT_CONNECT };

// Waits until the socket is ready or a limit passes: 1 ready, TLS_IO_TIMEOUT, TLS_IO_DEADLINE or
// TLS_IO_FAILED. Time-outs set the Winsock error to WSAETIMEDOUT, as a blocking socket would.
int WaitSocket(const RequestConnectInfo& info, E_WAIT_FOR what, int stepTimeoutMs)
{
    const int left = RemainingMs(info);
    const bool deadlineFirst = left <= stepTimeoutMs;
    const int waitMs = deadlineFirst ? left : stepTimeoutMs;
    if (waitMs <= 0) {
        WSASetLastError(WSAETIMEDOUT);
        return deadlineFirst ? TLS_IO_DEADLINE : TLS_IO_TIMEOUT;
    }
    SOCKET s = info.socket.Get();
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);  // a failed connect shows here on Windows
    timeval tv = { waitMs / 1000, (waitMs % 1000) * 1000 };
    int n = what == WAIT_READ ? select(0, &ready, nullptr, nullptr, &tv)
                              : select(0, nullptr, &ready, what == WAIT_CONNECT ? &failed : nullptr, &tv);
    if (n < 0) return TLS_IO_FAILED;
    if (n == 0) {
        WSASetLastError(WSAETIMEDOUT);
        return deadlineFirst ? TLS_IO_DEADLINE : TLS_IO_TIMEOUT;
    }
    return 1;
}

// The E_TLS_IO code of a TLS call's error other than wanting to read or write.
int EndOfTls(int sslError)
{
    switch (sslError) {
    case SSL_ERROR_ZERO_RETURN:
        return TLS_IO_CLOSED;
    case SSL_ERROR_SYSCALL:
        // A connection that ends without TLS's closing alert is how most servers close it.
        if (ERR_peek_error() == 0 && WSAGetLastError() == 0) return TLS_IO_CLOSED;
        return TLS_IO_FAILED;
    default:
        return TLS_IO_FAILED;
    }
}

// After a TLS call returned ret <= 0: waits for what it asked for and returns 1 to retry, or the
// E_TLS_IO code that ends the step.
int WaitForTls(RequestConnectInfo& info, int ret, int stepTimeoutMs)
{
    info.lastSslError = SSL_get_error(info.ssl.Get(), ret);
    switch (info.lastSslError) {
    case SSL_ERROR_WANT_READ:
        return WaitSocket(info, WAIT_READ, info.limits.receiveTimeoutMs);
    case SSL_ERROR_WANT_WRITE:
        return WaitSocket(info, WAIT_WRITE, stepTimeoutMs);
    default:
        return EndOfTls(info.lastSslError);
    }
}
}

int RemainingMs(const RequestConnectInfo& info)
{
    ULONGLONG now = GetTickCountCompat();
    return now >= info.deadline ? 0 : (int)(info.deadline - now);
}

bool ConnectWithin(RequestConnectInfo& info, const sockaddr_in& addr)
{
    u_long nonBlocking = 1;
    if (ioctlsocket(info.socket.Get(), FIONBIO, &nonBlocking) != 0) return false;
    if (connect(info.socket.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    if (WaitSocket(info, WAIT_CONNECT, info.limits.connectTimeoutMs) != 1) return false;
    int error = 0;
    int size = sizeof error;
    if (getsockopt(info.socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) return false;
    if (error != 0) {
        WSASetLastError(error);
        return false;
    }
    return true;
}

int TlsHandshake(RequestConnectInfo& info)
{
    for (;;) {
        WSASetLastError(0);
        int ret = SSL_connect(info.ssl.Get());
        if (ret == 1) return 1;
        int wait = WaitForTls(info, ret, info.limits.sendTimeoutMs);
        if (wait != 1) return wait == TLS_IO_CLOSED ? TLS_IO_FAILED : wait;
    }
}

int TlsWrite(RequestConnectInfo& info, const char* data, int length)
{
    int done = 0;
    while (done < length) {
        WSASetLastError(0);
        int ret = SSL_write(info.ssl.Get(), data + done, length - done);
        if (ret > 0) {
            done += ret;
            continue;
        }
        int wait = WaitForTls(info, ret, info.limits.sendTimeoutMs);
        if (wait != 1) return wait;
    }
    return done;
}

int TlsRead(RequestConnectInfo& info, char* buffer, int size)
{
    for (;;) {
        WSASetLastError(0);
        int ret = SSL_read(info.ssl.Get(), buffer, size);
        if (ret > 0) return ret;
        int wait = WaitForTls(info, ret, info.limits.sendTimeoutMs);
        if (wait != 1) return wait;
    }
}

int TlsReadArrived(RequestConnectInfo& info, char* buffer, int size)
{
    WSASetLastError(0);
    int ret = SSL_read(info.ssl.Get(), buffer, size);
    if (ret > 0) return ret;
    info.lastSslError = SSL_get_error(info.ssl.Get(), ret);
    if (info.lastSslError == SSL_ERROR_WANT_READ || info.lastSslError == SSL_ERROR_WANT_WRITE) return TLS_IO_TIMEOUT;
    return EndOfTls(info.lastSslError);
}
