// CSocketPort: bounded connect, whole sends with a short drain of the printer's replies, and an orderly end.
#include "CSocketPort.h"
#include "CSimpleLog.h"
#include "TextFormat.h"
#include "WaitUtil.h"
#include <ws2tcpip.h>

namespace {
const int kConnectWaitSec = 3;
const int kMinTcpPort = 1;
const int kMaxTcpPort = 65535;
const DWORD kReceiveTimeoutMs = 3;      // each receive of the drain returns within this
const long kDrainWaitUs = 3000;         // a reply counts as there when it came within this
const int kMaxDrainRounds = 16;         // a printer that chatters on does not hold the job up
const DWORD kSendTimeoutMs = 5000;      // a printer that stopped reading fails the job instead of hanging it
const DWORD kCloseWaitMs = 3000;        // for the printer's end of the connection after our last byte
// Before our end of the job: a printer that died in the job's last bytes resets (or closes) on its
// own within this, while a printer that took the job waits for our end.
const ULONGLONG kEndSettleMs = 100;
// What may wait on our side for a printer that stopped reading; past it the send time-out applies.
const int kSendBufferBytes = 64 * 1024;
// Without the socket's event (it could not be made) the end's steps look again this often.
const DWORD kEndLookMs = 10;

// 1 readable (data, end or reset waiting), 0 not within waitUs, SOCKET_ERROR.
int WaitReadable(SOCKET s, long waitUs)
{
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(s, &rd);
    timeval tv = {waitUs / 1000000, waitUs % 1000000};
    return select(0, &rd, nullptr, nullptr, &tv);
}
}

CSocketPort::CSocketPort(const char* host, int port) : m_port(port)
{
    WSADATA data;
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!host) {
        LOG_ERROR("[%s] Input IP Address NULL !!!!!", "CSocketPort::CSocketPort");
        return;
    }
    m_host = host;
}

CSocketPort::~CSocketPort()
{
    ClosePort();
    if (m_winsock) WSACleanup();
}

int CSocketPort::OpenPort()
{
    ClosePort();
    StartJob();
    m_leaveEnd = false;
    m_lastByteAt = 0;
    m_phase = END_NONE;
    m_replies.Empty();
    m_endEvent.Reset();
    int r = Connect();
    if (r != PRINT_RESULT_SUCCESS) m_socket.Reset(); // nothing can be sent on it
    return r;
}

int CSocketPort::Connect()
{
    const char* where = "CSocketPort::OpenPort";
    // The number may come from a hand-edited file or a settings push: cut to 16 bits it would
    // name another service's port.
    if (m_port < kMinTcpPort || m_port > kMaxTcpPort) {
        LOG_ERROR("[%s] Port Out Of Range [%d] (%d-%d) [%s]", where, m_port, kMinTcpPort, kMaxTcpPort, (LPCSTR)m_host);
        return PRINT_RESULT_PORT_FAIL;
    }
    m_socket.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!m_socket.IsValid()) {
        LOG_ERROR("[%s] Socket create failed.", where);
        return PRINT_RESULT_PORT_FAIL;
    }
    SOCKET s = m_socket.Get();

    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (m_host.IsEmpty() || getaddrinfo(m_host, nullptr, &hints, &found) != 0 || !found) {
        LOG_ERROR("[%s] Error: Cannot gethostbyaddr %s", where, (LPCSTR)m_host);
        return PRINT_RESULT_PORT_FAIL;
    }
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    address.sin_port = htons((u_short)m_port);
    freeaddrinfo(found);

    // No abortive close: closing right after a send must not throw away bytes still on their way.
    linger lg = {0, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg);

    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        LOG_ERROR("[%s] ioctlsocket NonBlock error. (Error code : %d)", where, WSAGetLastError());
        return PRINT_RESULT_PORT_FAIL;
    }
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            LOG_ERROR("[%s] Connect error. (Error code : %d)", where, error);
            return PRINT_RESULT_PORT_FAIL;
        }
    }
    // Writable means connected; a refused connection shows in the exception set (or as a socket
    // error), so it fails at once instead of after the whole wait.
    fd_set wr, ex;
    FD_ZERO(&wr);
    FD_SET(s, &wr);
    FD_ZERO(&ex);
    FD_SET(s, &ex);
    timeval tv = {kConnectWaitSec, 0};
    int n = select(0, nullptr, &wr, &ex, &tv);
    if (n == SOCKET_ERROR) {
        LOG_ERROR("[%s] select error. (Error code : %d)", where, WSAGetLastError());
        return PRINT_RESULT_PORT_FAIL;
    }
    int soError = 0;
    int len = sizeof soError;
    if (n > 0) getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
    // A connection is made only when it has a peer: a refusal that the error word has not caught
    // up with yet still shows here, so it fails as an open instead of as the first send.
    sockaddr_in peer = {};
    int peerLen = sizeof peer;
    if (n > 0 && soError == 0 && FD_ISSET(s, &wr) &&
        getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLen) == SOCKET_ERROR)
        soError = WSAGetLastError();
    if (n == 0 || !FD_ISSET(s, &wr) || soError != 0) {
        LOG_ERROR("[%s] select Not Set fd Error", where);
        if (soError != 0) LOG_ERROR("[%s] Connect error. (Error code : %d)", where, soError);
        return PRINT_RESULT_PORT_FAIL;
    }
    u_long blocking = 0;
    if (ioctlsocket(s, FIONBIO, &blocking) == SOCKET_ERROR) {
        LOG_ERROR("[%s] ioctlsocket Block error. (Error code : %d)", where, WSAGetLastError());
        return PRINT_RESULT_PORT_FAIL;
    }
    return PRINT_RESULT_SUCCESS;
}

