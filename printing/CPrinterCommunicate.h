// One opened receipt printer for one job: turns the layouts' operations into ESC/POS bytes for its port.
#pragma once

#include "CBasePort.h"
#include "PrintInfo.h"

class CPrinterCommunicate {
public:
    enum {
        MAX_LINE_FEED = 130,        // Printer_Send_LineFeed takes fewer than this
        DEFAULT_CUT_FEED = 4,       // feeds before the cut when the count is below 1
        MAX_CUT_FEED = MAX_LINE_FEED - 1,
        TEXT_HEADER_SIZE = 6,       // ESC ! mode, ESC a align
    };

    CPrinterCommunicate();
    virtual ~CPrinterCommunicate();
    CPrinterCommunicate(const CPrinterCommunicate&) = delete;
    CPrinterCommunicate& operator=(const CPrinterCommunicate&) = delete;

    int PrinterOpen(const PRINT_INFO* info);
    int IsSuccessOpenPrinter() const { return m_open; }

    int Printer_Send_Init();
    // unused and lineWidth are not read; the text goes out in pieces of at most 4095 bytes.
    int Printer_Send_Msg(const char* text, int unused, int lineFeedsAfter, int mode, int align, int lineWidth);
    int Printer_Send_LineFeed(int count);
    int Printer_Send_CutPaper(int count);
    int Printer_Send_End();
    // The job's last bytes, as Printer_Send_End sends them; on a port that can end a job apart (a LAN
    // printer, whose end waits up to 100 ms for a reset and then for the printer's close) the wait for
    // the printer's end of the job is left to Printer_Step_End, so the next job need not wait for it.
    // 0 or the code of a failed write.
    int Printer_Send_Last();
    // Ends the job Printer_Send_Last left open, in steps that never wait (see CBasePort::StepEnd), for
    // a thread that waits on many ends: false while it waits, with the time until its next step in
    // waitMs; true once it is over, with the job's result in result (0: the printer took all of it).
    bool Printer_Step_End(DWORD* waitMs, int* result);
    // Set when the end's next step is due before waitMs runs out; NULL when only the time tells.
    HANDLE Printer_End_Event() const { return m_port ? m_port->EndEvent() : nullptr; }
    bool CanEndJobApart() const { return m_port && m_port->CanEndJobApart(); }

protected:
    // Port factories; nullptr when the port cannot be allocated.
    virtual CBasePort* NewSerialPort(const char* deviceName, int baudRate);
    virtual CBasePort* NewSocketPort(const char* host, int port);
    virtual CBasePort* NewUSBPort(const char* printerName);

private:
    void ReleasePort();

    CBasePort* m_port = nullptr; // owned
    int m_open = 0;
};
