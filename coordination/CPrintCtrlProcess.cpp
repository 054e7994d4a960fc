// CPrintCtrlProcess: the print worker's thread and its per-event handling.
#include "CPrintCtrlProcess.h"
#include "CSimpleLog.h"

CPrintCtrlProcess::CPrintCtrlProcess() : m_nOpenFailCount(0) {}

CPrintCtrlProcess::~CPrintCtrlProcess()
{
    StopCtrlProcess();
}

int CPrintCtrlProcess::StartCtrlProcess()
{
    return StartThread("CPrintCtrlProcess::StartCtrlProcess", &CPrintCtrlProcess::ThreadPrintCtrlProcess);
}

unsigned __stdcall CPrintCtrlProcess::ThreadPrintCtrlProcess(void* param)
{
    const char* const name = "CPrintCtrlProcess::ThreadPrintCtrlProcess";
    if (!param) {
        LOG_ERROR("[%s] Input Param(this) NULL", name);
        return 1;
    }
    static_cast<CPrintCtrlProcess*>(param)->RunEventLoop(name, "Set Exit Event");
    return 0;
}

void CPrintCtrlProcess::HandleEvent(int eventType, CString& data)
{
    if (PrintProcess(eventType, data) != 0)
        LOG_ERROR("[%s] Print Fail... EventType [%d]", "CPrintCtrlProcess::ThreadPrintCtrlProcess", eventType);
}

// Printing itself is not part of this build: the request is logged on one line (the order texts
// carry no line breaks of their own) and dropped.
int CPrintCtrlProcess::PrintProcess(int eventType, const CString& data)
{
    CString line = data;
    line.Remove('\r');
    line.Remove('\n');
    LOG_INFO("[%s] Print request not printed (printing is not part of this build) EventType [%d] Data [%s]",
             "CPrintCtrlProcess::PrintProcess", eventType, (LPCSTR)line);
    return 0;
}