int CSocketPort::InitializePort()
{
    const char* where = "CSocketPort::InitializePort";
    if (!m_socket.IsValid()) {
        LOG_ERROR("[%s] Socket INVALID_HANDLE!!!", where);
        return PRINT_RESULT_PORT_FAIL;
    }
    DWORD receiveMs = kReceiveTimeoutMs;
    setsockopt(m_socket.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveMs), sizeof receiveMs);
    DWORD sendMs = kSendTimeoutMs;
    setsockopt(m_socket.Get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendMs), sizeof sendMs);
    int sendBuffer = kSendBufferBytes;
    setsockopt(m_socket.Get(), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer), sizeof sendBuffer);
    return PRINT_RESULT_SUCCESS;
}

int CSocketPort::SendData(const char* data, int size, int flush)
{
    const char* where = "CSocketPort::SendData";
    int r = SendWithContract(data, size, flush, where, "Socket INVALID_HANDLE!!!");
    if (r == PRINT_RESULT_SUCCESS && flush && m_lastJob == 1) {
        m_lastByteAt = GetTickCountCompat();
        if (!m_leaveEnd) r = FinishConnection(where);
    }
    return r;
}

bool CSocketPort::StepEnd(DWORD* waitMs) { return StepFinish("CSocketPort::StepEnd", waitMs); }

// Collects what the printer sent back after a write (status bytes, not interpreted). The printer
// closing its end in the middle of a job is a failed job.
int CSocketPort::DrainReplies(const char* where)
{
    SOCKET s = m_socket.Get();
    CString replies;
    for (int round = 0; round < kMaxDrainRounds && WaitReadable(s, kDrainWaitUs) == 1; ++round) {
        char reply[MAX_PENDING_SIZE];
        int n = recv(s, reply, sizeof reply, 0);
        if (n > 0) {
            replies += BufferToString(reply, n);
            continue;
        }
        int error = n == 0 ? 0 : WSAGetLastError();
        if (error == WSAETIMEDOUT || error == WSAEWOULDBLOCK) break;
        if (n == 0)
            LOG_ERROR("[%s] Printer Closed The Connection", where);
        else
            LOG_ERROR("[%s] recv WSA Error [%d]", where, error);
        return PRINT_RESULT_PORT_FAIL;
    }
    LOG_DEBUG("[%s] send Success, Recv Data [%s]", where, (LPCSTR)replies);
    return PRINT_RESULT_SUCCESS;
}

int CSocketPort::SendCurrentMemoryPrintData()
{
    const char* where = "CSocketPort::SendCurrentMemoryPrintData";
    LOG_INFO("[%s] PrintData\r\n%s", where, (LPCSTR)BufferToString(m_buffer, m_used));
    if (GetJobResult() != PRINT_RESULT_SUCCESS) {
        // After a failed or timed-out send the connection is in no state to carry more of the job.
        LOG_ERROR("[%s] Connection Broken... Send Skipped", where);
        return PRINT_RESULT_PORT_FAIL;
    }
    SOCKET s = m_socket.Get();
    for (int sent = 0; sent < m_used;) {
        int n = send(s, m_buffer + sent, m_used - sent, 0);
        if (n == SOCKET_ERROR || n <= 0) {
            LOG_ERROR("[%s] send WSA Error [%d]", where, WSAGetLastError());
            return PRINT_RESULT_PORT_FAIL;
        }
        sent += n;
    }
    return DrainReplies(where);
}

