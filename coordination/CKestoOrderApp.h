// The main program's application object: single instance, start-up lines, the hidden main window.
#pragma once

#include "afxwin.h"

class CKestoOrderApp : public CWinApp {
public:
    CKestoOrderApp();
    ~CKestoOrderApp() override;

    BOOL InitInstance() override;

    HICON m_hIcon = nullptr;

private:
    // Hands a repeated start over to the agent program or the running instance.
    void SecondStart();
};

extern CKestoOrderApp theApp;

// Build time as "Www Mmm dd hh:mm:ss yyyy", fixed when the program is built.
const char* GetBuildStamp();
