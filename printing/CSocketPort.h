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
    int EndJob() override;

protected:
    bool IsPortOpen() const override { return m_socket.IsValid(); }

private:
    int Connect();
    int DrainReplies(const char* where, long firstWaitUs);
    int FinishConnection(const char* where);

    CString m_host;
    int m_port = 0;
    bool m_winsock = false;   // WSAStartup succeeded; undone in the destructor
    CSocketHandle m_socket;
    bool m_finished = false;  // our side is shut down and the printer's end was awaited
    bool m_leaveEnd = false;  // the job's last write leaves the end to EndJob
    ULONGLONG m_lastByteAt = 0;  // tick of the job's last write; its settle counts from there
};