// The end of a job, in steps that never wait: the settle (up to 100 ms from the job's last byte, in
// which a printer that died in the job's last bytes resets or closes on its own), then our side shut
// down and a bounded wait for the printer to close its side, which says it read everything. A printer
// that stays open costs the bounded wait; one that answers our end with a reset took the whole job
// too (a printer that died in the middle of the job shows that before our end). Neither is printed
// again.
void CSocketPort::BeginEnd(const char* where)
{
    SOCKET s = m_socket.Get();
    // The settle counts from the job's last byte: an end that ran beside the next job may find it over.
    const ULONGLONG now = GetTickCountCompat();
    m_phaseEnd = (m_lastByteAt != 0 ? m_lastByteAt : now) + kEndSettleMs;
    m_phase = END_SETTLE;
    // From here on nothing is sent: the reads of the end never wait, and the socket's event wakes
    // whoever waits for the end when the printer sends or ends.
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR)
        LOG_WARN("[%s] ioctlsocket NonBlock error. (Error code : %d)", where, WSAGetLastError());
    m_endEvent.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (m_endEvent.IsValid() && WSAEventSelect(s, m_endEvent.Get(), FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        LOG_WARN("[%s] WSAEventSelect error. (Error code : %d)", where, WSAGetLastError());
        m_endEvent.Reset();
    }
}

bool CSocketPort::StepFinish(const char* where, DWORD* waitMs)
{
    *waitMs = 0;
    if (m_phase == END_OVER) return true;
    if (!m_socket.IsValid()) return EndOver(GetJobResult());
    if (m_phase == END_NONE) BeginEnd(where);
    SOCKET s = m_socket.Get();
    // What the printer sent, or how it ended, since the last step; the event is set again by what
    // comes after these reads.
    if (m_endEvent.IsValid()) ResetEvent(m_endEvent.Get());
    for (int round = 0; round < kMaxDrainRounds; ++round) {
        char reply[MAX_PENDING_SIZE];
        int n = recv(s, reply, sizeof reply, 0);
        if (n > 0) {
            if (m_phase == END_SETTLE) m_replies += BufferToString(reply, n);
            continue;
        }
        int error = n == 0 ? 0 : WSAGetLastError();
        if (error == WSAEWOULDBLOCK || error == WSAETIMEDOUT) break;
        if (m_phase == END_SETTLE) {
            if (n == 0)
                LOG_ERROR("[%s] Printer Closed The Connection", where);
            else
                LOG_ERROR("[%s] recv WSA Error [%d]", where, error);
            return EndOver(PRINT_RESULT_PORT_FAIL);
        }
        if (n == 0)
            LOG_DEBUG("[%s] Printer Closed After The Job", where);
        else
            LOG_WARN("[%s] Printer Reset After The Job [%d]", where, error);
        return EndOver(PRINT_RESULT_SUCCESS);
    }
    const ULONGLONG now = GetTickCountCompat();
    if (now < m_phaseEnd) return EndWaits(m_phaseEnd - now, waitMs);
    if (m_phase == END_SETTLE) {
        LOG_DEBUG("[%s] send Success, Recv Data [%s]", where, (LPCSTR)m_replies);
        if (shutdown(s, SD_SEND) == SOCKET_ERROR) {
            LOG_ERROR("[%s] shutdown WSA Error [%d]", where, WSAGetLastError());
            return EndOver(PRINT_RESULT_PORT_FAIL);
        }
        m_phase = END_CLOSE;
        m_phaseEnd = now + kCloseWaitMs;
        return EndWaits(kCloseWaitMs, waitMs);
    }
    LOG_WARN("[%s] Printer Did Not Close Within [%d] ms", where, (int)kCloseWaitMs);
    return EndOver(PRINT_RESULT_SUCCESS);
}

bool CSocketPort::EndOver(int result)
{
    m_phase = END_OVER;
    FailJob(result);
    return true;
}

bool CSocketPort::EndWaits(ULONGLONG ms, DWORD* waitMs) const
{
    *waitMs = (DWORD)(m_endEvent.IsValid() || ms < kEndLookMs ? ms : kEndLookMs);
    return false;
}

int CSocketPort::FinishConnection(const char* where)
{
    DWORD waitMs = 0;
    while (!StepFinish(where, &waitMs)) {
        if (m_endEvent.IsValid())
            WaitForSingleObject(m_endEvent.Get(), waitMs);
        else
            Sleep(waitMs);
    }
    return GetJobResult();
}

void CSocketPort::ClosePort()
{
    const char* where = "CSocketPort::ClosePort";
    if (!m_socket.IsValid()) return;
    // A job that ended without its last flush still gets an orderly end.
    if (m_phase != END_OVER && GetJobResult() == PRINT_RESULT_SUCCESS) FinishConnection(where);
    m_socket.Reset();
    LOG_DEBUG("[%s] Close", where);
}
