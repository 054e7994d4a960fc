// CKestoOrderApp::InitInstance: the start of the main program up to the modal run of the main window.
#include "CKestoOrderApp.h"
#include "CKestoOrderDlg.h"
#include "CSimpleLog.h"
#include "CMD5Checksum.h"
#include "CScopedHandle.h"
#include "CSelfDump.h"
#include "CrashNotice.h"
#include "CWiltanDllMngr.h"
#include "ErrorText.h"
#include "FileUtil.h"
#include "LogFolder.h"
#include "MainWindowSeams.h"
#include "KestoMessages.h"
#include "OpenSslInit.h"
#include "KestoProcess.h"
#include "ProcessUtil.h"
#include "RequestInHand.h"
#include "resource.h"
#include <winsock2.h>
#include <cstdio>

namespace {
const char kMutexName[] = "hMutex_KestoOrder.exe";
const char kWindowClass[] = "KestoOrder";
const char kWindowTitle[] = "케스토오더";
// How long a second start waits for the running instance to take its hand-over: a hung first
// instance must not hang every later start.
const UINT kHandOverTimeoutMs = 5000;

// The single-instance mutex, held until the process ends.
CScopedHandle g_instanceMutex;

// The log folders in the program folder and the day's log.
void OpenProgramLog()
{
    CString logRoot;
    logRoot.Format("%s\\Log", g_szProgramFolder);
    CreateDirectoryA(logRoot, nullptr);
    logRoot += "\\WiltanLog";
    CreateDirectoryA(logRoot, nullptr);
    g_Log.Init("KESTOORDER_EXE_20", logRoot);
}

// The main window's template names this class, which is how a second start finds the window.
void RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    if (!GetClassInfoA(nullptr, "#32770", &wc)) return;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);
}
}

CKestoOrderApp::CKestoOrderApp() : CWinApp("KestoOrder")
{
    CSelfDump::Install("KestoOrder");
    InstallCrashNotice();
    // A request that crashes the program is marked in the journal, so that it is not tried at every start.
    CSelfDump::SetCrashRecorder(&RecordCrashedRequest);
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CKestoOrderApp::~CKestoOrderApp() = default;

void CKestoOrderApp::SecondStart()
{
    if (IsProcessRunning("Wiltan.exe") == 1) {
        g_WiltanDllMngr.Call_RequestJob("WIDGET_INIT", "");
    } else if (HWND running = FindWindowA(kWindowClass, kWindowTitle)) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(running, WM_WILTAN_RUN, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kHandOverTimeoutMs, &answer);
    }
}

BOOL CKestoOrderApp::InitInstance()
{
    // Before any use of OpenSSL (the program's MD5 below): no configuration file is ever read.
    InitOpenSsl();
    INITCOMMONCONTROLSEX icc = { sizeof icc, 0xFF };
    InitCommonControlsEx(&icc);
    CWinApp::InitInstance();

    // Held until the process ends.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
    const DWORD mutexError = GetLastError();
    if (mutex && mutexError == ERROR_ALREADY_EXISTS) {
        CScopedHandle handOver(mutex);
        SecondStart();
        return FALSE;
    }
    if (!mutex) {
        // Without the mutex nothing tells this start from a second one (a running instance may hold
        // it under rights this one lacks): running on could double the workers on the same printers
        // and wait numbers, so the start ends here.
        lstrcpynA(g_szProgramFolder, GetModuleFolder(), MAX_PATH);
        OpenProgramLog();
        LOG_ERROR("[%s] CreateMutex [%s] Fail [%d] %s, Process End", "CKestoOrderApp::InitInstance", kMutexName,
                  (int)mutexError, (LPCSTR)GetErrorText(mutexError));
        return FALSE;
    }
    g_instanceMutex.Reset(mutex);

    // The library of the program folder only, loaded by the binder or now (InitFunction).
    if (!g_WiltanDllMngr.InitFunction()) {
        CString text = GetResourceString(IDS_WILTANDLL_LOAD_FAIL);
        LOG_ERROR("[%s] Messagebox : %s", "CKestoOrderApp::InitInstance", (LPCSTR)text);
        MessageBoxA(nullptr, text, "KestoOrder", MB_ICONEXCLAMATION);
        return FALSE;
    }

    RegisterMainWindowClass(m_hInstance);
    m_hIcon = LoadIcon(IDR_MAINFRAME);

    lstrcpynA(g_szProgramFolder, GetModuleFolder(), MAX_PATH);

    CString logRoot = CreateLogFolder(g_szProgramFolder);

    CString exePath = ProgramFilePath("KestoOrder.exe");
    CString hash;
    if (FileExists(exePath)) CMD5Checksum::GetFileMD5(exePath, hash);

    OpenProgramLog();
    LOG_INFO("[%s] Process Start. File [%s] Hash [%s]", "CKestoOrderApp::InitInstance", (LPCSTR)exePath, (LPCSTR)hash);
    LOG_INFO("[%s] Process Version Info : %s", "CKestoOrderApp::InitInstance", (LPCSTR)GetModuleFileVersion("KestoOrder.exe"));
    LOG_INFO("[%s] Process Build Info : %s", "CKestoOrderApp::InitInstance", GetBuildStamp());

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        LOG_ERROR("[%s] WSAStartup failed.", "CKestoOrderApp::InitInstance");

    CString configPath = ProgramFilePath("Config.ini");
    LOG_INFO("Config.ini Information [Path : %s]\r\n%s", (LPCSTR)configPath, (LPCSTR)ReadTextFile(configPath));

    CKestoOrderDlg* dlg = new CKestoOrderDlg();
    m_pMainWnd = dlg;
    dlg->DoModal();
    m_pMainWnd = nullptr;
    delete dlg;
    StopWorkers();
    // A crash on another thread meanwhile (an agent library's thread, as it ends) ends the process
    // once it has its record and dump, while everything it may use is still there.
    CSelfDump::AwaitCrashInProgress();
    return FALSE;
}
