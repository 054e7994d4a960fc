// CKestoOrderLauncherApp::InitInstance: one instance, the log, socket support, then the progress window.
#include "CKestoOrderLauncherApp.h"
#include "CKestoOrderLauncherDlg.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "LogFolder.h"
#include "LauncherProcess.h"
#include "LauncherResource.h"
#include "OpenSslInit.h"
#include "afxsock.h"

namespace {
const char kMutexName[] = "hMutex_KestoOrderRauncher.exe";
}

CKestoOrderLauncherApp::CKestoOrderLauncherApp() : CWinApp("KestoOrder")
{
    // Before anything else runs: a crash leaves a dump and its record, without a notice.
    CSelfDump::Install("KestoOrderLauncher", SELFDUMP_LAUNCHER);
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CKestoOrderLauncherApp::~CKestoOrderLauncherApp() = default;

BOOL CKestoOrderLauncherApp::InitInstance()
{
    static const char kFn[] = "CKestoOrderLauncherApp::InitInstance";
    // Before any use of OpenSSL (digests, downloads): no configuration file is ever read.
    InitOpenSsl();
    INITCOMMONCONTROLSEX icc = { sizeof icc, 0xFF };
    InitCommonControlsEx(&icc);
    CWinApp::InitInstance();

    m_instanceMutex.Reset(CreateMutexA(nullptr, TRUE, kMutexName));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, GetResourceString(IDS_LAUNCHER_RUNNING), "KestoOrder", MB_ICONWARNING);
        m_instanceMutex.Reset();
        return FALSE;
    }

    lstrcpynA(g_szProgramFolder, GetModuleFolder(), MAX_PATH);

    CString logRoot = CreateLogFolder(g_szProgramFolder);
    g_Log.Init("KESTOORDER_LAUNCHER_20", logRoot);

    LOG_INFO("[%s] Process Start.", kFn);
    LOG_INFO("[%s] Process Version Info : %s", kFn, (LPCSTR)GetModuleFileVersion("KestoOrderLauncher.exe"));
    LOG_INFO("[%s] Process Build Info : %s", kFn, __DATE__ " " __TIME__);

    if (!AfxSocketInit()) {
        LOG_ERROR("[%s] AfxSocketInit Failed!!", kFn);
        return FALSE;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) LOG_ERROR("[%s] WSAStartup failed.", kFn);

    CKestoOrderLauncherDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // A crash on another thread meanwhile ends the process once it has its record and dump.
    CSelfDump::AwaitCrashInProgress();
    return FALSE;
}
