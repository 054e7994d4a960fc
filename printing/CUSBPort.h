// Printer port for a Windows spooler printer (usually a USB receipt printer): one raw spooler document per job.
#pragma once

#include "CBasePort.h"
#include "PortHandles.h"

class CUSBPort : public CBasePort {
public:
    explicit CUSBPort(const char* printerName);
    ~CUSBPort() override;

    int OpenPort() override;
    int InitializePort() override;
    // The job's last flush (after SetLastJob) also ends the document, so a spooler that refuses it
    // fails the job.
    int SendData(const char* data, int size, int flush) override;
    void ClosePort() override;
    int SendCurrentMemoryPrintData() override;

    // TRUE when the spooler says the printer is neither set to work offline nor offline; when the
    // spooler cannot be asked, when the printer's registry entry can be read and does not say offline.
    static BOOL CanUseUSBPrinter(const char* printerName);

protected:
    bool IsPortOpen() const override { return m_printer.IsValid(); }

private:
    bool EndDocument(const char* where);

    CString m_name;
    CPrinterHandle m_printer;
    bool m_docStarted = false;
    bool m_pageStarted = false;
};
