// CSerialPort: bounded open on a helper thread, line set-up, overlapped writes bounded by the line's
// speed, the wait for the line to send a job's last bytes, and the receive thread.
#include "CSerialPort.h"
#include "CPrinterLock.h"
#include "CSimpleLog.h"
#include "CZRTCriticalSection.h"
#include "TextFormat.h"
#include "WaitUtil.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace {
const int kOpenAttempts = 10;
const DWORD kOpenRetryMs = 30;
const DWORD kOpenWaitMs = 3000;
// How long a printer may hold the line past the line's own time (printing what its buffer holds, a
// cut) before its bytes count as not taken; as long as a LAN printer's send may wait.
const DWORD kLineMarginMs = 5000;
const DWORD kLookMs = 50;           // how often a wait looks at the stop request and the line
const DWORD kCloseSettleMs = 1000;  // the last bytes leave the port's own shift register
const DWORD kRecvExitWaitMs = 3000;
const DWORD kRecvAfterCloseWaitMs = 1000;
const DWORD kReadWaitMs = 1000;
const DWORD kCancelWaitMs = 1000;   // a cancelled request reports its end within this
const int kMaxReadsPerEvent = 10;
const DWORD kEventMask = EV_RXCHAR | EV_RXFLAG | EV_TXEMPTY | EV_BREAK | EV_ERR;
const DWORD kPurgeReceive = PURGE_RXABORT | PURGE_RXCLEAR;
const DWORD kPurgeTransmit = PURGE_TXABORT | PURGE_TXCLEAR;
const char* const kLpt = " (Ignore it in case of LPT port)";

// When each line will have sent what this program wrote to it, by the line's speed, per device name
// and across jobs: a line may hold far more than its driver counts (a pseudo-terminal under Wine holds
// some 20 KB and counts none of it), and a write behind those bytes is taken only as they go out.
CZRTCriticalSection& LineClockLock()
{
    static CZRTCriticalSection lock;
    return lock;
}

// Guarded by LineClockLock.
std::map<std::string, ULONGLONG>& LineClocks()
{
    static std::map<std::string, ULONGLONG> clocks;
    return clocks;
}

// Bytes that take lineMs are written to the line now: the moment it will have sent them.
ULONGLONG LineFreeAfter(const CString& name, DWORD lineMs)
{
    const ULONGLONG now = GetTickCountCompat();
    CZRTCriticalAutoRelease hold(&LineClockLock());
    ULONGLONG& freeAt = LineClocks()[std::string((LPCSTR)name)];
    freeAt = std::max(freeAt, now) + lineMs;
    return freeAt;
}

// Creates the event or resets the one that exists; logs what failed.
void CreateOrResetEvent(CScopedHandle& event, BOOL manualReset, const char* what, const char* where)
{
    if (event.IsValid()) {
        ResetEvent(event.Get());
        return;
    }
    event.Reset(CreateEventA(nullptr, manualReset, FALSE, nullptr));
    if (!event.IsValid())
        LOG_ERROR("[%s] %s CreateEvent NULL WinError [0x%08x]", where, what, (unsigned)GetLastError());
}
}

// What the open thread works on, apart from the port: the owner frees it once the thread is gone
// (ended, or ended the hard way after the time-out), so neither its stop event nor a device the
// thread opened is left behind. A thread that even termination did not end keeps it.
struct CSerialPort::OpenJob {
    CString name;
    int baud = 0;
    CScopedHandle stop;   // set when the owner stops waiting
    CScopedHandle device; // the opened device, taken by the owner after the thread ended
};

// One write in flight: the bytes stay here, untouched, until the device reported the write's end.
struct CSerialPort::WriteSlot {
    OVERLAPPED ov{};
    CScopedHandle event; // manual reset
    char data[SEND_BUFFER_SIZE];
};

// The receive thread's own request records.
struct CSerialPort::RecvIo {
    OVERLAPPED ov{};
    DWORD mask = 0;
    char data[SEND_BUFFER_SIZE];
};

CSerialPort::CSerialPort(const char* portName, int baudRate)
{
    if (!portName) {
        LOG_ERROR("[%s] Input PortName NULL !!!!!", "CSerialPort::CSerialPort");
        return;
    }
    m_name = portName;
    m_baud = baudRate;
}

