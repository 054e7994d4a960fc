// One printer connection: a send buffer of at most 4095 pending bytes in front of a device, socket or spooler job.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "afxstr.h"

// Results of the printing layer and of the ports: one code space.
enum {
    PRINT_RESULT_SUCCESS = 0,
    PRINT_RESULT_PORT_FAIL = 3,   // port not open, cannot be opened or cannot send
    PRINT_RESULT_WRITE_FAIL = 4,  // write failed or timed out
    PRINT_RESULT_NULL_ARG = 5,
    PRINT_RESULT_UNSUPPORTED = 6, // unsupported port or line type
    PRINT_RESULT_EMPTY_DATA = 7,  // empty data or too many line feeds
    PRINT_RESULT_EMPTY_TEXT = 9,  // empty text or no port object
    PRINT_RESULT_ALLOC_FAIL = 10, // port allocation failed
};

class CBasePort {
public:
    enum { SEND_BUFFER_SIZE = 4096, MAX_PENDING_SIZE = SEND_BUFFER_SIZE - 1 };

    CBasePort();
    virtual ~CBasePort();
    CBasePort(const CBasePort&) = delete;
    CBasePort& operator=(const CBasePort&) = delete;

    virtual int OpenPort() = 0;
    virtual int InitializePort() = 0;
    // Appends size bytes; writes the pending bytes first when they would not fit, and after
    // appending when flush is non-zero. A flush answers for the whole job (see GetJobResult).
    virtual int SendData(const char* data, int size, int flush) = 0;
    // Safe on a closed port.
    virtual void ClosePort() = 0;
    // Writes the pending bytes to the device; the caller empties the buffer.
    virtual int SendCurrentMemoryPrintData() = 0;

    // Set before the job's last write (the serial receive thread ends after it).
    void SetLastJob(int lastJob) { InterlockedExchange(&m_lastJob, lastJob); }
    // A port whose wait for the printer's end of a job may run beside the next job, which goes out on
    // a connection of its own: the LAN port.
    virtual bool CanEndJobApart() const { return false; }
    // Before the job's last write on such a port: that write leaves the job's end to StepEnd.
    virtual void LeaveJobEnd() {}
    // The end LeaveJobEnd left, in steps, so that one thread can wait on the ends of many jobs at once:
    // each step does what is due without waiting. false while the end waits on the printer, with in
    // waitMs the time until the next step is due at the latest (EndEvent, when there is one, is set
    // sooner when the printer sends or ends); true once the end is over (on a port that cannot end
    // apart, at once), and GetJobResult then gives the job's result.
    virtual bool StepEnd(DWORD* waitMs) { *waitMs = 0; return true; }
    virtual HANDLE EndEvent() const { return nullptr; }
    int IsLastJob() const { return (int)m_lastJob; }
    int GetPendingSize() const { return m_used; }
    // The code of the job's first failed write, 0 while every write reached the device. It sticks,
    // as a stream's error state does: bytes lost once leave a hole in the sheet, however the later
    // writes go, so every later flush answers with it. A job is one open of the port.
    int GetJobResult() const { return m_jobResult; }

protected:
    // The send contract shared by every port. where: "CClass::SendData" for the log;
    // notOpenText: the port's own log text for a closed device (after "[where] "). Returns the argument
    // checks' codes, the code of a write of this call that failed, and on a flush the job's result.
    int SendWithContract(const char* data, int size, int flush, const char* where, const char* notOpenText);
    // Records a failure of the job (a port's own end-of-job step, or a write); returns the job's result.
    int FailJob(int code);
    // A new open starts a new job: nothing pending, nothing failed.
    void StartJob();
    virtual bool IsPortOpen() const = 0;
    // Called before data is appended (the serial port clears the device's error state).
    virtual void BeforeAppend() {}
    void ClearBuffer();

    char m_buffer[SEND_BUFFER_SIZE];
    int m_used = 0;
    volatile LONG m_lastJob = 0; // written by the job's thread, read by the serial receive thread

private:
    int m_jobResult = PRINT_RESULT_SUCCESS;
    int FlushPending(const char* where);
    int AppendChunk(const char* data, int size, int flush, const char* where);
};
