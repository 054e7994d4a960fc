// The print worker: takes the events the event worker forwards and prints them.
#pragma once

#include "CBaseCtrlProcess.h"

class CPrintCtrlProcess : public CBaseCtrlProcess {
public:
    CPrintCtrlProcess();
    ~CPrintCtrlProcess() override;

    int StartCtrlProcess() override;
    static unsigned __stdcall ThreadPrintCtrlProcess(void* param);

    // One forwarded event: 0 done, non-zero a print failure.
    int PrintProcess(int eventType, const CString& data);

protected:
    void HandleEvent(int eventType, CString& data) override;

private:
    int m_nOpenFailCount;  // printer-port open failures since the last clean pass or report
};

extern CPrintCtrlProcess g_PrintCtrlProcess;