CSerialPort::~CSerialPort()
{
    ClosePort();
}

void CSerialPort::TryOpenPort(OpenJob& job)
{
    DWORD error = 0;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        HANDLE h = CreateFileA(job.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            job.device.Reset(h);
            return;
        }
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break; // no such device
        if (!job.stop.IsValid())
            Sleep(kOpenRetryMs);
        else if (WaitForSingleObject(job.stop.Get(), kOpenRetryMs) == WAIT_OBJECT_0)
            break; // the owner stopped waiting
    }
    LOG_ERROR("[%s] CreateFile [%s:%d] Fail ErrorCode [0x%08x]", "CSerialPort::TryOpenPort", (LPCSTR)job.name, job.baud,
              (unsigned)error);
}

unsigned __stdcall CSerialPort::ThreadOpenPort(void* param)
{
    try {
        OpenJob* job = static_cast<OpenJob*>(param);
        if (!job) {
            LOG_ERROR("[%s] Input Param NULL!!!", "CSerialPort::ThreadOpenPort");
            return PRINT_RESULT_NULL_ARG;
        }
        TryOpenPort(*job);
    } catch (...) {
        LOG_ERROR("[%s] Unknown Exception Occured !!!", "CSerialPort::ThreadOpenPort");
    }
    return 0;
}

int CSerialPort::OpenPort()
{
    const char* where = "CSerialPort::OpenPort";
    ClosePort();
    StartJob();
    m_lineHeld = false;
    std::unique_ptr<OpenJob> job(new (std::nothrow) OpenJob);
    if (!job) {
        LOG_ERROR("[%s] CreateFile [%s:%d] Fail", where, (LPCSTR)m_name, m_baud);
        return PRINT_RESULT_PORT_FAIL;
    }
    job->name = m_name;
    job->baud = m_baud;
    job->stop.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));

    CPortThread opener;
    if (opener.Start(ThreadOpenPort, job.get())) {
        LOG_DEBUG("[%s] Try Thread CreateFile [%s:%d]", where, (LPCSTR)m_name, m_baud);
        if (!opener.Join(kOpenWaitMs, true)) {
            if (job->stop.IsValid()) SetEvent(job->stop.Get());
            DWORD error = 0;
            BOOL ended = opener.Terminate(&error);
            LOG_TRACE("[%s] Thread Timeout... Terminate Thread Result [%d] [0x%08x]", where, (int)ended,
                      (unsigned)error);
        }
        if (opener.IsStarted()) {
            // Still running: the job stays with it, deliberately never freed.
            LOG_ERROR("[%s] Open Thread Did Not End... Left To The Process End", where);
            job.release();
        } else {
            m_device = std::move(job->device);
        }
    } else {
        LOG_DEBUG("[%s] Try CreateFile [%s:%d]", where, (LPCSTR)m_name, m_baud);
        TryOpenPort(*job);
        m_device = std::move(job->device);
    }
    if (!m_device.IsValid()) {
        LOG_ERROR("[%s] CreateFile [%s:%d] Fail", where, (LPCSTR)m_name, m_baud);
        return PRINT_RESULT_PORT_FAIL;
    }
    LOG_DEBUG("[%s] Create Success [%s:%d]", where, (LPCSTR)m_name, m_baud);
    return PRINT_RESULT_SUCCESS;
}

