// CKestoOrderLauncherApp: the launcher's application object.
#pragma once

#include "afxwin.h"
#include "CScopedHandle.h"

class CKestoOrderLauncherApp : public CWinApp {
public:
    CKestoOrderLauncherApp();
    ~CKestoOrderLauncherApp() override;

    // Always FALSE: the process ends when the progress window has ended.
    BOOL InitInstance() override;

private:
    // The single-instance mutex, held for the life of the process.
    CScopedHandle m_instanceMutex;
};

extern CKestoOrderLauncherApp theApp;
