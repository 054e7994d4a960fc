// The bounded waits of one request: connect, handshake, send and receive over a non-blocking
// socket, each wait limited by its step's time-out and by the request's deadline.
#pragma once

#include "RequestControl.h"

// Results of the TLS steps below that are not a count of bytes.
enum E_TLS_IO {
    TLS_IO_CLOSED = 0,     // the server closed the connection
    TLS_IO_TIMEOUT = -1,   // the step's own time-out passed without progress
    TLS_IO_DEADLINE = -2,  // the request's deadline passed
    TLS_IO_FAILED = -3,    // a TLS or socket error (in the OpenSSL error queue or the Winsock error)
};

// Connects info's socket to addr within the connect time-out and the deadline. On failure the
// Winsock error holds the cause (WSAETIMEDOUT for a time-out) and the result is false.
bool ConnectWithin(RequestConnectInfo& info, const sockaddr_in& addr);

// Runs the TLS handshake: 1 when it completed, else an E_TLS_IO code (the Winsock error is
// WSAETIMEDOUT after a time-out).
int TlsHandshake(RequestConnectInfo& info);

// Sends all length bytes: length when sent, else an E_TLS_IO code.
int TlsWrite(RequestConnectInfo& info, const char* data, int length);

// Reads what arrives, up to size bytes: the count read (> 0), else an E_TLS_IO code.
// TLS_IO_TIMEOUT means nothing came within the receive time-out.
int TlsRead(RequestConnectInfo& info, char* buffer, int size);

// Reads what has arrived already, up to size bytes, without waiting: the count read (> 0),
// TLS_IO_TIMEOUT when nothing has (or only part of a TLS record), else an E_TLS_IO code.
int TlsReadArrived(RequestConnectInfo& info, char* buffer, int size);

// Milliseconds left before the deadline (0 once it passed).
int RemainingMs(const RequestConnectInfo& info);
