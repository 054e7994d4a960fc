// Printer port on a serial COM port or a parallel LPT port: overlapped writes confirmed by the transmit-empty event.
#pragma once

#include <memory>
#include "CBasePort.h"
#include "PortThread.h"

class CSerialPort : public CBasePort {
public:
    CSerialPort(const char* portName, int baudRate);
    ~CSerialPort() override;

    int OpenPort() override;
    int InitializePort() override;
    // A write that failed or timed out fails the job (4), as on the other ports: the printer
    // jammed, ran out of paper or was unplugged, and the print worker must try again.
    int SendData(const char* data, int size, int flush) override;
    void ClosePort() override;
    int SendCurrentMemoryPrintData() override;

    // Thread routines: the open attempts (param: the open job) and the port's event watcher (param: the port).
    static unsigned __stdcall ThreadOpenPort(void* param);
    static unsigned __stdcall ThreadRecvCommEvent(void* param);

protected:
    bool IsPortOpen() const override { return m_device.IsValid(); }
    void BeforeAppend() override;

private:
    struct OpenJob;
    struct WriteSlot;
    struct RecvIo;
    enum IoWait { IO_DONE, IO_FAILED, IO_STOPPED, IO_TIMEOUT, IO_STUCK };

    static void TryOpenPort(OpenJob& job);
    void RecvLoop();
    void ReadReceived(HANDLE h, RecvIo& io, bool* stuck);
    IoWait FinishRecvIo(HANDLE h, BOOL started, OVERLAPPED& ov, DWORD ms, DWORD* bytes, DWORD* error);
    bool EnsureWriteSlot();
    void AbortWrite(DWORD* written);
    void StopRecvThread();

    CString m_name;
    int m_baud = 9600;
    CScopedHandle m_device;
    CScopedHandle m_readEvent;             // the receive thread's overlapped record event (manual reset)
    std::unique_ptr<WriteSlot> m_write; // write overlapped record, its event and the bytes in flight
    COMMTIMEOUTS m_savedTimeouts{};
    DCB m_savedState{};
    CPortThread m_recvThread;
    volatile LONG m_close = 0;          // 1 tells the receive thread to stop
    CScopedHandle m_recvExitEvent;         // manual reset, set when the receive thread ends
    CScopedHandle m_writeSuccessEvent;     // auto reset, set on transmit-empty
    CScopedHandle m_stopEvent;             // manual reset, ends the receive thread's waits at once
    int m_initialised = 0;
};