int CSerialPort::InitializePort()
{
    const char* where = "CSerialPort::InitializePort";
    if (!m_device.IsValid()) {
        LOG_ERROR("[%s] hCommPort Not Open", where);
        return PRINT_RESULT_PORT_FAIL;
    }
    HANDLE h = m_device.Get();
    if (!GetCommTimeouts(h, &m_savedTimeouts))
        LOG_WARN("[%s] GetCommTimeouts Fail... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);
    // Reads return at once with what has arrived; writes have no device time-out (the writer bounds them).
    COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 0};
    if (!SetCommTimeouts(h, &timeouts))
        LOG_WARN("[%s] SetCommTimeouts Fail... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);
    if (!SetCommMask(h, kEventMask))
        LOG_WARN("[%s] SetCommMask Fail... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);
    if (!SetupComm(h, SEND_BUFFER_SIZE, SEND_BUFFER_SIZE))
        LOG_WARN("[%s] SetupComm Fail... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);
    m_savedState.DCBlength = sizeof m_savedState;
    if (!GetCommState(h, &m_savedState))
        LOG_WARN("[%s] GetCommState Fail... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);
    DCB state = m_savedState;
    state.DCBlength = sizeof state;
    state.BaudRate = (DWORD)m_baud;
    state.ByteSize = 8;
    state.Parity = NOPARITY;
    state.StopBits = ONESTOPBIT;
    if (!SetCommState(h, &state))
        LOG_WARN("[%s] SetCommState Fail... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);
    // The handshake is the port's own, as read: the printer's must match it.
    m_lineBaud = m_baud > 0 ? m_baud : 9600;
    DCB line = {};
    line.DCBlength = sizeof line;
    if (GetCommState(h, &line)) {
        if (line.BaudRate > 0) m_lineBaud = (int)line.BaudRate;
        LOG_INFO("[%s] Line [%s] Baud [%d] 8N1, Handshake CTS [%d] DSR [%d] XON/XOFF [%d] DTR [%d] RTS [%d]", where,
                 (LPCSTR)m_name, m_lineBaud, (int)line.fOutxCtsFlow, (int)line.fOutxDsrFlow, (int)line.fOutX,
                 (int)line.fDtrControl, (int)line.fRtsControl);
        if (m_lineBaud != m_baud)
            LOG_WARN("[%s] Line [%s] Runs At [%d] Baud, Not The [%d] Set", where, (LPCSTR)m_name, m_lineBaud, m_baud);
    }
    // Only what the printer sent is dropped: an earlier job's bytes may still be on their way out.
    if (!PurgeComm(h, kPurgeReceive))
        LOG_WARN("[%s] PurgeComm Fail... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);

    CreateOrResetEvent(m_readEvent, TRUE, "CommRead", where);
    if (EnsureWriteSlot()) ResetEvent(m_write->event.Get());
    CreateOrResetEvent(m_recvExitEvent, TRUE, "RecvThreadSafeExit", where);
    CreateOrResetEvent(m_writeSuccessEvent, FALSE, "WriteSuccess", where);
    CreateOrResetEvent(m_stopEvent, TRUE, "RecvThreadStop", where);

    InterlockedExchange(&m_close, 0);
    if (m_recvThread.IsStarted() && !m_recvThread.IsRunning()) m_recvThread.Join(0, false);
    if (!m_recvThread.IsStarted() && !m_recvThread.Start(ThreadRecvCommEvent, this))
        LOG_ERROR("[%s] CreateThread(RecvCommEvent) Fail ErrorCode [0x%08x]", where, (unsigned)GetLastError());
    m_initialised = 1;
    return PRINT_RESULT_SUCCESS;
}

bool CSerialPort::EnsureWriteSlot()
{
    if (m_write) return true;
    std::unique_ptr<WriteSlot> slot(new (std::nothrow) WriteSlot);
    if (!slot) return false;
    slot->event.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!slot->event.IsValid()) {
        LOG_ERROR("[%s] CommWrite CreateEvent NULL WinError [0x%08x]", "CSerialPort::InitializePort",
                  (unsigned)GetLastError());
        return false;
    }
    m_write = std::move(slot);
    return true;
}

void CSerialPort::BeforeAppend()
{
    DWORD errors = 0;
    COMSTAT status;
    if (!ClearCommError(m_device.Get(), &errors, &status))
        LOG_WARN("[%s] ClearCommError Fail...%s", "CSerialPort::SendData", kLpt);
}

int CSerialPort::SendData(const char* data, int size, int flush)
{
    int r = SendWithContract(data, size, flush, "CSerialPort::SendData", "CommPort INVALID_HANDLE!!!");
    // The job's end: it has printed only once the line has sent what the driver still holds of it.
    if (flush && IsLastJob() && r == PRINT_RESULT_SUCCESS && m_device.IsValid()) r = FailJob(DrainLine());
    return r;
}

DWORD CSerialPort::LineMs(DWORD bytes) const
{
    const ULONGLONG baud = m_lineBaud > 0 ? (ULONGLONG)m_lineBaud : 9600;
    return (DWORD)std::min<ULONGLONG>(bytes * 10000ULL / baud, MAXDWORD / 4);
}

bool CSerialPort::ReadOutQueue(DWORD* queued)
{
    DWORD errors = 0;
    COMSTAT status = {};
    if (!ClearCommError(m_device.Get(), &errors, &status)) return false;
    *queued = status.cbOutQue;
    return true;
}

// Waits while the driver still holds bytes of the job for the line: as long as they keep going out
// the rest gets its own line time again, so a slow printer is no failure however long its sheet,
// while one that stopped taking them fails the job within the time of what is left.
int CSerialPort::DrainLine()
{
    const char* where = "CSerialPort::DrainLine";
    DWORD queued = 0;
    // A port that counts nothing (a parallel port) has only its writes' ends to go by.
    if (!ReadOutQueue(&queued) || queued == 0) return PRINT_RESULT_SUCCESS;
    LOG_DEBUG("[%s] Line Holds [%d] Bytes... Waiting", where, (int)queued);
    DWORD lowest = queued;
    ULONGLONG deadline = GetTickCountCompat() + LineMs(queued) + kLineMarginMs;
    for (;;) {
        if (CPrinterLock::IsJobStopRequested()) {
            LOG_ERROR("[%s] Stop Requested... [%d] Bytes Not Sent", where, (int)queued);
            return PRINT_RESULT_WRITE_FAIL;
        }
        const ULONGLONG now = GetTickCountCompat();
        if (now >= deadline) {
            LOG_ERROR("[%s] Line Did Not Send [%d] Bytes Within [%d] ms", where, (int)queued,
                      (int)(LineMs(lowest) + kLineMarginMs));
            return PRINT_RESULT_WRITE_FAIL;
        }
        const DWORD slice = (DWORD)std::min<ULONGLONG>(kLookMs, deadline - now);
        // The transmit-empty event only wakes the wait early; the driver's count decides.
        if (m_writeSuccessEvent.IsValid())
            WaitForEvent(m_writeSuccessEvent.Get(), slice);
        else
            SleepWithMessagePump(slice);
        if (!ReadOutQueue(&queued)) {
            LOG_ERROR("[%s] ClearCommError Fail ErrorCode [0x%08x]... [%d] Bytes Not Known Sent", where,
                      (unsigned)GetLastError(), (int)lowest);
            return PRINT_RESULT_WRITE_FAIL;
        }
        if (queued == 0) {
            LOG_DEBUG("[%s] Line Sent Everything", where);
            return PRINT_RESULT_SUCCESS;
        }
        if (queued < lowest) {
            lowest = queued;
            deadline = GetTickCountCompat() + LineMs(queued) + kLineMarginMs;
        }
    }
}

// A write that did not end in time is cancelled, and its record is reused only once the device
// reported its end; a device that never does keeps the record for good.
void CSerialPort::AbortWrite(DWORD* written)
{
    HANDLE h = m_device.Get();
    CancelIoEx(h, &m_write->ov);
    if (WaitForSingleObject(m_write->event.Get(), kCancelWaitMs) == WAIT_OBJECT_0) {
        GetOverlappedResult(h, &m_write->ov, written, FALSE);
        return;
    }
    LOG_ERROR("[%s] WriteFile Cancel Not Completed... Write Record Left To The Device",
              "CSerialPort::SendCurrentMemoryPrintData");
    m_write.release(); // deliberately never freed: the device may still complete into it
}

// Writes the pending bytes: done when the device took them all, failed when they were not taken in
// time (the printer stopped reading or holds the line by its handshake) or the job's stop came first.
// In time is by when the line, at its speed, will have sent them behind everything written to it
// before, plus a margin; while the driver's count of what it holds keeps going down, the line is
// moving, and the rest gets its own time from then.
int CSerialPort::SendCurrentMemoryPrintData()
{
    const char* where = "CSerialPort::SendCurrentMemoryPrintData";
    const int pending = m_used;
    LOG_INFO("[%s] PrintData\r\n%s", where, (LPCSTR)BufferToString(m_buffer, pending));
    if (!m_device.IsValid() || pending <= 0 || !EnsureWriteSlot()) {
        LOG_ERROR("[%s] WriteFile Fail... Error Code [%d]", where, PRINT_RESULT_WRITE_FAIL);
        return PRINT_RESULT_WRITE_FAIL;
    }
    if (m_lineHeld) {
        LOG_ERROR("[%s] WriteFile Fail... Line Held Up Earlier In This Job, [%d] Bytes Not Written", where, pending);
        return PRINT_RESULT_WRITE_FAIL;
    }
    HANDLE h = m_device.Get();
    WriteSlot& slot = *m_write;
    memcpy(slot.data, m_buffer, (size_t)pending);
    memset(&slot.ov, 0, sizeof slot.ov);
    slot.ov.hEvent = slot.event.Get();

    DWORD written = 0;
    DWORD error = 0;
    int code = PRINT_RESULT_SUCCESS;
    ULONGLONG deadline = LineFreeAfter(m_name, LineMs((DWORD)pending)) + kLineMarginMs;
    if (WriteFile(h, slot.data, (DWORD)pending, nullptr, &slot.ov)) {
        GetOverlappedResult(h, &slot.ov, &written, FALSE);
        LOG_INFO("[%s] WriteFile Success... Not Pending Send Size [%d:%d]", where, pending, (int)written);
        if ((int)written == pending) return PRINT_RESULT_SUCCESS;
        code = PRINT_RESULT_WRITE_FAIL;
    } else if ((error = GetLastError()) == ERROR_IO_PENDING) {
        const ULONGLONG start = GetTickCountCompat();
        LOG_DEBUG("[%s] WriteFile IO_PENDING DataSize [%d] WaitTime [%d]", where, pending,
                  (int)(deadline > start ? deadline - start : 0));
        DWORD lowest = MAXDWORD, queued = 0;
        bool done = false;
        for (;;) {
            const ULONGLONG now = GetTickCountCompat();
            if (now >= deadline) {
                LOG_ERROR("[%s] WriteFile IO_PENDING Wait Fail... [%d] Bytes Not Taken Within [%d] ms", where, pending,
                          (int)(now - start));
                break;
            }
            const int r = WaitForEvent(slot.ov.hEvent, (DWORD)std::min<ULONGLONG>(kLookMs, deadline - now));
            if (r == 0) {
                done = true;
                break;
            }
            if (r != WAIT_TIMEOUT) {
                LOG_ERROR("[%s] WriteFile IO_PENDING Wait Error [%d]", where, r);
                break;
            }
            if (CPrinterLock::IsJobStopRequested()) {
                LOG_ERROR("[%s] WriteFile IO_PENDING Stop Requested... [%d] Bytes Given Up", where, pending);
                break;
            }
            if (ReadOutQueue(&queued) && queued > 0) {
                if (lowest != MAXDWORD && queued < lowest)
                    deadline = std::max(deadline, GetTickCountCompat() + LineMs(queued) + kLineMarginMs);
                lowest = std::min(lowest, queued);
            }
        }
        if (!done) {
            // The rest of this job is not waited for: the printer is not taking bytes now.
            m_lineHeld = true;
            code = PRINT_RESULT_WRITE_FAIL;
            error = WAIT_TIMEOUT;
            AbortWrite(&written);
        } else if (!GetOverlappedResult(h, &slot.ov, &written, FALSE)) {
            error = GetLastError();
            LOG_ERROR("[%s] WriteFile IO_PENDING Result Fail ErrorCode [0x%08x]", where, (unsigned)error);
            code = PRINT_RESULT_WRITE_FAIL;
        } else {
            DWORD errors = 0;
            COMSTAT status;
            if (!ClearCommError(h, &errors, &status))
                LOG_WARN("[%s] WriteFile IO_PENDING ClearCommError Fail...%s", where, kLpt);
        }
    } else {
        LOG_ERROR("[%s] Write Comport Fail ErrorCode [0x%08x]", where, (unsigned)error);
        code = PRINT_RESULT_WRITE_FAIL;
    }

    if ((int)written != pending) {
        LOG_ERROR("[%s] WriteFile Pending Send Size Not Same [%d : %d]", where, pending, (int)written);
        code = PRINT_RESULT_WRITE_FAIL;
    }
    if (code != PRINT_RESULT_SUCCESS) LOG_ERROR("[%s] WriteFile Fail... Error Code [%d]", where, (int)error);
    return code;
}

CSerialPort::IoWait CSerialPort::FinishRecvIo(HANDLE h, BOOL started, OVERLAPPED& ov, DWORD ms, DWORD* bytes,
                                              DWORD* error)
{
    *bytes = 0;
    *error = 0;
    if (started) {
        GetOverlappedResult(h, &ov, bytes, FALSE);
        return IO_DONE;
    }
    *error = GetLastError();
    if (*error != ERROR_IO_PENDING) return IO_FAILED;
    HANDLE waits[2] = {ov.hEvent, m_stopEvent.Get()};
    DWORD r = WaitForMultipleObjects(2, waits, FALSE, ms);
    if (r == WAIT_OBJECT_0) {
        if (GetOverlappedResult(h, &ov, bytes, FALSE)) return IO_DONE;
        *error = GetLastError();
        return IO_FAILED;
    }
    // Stop, time-out or a failed wait: the request must be over before its record goes away.
    CancelIoEx(h, &ov);
    if (WaitForSingleObject(ov.hEvent, kCancelWaitMs) != WAIT_OBJECT_0) return IO_STUCK;
    GetOverlappedResult(h, &ov, bytes, FALSE);
    *error = ERROR_OPERATION_ABORTED;
    return r == WAIT_OBJECT_0 + 1 ? IO_STOPPED : IO_TIMEOUT;
}

void CSerialPort::ReadReceived(HANDLE h, RecvIo& io, bool* stuck)
{
    const char* where = "CSerialPort::ThreadRecvCommEvent";
    for (int i = 0; i < kMaxReadsPerEvent && !m_close; ++i) {
        memset(&io.ov, 0, sizeof io.ov);
        io.ov.hEvent = m_readEvent.Get();
        DWORD bytes = 0, error = 0;
        BOOL started = ReadFile(h, io.data, MAX_PENDING_SIZE, nullptr, &io.ov);
        IoWait w = FinishRecvIo(h, started, io.ov, kReadWaitMs, &bytes, &error);
        if (w == IO_STUCK) *stuck = true;
        if (w != IO_DONE || bytes == 0) return;
        LOG_DEBUG("[%s] EV_RXCHAR... Data [%s]", where, (LPCSTR)BufferToString(io.data, (int)bytes));
    }
}

void CSerialPort::RecvLoop()
{
    const char* where = "CSerialPort::ThreadRecvCommEvent";
    std::unique_ptr<RecvIo> io(new (std::nothrow) RecvIo);
    bool stuck = false;
    // The owner closes the device only after this thread ended (or, as a last resort, to end its requests).
    HANDLE h = m_device.Get();
    while (io && !stuck && !m_close) {
        memset(&io->ov, 0, sizeof io->ov);
        io->ov.hEvent = m_readEvent.Get();
        io->mask = 0;
        DWORD bytes = 0, error = 0;
        BOOL started = WaitCommEvent(h, &io->mask, &io->ov);
        IoWait w = FinishRecvIo(h, started, io->ov, INFINITE, &bytes, &error);
        if (w == IO_STUCK) stuck = true;
        if (w != IO_DONE) {
            if (w == IO_FAILED && error != ERROR_OPERATION_ABORTED)
                LOG_WARN("[%s] WaitCommEvent Fail ErrorCode [0x%08x]%s", where, (unsigned)error, kLpt);
            break;
        }
        const DWORD mask = io->mask;
        if (mask & EV_TXEMPTY) {
            LOG_DEBUG("[%s] EV_TXEMPTY Call !!! Set Write Success Event", where);
            if (m_writeSuccessEvent.IsValid())
                SetEvent(m_writeSuccessEvent.Get());
            else
                LOG_WARN("[%s] hEventWriteSuccess is NULL !!!", where);
            if (m_lastJob == 1) {
                LOG_DEBUG("[%s] EV_TXEMPTY Call... Thread Close", where);
                break;
            }
        }
        if (mask & EV_ERR) LOG_INFO("[%s] EV_ERR...", where);
        if (mask & EV_BREAK) LOG_INFO("[%s] EV_BREAK...", where);
        if (mask & EV_RXFLAG) LOG_INFO("[%s] EV_RXFLAG...", where);
        if (mask & EV_RXCHAR) {
            LOG_INFO("[%s] EV_RXCHAR...", where);
            ReadReceived(h, *io, &stuck);
        }
    }
    if (stuck) {
        LOG_ERROR("[%s] Cancel Not Completed... Request Record Left To The Device", where);
        io.release(); // deliberately never freed: the device may still complete into it
    }
    if (m_recvExitEvent.IsValid())
        SetEvent(m_recvExitEvent.Get());
    else
        LOG_WARN("[%s] hEventRecvThreadSafeExit is NULL !!!", where);
    LOG_DEBUG("[%s] Thread End !!!", where);
}

unsigned __stdcall CSerialPort::ThreadRecvCommEvent(void* param)
{
    CSerialPort* port = static_cast<CSerialPort*>(param);
    if (!port) {
        LOG_ERROR("[%s] Input Param NULL!!!", "CSerialPort::ThreadRecvCommEvent");
        return PRINT_RESULT_NULL_ARG;
    }
    try {
        port->RecvLoop();
    } catch (...) {
        LOG_ERROR("[%s] Unknown Exception Occured !!!", "CSerialPort::ThreadRecvCommEvent");
    }
    return 0;
}

void CSerialPort::StopRecvThread()
{
    if (!m_recvThread.IsStarted()) return;
    if (m_recvThread.Join(kRecvExitWaitMs, false)) return;
    // A thread that did not see the stop request: closing the device ends every request on it.
    m_device.Reset();
    if (m_recvThread.Join(kRecvAfterCloseWaitMs, false)) return;
    DWORD error = 0;
    BOOL ended = m_recvThread.Terminate(&error);
    LOG_TRACE("[%s] Thread Safe Exit Wait Timeout... Terminate Thread Result [%d] [0x%08x]", "CSerialPort::ClosePort",
              (int)ended, (unsigned)error);
}

void CSerialPort::ClosePort()
{
    const char* where = "CSerialPort::ClosePort";
    if (!m_device.IsValid()) return;
    InterlockedExchange(&m_close, 1);
    if (m_stopEvent.IsValid()) SetEvent(m_stopEvent.Get());
    Sleep(kCloseSettleMs);
    if (m_initialised) {
        // What the printer sent is dropped. The transmit side is purged only of a failed job's bytes
        // that the driver still holds: its sheet prints again whole, with no tail of it first. A job
        // that printed left nothing there, and a line that counts nothing it holds (a pseudo-terminal
        // under Wine) is never purged, since earlier sheets may still be on their way in it.
        DWORD purge = kPurgeReceive;
        DWORD queued = 0;
        if (GetJobResult() != PRINT_RESULT_SUCCESS && ReadOutQueue(&queued) && queued > 0) {
            LOG_WARN("[%s] Failed Job's [%d] Bytes Taken Back From The Line", where, (int)queued);
            purge |= kPurgeTransmit;
        }
        if (!PurgeComm(m_device.Get(), purge))
            LOG_WARN("[%s] PurgeComm... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);
        DWORD errors = 0;
        COMSTAT status;
        if (!ClearCommError(m_device.Get(), &errors, &status))
            LOG_WARN("[%s] ClearCommError... ErrorCode [0x%08x]%s", where, (unsigned)GetLastError(), kLpt);
        m_initialised = 0;
    }
    StopRecvThread();
    const bool closed = m_device.Reset();
    LOG_DEBUG("[%s] Close [%d], [%s:%d]", where, (int)closed, (LPCSTR)m_name, m_baud);
    // The events go only now, so the receive thread never waits on a closed one.
    m_readEvent.Reset();
    m_write.reset();
    m_writeSuccessEvent.Reset();
    m_recvExitEvent.Reset();
    m_stopEvent.Reset();
}
