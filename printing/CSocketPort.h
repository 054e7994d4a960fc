// Printer port for a LAN receipt printer: one TCP connection per job, closed so that every byte reaches the printer.
#pragma once

#include "CBasePort.h"
#include "CScopedHandle.h"

class CSocketPort : public CBasePort {
public:
    CSocketPort(const char* host, int port);
    ~CSocketPort() override;

    int OpenPort() override;
    int InitializePort() override;
    // The job's last flush (after SetLastJob) also ends the connection and reports whether the
    // printer took the job.
    int SendData(const char* data, int size, int flush) override;
    void ClosePort() override;
    int SendCurrentMemoryPrintData() override;
    bool CanEndJobApart() const override { return true; }
    void LeaveJobEnd() override { m_leaveEnd = true; }
    bool StepEnd(DWORD* waitMs) override;
    HANDLE EndEvent() const override { return m_endEvent.Get(); }

protected:
    bool IsPortOpen() const override { return m_socket.IsValid(); }

private:
    // The end of a job: the settle after its last byte, then our side shut down and the wait for the
    // printer's side.
    enum EndPhase { END_NONE, END_SETTLE, END_CLOSE, END_OVER };

    int Connect();
    int DrainReplies(const char* where);
    void BeginEnd(const char* where);
    // One step of the end, as StepEnd; the end's failure is the job's.
    bool StepFinish(const char* where, DWORD* waitMs);
    bool EndOver(int result);
    bool EndWaits(ULONGLONG ms, DWORD* waitMs) const;
    // The whole end, waiting where it waits; the job's result.
    int FinishConnection(const char* where);

    CString m_host;
    int m_port = 0;
    bool m_winsock = false;   // WSAStartup succeeded; undone in the destructor
    CSocketHandle m_socket;
    bool m_leaveEnd = false;  // the job's last write leaves the end to StepEnd
    ULONGLONG m_lastByteAt = 0;  // tick of the job's last write; its settle counts from there
    EndPhase m_phase = END_NONE;
    ULONGLONG m_phaseEnd = 0;    // tick at which the settle or the close wait runs out
    CString m_replies;           // what the printer sent back in the settle
    CScopedHandle m_endEvent;    // set by the socket when the printer sends or ends, during the end
};
