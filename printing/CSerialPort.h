// Printer port on a serial COM port or a parallel LPT port: overlapped writes bounded by the line's speed,
// and a job that counts only once the line has sent all of it.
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
    // jammed, ran out of paper or was unplugged, and the print worker must try again. The job's last
    // write (after SetLastJob) also waits until the line has sent every byte it holds.
    int SendData(const char* data, int size, int flush) override;
    void ClosePort() override;
    int SendCurrentMemoryPrintData() override;

    // Thread routines: the open attempts (param: the open job) and the port's event watcher (param: the port).
    static unsigned __stdcall ThreadOpenPort(void* param);
    static unsigned __stdcall ThreadRecvCommEvent(void* param);

protected:
    bool IsPortOpen() const override { return m_device.IsValid(); }
    void BeforeAppend() override;
    // The bytes the driver still holds for the line; false when the port counts none (a parallel port).
    virtual bool ReadOutQueue(DWORD* queued);

private:
    struct OpenJob;
    struct WriteSlot;
    struct RecvIo;
    enum IoWait { IO_DONE, IO_FAILED, IO_STOPPED, IO_TIMEOUT, IO_STUCK };

    static void TryOpenPort(OpenJob& job);
    int DrainLine();
    // The time the line takes for bytes at its speed, 10 bits a byte.
    DWORD LineMs(DWORD bytes) const;
    void RecvLoop();
    void ReadReceived(HANDLE h, RecvIo& io, bool* stuck);
    IoWait FinishRecvIo(HANDLE h, BOOL started, OVERLAPPED& ov, DWORD ms, DWORD* bytes, DWORD* error);
    bool EnsureWriteSlot();
    void AbortWrite(DWORD* written);
    void StopRecvThread();

    CString m_name;
    int m_baud = 9600;
    int m_lineBaud = 9600;              // the speed the line runs at, as the driver reads it back
    bool m_lineHeld = false;            // a write of this job was not taken in time: the rest is not waited for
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
