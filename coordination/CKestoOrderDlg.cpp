// CKestoOrderDlg: the never-shown main window and its message handlers.
#include "CKestoOrderDlg.h"
#include "CKestoOrderApp.h"
#include "CSimpleLog.h"
#include "CWiltanDllMngr.h"
#include "CZRTThread.h"
#include "FileUtil.h"
#include "KestoMessages.h"
#include "KestoProcess.h"
#include "MainWindowSeams.h"
#include "ProcessUtil.h"
#include "resource.h"
#include "ProfileWrite.h"

namespace {
CString ReadPos(const char* section, const char* key)
{
    char buf[260] = {};
    GetPrivateProfileStringA(section, key, "", buf, sizeof buf, ProgramFilePath("Config.ini"));
    return CString(buf);
}

CString TodayText()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    CString s;
    s.Format("%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
    return s;
}

// After ProcessEnd the agent library may return before the agent program has ended: a start decided
// in that moment would find it running and do nothing, and the registration would wait for the
// watchdog. So the program waits up to this long, looking this often, before it decides.
const DWORD kAgentEndWaitMs = 5000;
const DWORD kAgentEndPollMs = 100;
}

// The turn of one agent start on the UI thread, held for a scope; Own() is false when another
// start already stands, which then does the start itself.
class CAgentStartTurn {
public:
    explicit CAgentStartTurn(CKestoOrderDlg& dlg) : m_dlg(dlg), m_own(dlg.BeginAgentStart()) {}
    ~CAgentStartTurn()
    {
        if (m_own) m_dlg.EndAgentStart();
    }
    CAgentStartTurn(const CAgentStartTurn&) = delete;
    CAgentStartTurn& operator=(const CAgentStartTurn&) = delete;
    bool Own() const { return m_own; }

private:
    CKestoOrderDlg& m_dlg;
    const bool m_own;
};

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}
    ~CAboutDlg() override = default;
protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()

CKestoOrderDlg::CKestoOrderDlg(CWnd* parent) : CDialogEx(IDD_KESTOORDER_DIALOG, parent)
{
    m_hIcon = theApp.LoadIcon(IDR_MAINFRAME);
}

BEGIN_MESSAGE_MAP(CKestoOrderDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_DESTROY()
    ON_WM_WINDOWPOSCHANGING()
    ON_REGISTERED_MESSAGE(g_uTaskbarCreatedMsg, Msg_TaskbarCreated)
    // Not ON_WM_COPYDATA: the sender's handle stays a number, never wrapped into a window object.
    ON_MESSAGE(WM_COPYDATA, OnCopyData)
    ON_MESSAGE(WM_WILTAN_NEW_SHOP, Msg_WiltanNewShop)
    ON_MESSAGE(WM_WILTAN_UPDATE_SHOP, Msg_WiltanUpdateShop)
    ON_MESSAGE(WM_KESTOORDER_END, Msg_KestoorderEnd)
    ON_MESSAGE(WM_TRAY_NOTIFY, Msg_TrayNotify)
    ON_MESSAGE(WM_TRAY_SHOW_TOAST_NOTIFY, Msg_TrayShowToastNotify)
    ON_MESSAGE(WM_WILTAN_RUN, Msg_WiltanRun)
    ON_MESSAGE(WM_KESTOORDER_CONFIG_PUSHED, Msg_ConfigPushed)
    ON_COMMAND(ID_TRAY_PRINT_SETTING, OnTrayMenuPrintSetting)
    ON_COMMAND(ID_TRAY_CLOSE, OnTrayMenuClose)
    ON_WM_TIMER()
    ON_WM_POWERBROADCAST()
    ON_WM_QUERYENDSESSION()
    ON_MESSAGE(WM_ENDSESSION, OnEndSession)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

// No key closes the window: Enter, Esc, Space and Alt+F4 are swallowed.
BOOL CKestoOrderDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4) return TRUE;
    return CDialogEx::PreTranslateMessage(msg);
}

BOOL CKestoOrderDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();

    CString about = GetResourceString(IDS_ABOUTBOX);
    if (!about.IsEmpty()) {
        if (HMENU sys = GetSystemMenu(m_hWnd, FALSE)) {
            AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(sys, MF_STRING, 0x10, about);
        }
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetProcessShutdownParameters(0x100, SHUTDOWN_NORETRY);

    m_pApp = &theApp;
    g_hMainWnd = m_hWnd;
    m_strExeVersion = GetModuleFileVersion("KestoOrder.exe");

    if (!CreatePrintSettingWindow(this)) {
        LOG_ERROR("[%s] New(Alloc) PrintSetting Dlg Fail!!!", "CKestoOrderDlg::OnInitDialog");
        CString text = GetResourceString(IDS_PRINTSETTING_FAIL);
        LOG_ERROR("[%s] Messagebox : %s", "CKestoOrderDlg::OnInitDialog", (LPCSTR)text);
        MessageBox(text, "KestoOrder", MB_ICONEXCLAMATION);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    if (CheckPrintersAtStart(this) == 1) {
        ShowPrinterCheckFailure(this);
    } else if (NoPrinterPrints("CKestoOrderDlg::OnInitDialog")) {
        // Nothing fails a check then, yet no order will print: said once, and to the shop once the
        // agent runs.
        m_bNoPrinterPrints = true;
    } else {
        LOG_DEBUG("[%s] Init Printer Check Success", "CKestoOrderDlg::OnInitDialog");
    }

    CreateTrayIcon(this);

    OpenPrintJournal();
    int started;
    {
        CAgentStartTurn turn(*this);
        started = RunKestoAgentStartProcess(1);
    }
    if (started == 0) {
        if (m_bNoPrinterPrints) ShowNoPrinterMessage("CKestoOrderDlg::OnInitDialog");
        if (!StartWiltanProcessWatchDogThread(&ZRTThreadProcessWatchDog))
            LOG_ERROR("[%s] Start Failed WILTAN WatchDog Thread", "CKestoOrderDlg::OnInitDialog");
    }
    SetWindowText("케스토오더");
    return TRUE;
}

void CKestoOrderDlg::OnSysCommand(UINT id, LPARAM param)
{
    if ((id & 0xFFF0) == 0x10) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialogEx::OnSysCommand(id, param);
    }
}

void CKestoOrderDlg::OnPaint()
{
    if (IsIconic()) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        SendMessage(WM_ICONERASEBKGND, (WPARAM)dc, 0);
        RECT rc;
        GetClientRect(&rc);
        int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        DrawIcon(dc, (rc.right - rc.left - cx + 1) / 2, (rc.bottom - rc.top - cy + 1) / 2, m_hIcon);
        EndPaint(m_hWnd, &ps);
    } else {
        CDialogEx::OnPaint();
    }
}

HCURSOR CKestoOrderDlg::OnQueryDragIcon() { return (HCURSOR)m_hIcon; }

void CKestoOrderDlg::OnWindowPosChanging(WINDOWPOS* pos)
{
    CDialogEx::OnWindowPosChanging(pos);
    pos->flags &= ~SWP_SHOWWINDOW;
}

void CKestoOrderDlg::OnClose()
{
    LOG_INFO("[%s] Catched WM_CLOSE message.", "CKestoOrderDlg::OnClose");
    EndPrintSettingForProgramEnd();
    CDialogEx::OnClose();
}

LRESULT CKestoOrderDlg::Msg_KestoorderEnd(WPARAM, LPARAM)
{
    LOG_INFO("[%s] Call", "CKestoOrderDlg::Msg_KestoorderEnd");
    EndPrintSettingForProgramEnd();
    EndDialog(IDOK);
    return 0;
}

LRESULT CKestoOrderDlg::Msg_WiltanRun(WPARAM, LPARAM)
{
    LOG_TRACE("[%s] Call", "CKestoOrderDlg::Msg_WiltanRun");
    KillTimer(TIMER_WILTAN_RUN);
    SetTimer(TIMER_WILTAN_RUN, 100, nullptr);
    return 0;
}

void CKestoOrderDlg::OnTimer(UINT_PTR id)
{
    if (id == TIMER_WILTAN_RUN) {
        LOG_TRACE("[%s] TIMER_WILTAN_RUN", "CKestoOrderDlg::OnTimer");
        KillTimer(TIMER_WILTAN_RUN);
        WiltanRunningCheckAndStart(1);
        SetProcessWatchDogThreadRun(1);
    }
    CDialogEx::OnTimer(id);
}

UINT CKestoOrderDlg::OnPowerBroadcast(UINT event, LPARAM data)
{
    LOG_TRACE("[%s] Call EventID [%d]", "CKestoOrderDlg::OnPowerBroadcast", (int)event);
    if (event == PBT_APMSUSPEND) {
        KillTimer(TIMER_WILTAN_RUN);
        SetProcessWatchDogThreadRun(0);
        LOG_TRACE("[%s] KillTimer TIMER_WILTAN_RUN", "CKestoOrderDlg::OnPowerBroadcast");
    } else if (event == PBT_APMRESUMEAUTOMATIC) {
        SetTimer(TIMER_WILTAN_RUN, 10000, nullptr);
        LOG_TRACE("[%s] SetTimer TIMER_WILTAN_RUN 10 second", "CKestoOrderDlg::OnPowerBroadcast");
    }
    return CDialogEx::OnPowerBroadcast(event, data);
}

void CKestoOrderDlg::OnTrayMenuPrintSetting()
{
    LOG_INFO("[%s] Start Dlg", "CKestoOrderDlg::OnTrayMenuPrintSetting");
    if (!ShowPrintSettingWindow(this)) LOG_ERROR("[%s] PrintSetting Dlg NULL", "CKestoOrderDlg::OnTrayMenuPrintSetting");
}

LRESULT CKestoOrderDlg::Msg_TaskbarCreated(WPARAM, LPARAM)
{
    CreateTrayIcon(this);
    return 0;
}

LRESULT CKestoOrderDlg::Msg_TrayNotify(WPARAM wParam, LPARAM lParam)
{
    return OnTrayNotify(this, wParam, lParam);
}

LRESULT CKestoOrderDlg::Msg_TrayShowToastNotify(WPARAM, LPARAM lParam)
{
    if (!lParam) {
        LOG_ERROR("[%s] lParam NULL", "CKestoOrderDlg::Msg_TrayShowToastNotify");
        return -1;
    }
    return ShowToastRequest(this, lParam);
}

// Any local program can send this message: the sender's handle (wParam) is neither used nor trusted,
// and only the record's own bytes are read. TRUE tells the sender its event was taken; an event
// the full queue refused, or one that comes while the program crashes, is answered FALSE, so the
// agent knows it was not.
LRESULT CKestoOrderDlg::OnCopyData(WPARAM, LPARAM record)
{
    const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(record);
    if (!cds) {
        LOG_ERROR("[%s] CopyDataStruct NULL", "CKestoOrderDlg::OnCopyData");
        return FALSE;
    }
    CString text;
    if (!cds->lpData) {
        LOG_WARN("[%s] CopyDataStruct lpData NULL, Type [%d] !!!", "CKestoOrderDlg::OnCopyData", (int)cds->dwData);
    } else {
        // At most cbData bytes, ending early at a zero byte: the sender's terminator is optional.
        const char* data = static_cast<const char*>(cds->lpData);
        text = CString(data, (int)strnlen(data, cds->cbData));
    }
    // A program on its way out after a crash would only journal the event, not print it: the agent
    // keeps it instead.
    if (IsProgramCrashing()) {
        LOG_WARN("[%s] Crashing, event not taken Type [%d]", "CKestoOrderDlg::OnCopyData", (int)cds->dwData);
        return FALSE;
    }
    if (!PushAgentEvent((int)cds->dwData, text)) return FALSE;
    LOG_INFO("[%s] EventCtrlProcess Push Data Success Type [%d] Data [%s]", "CKestoOrderDlg::OnCopyData",
             (int)cds->dwData, (LPCSTR)LogExcerpt(text));
    return TRUE;
}

BOOL CKestoOrderDlg::IsFirstTimeStart(CString& type)
{
    CString path = ProgramFilePath("Config.ini");
    if (!FileExists(path)) {
        LOG_TRACE("[%s] File Not Exist [%s]", "CKestoOrderDlg::IsFirstTimeStart", (LPCSTR)path);
        return 1;
    }
    CString vestrim = ReadPos("POS", "Vestrim"), storeId = ReadPos("POS", "StoreId"), userId = ReadPos("POS", "UserId");
    CString loginType = ReadPos("POS", "TYPE");
    if (!vestrim.IsEmpty() || !storeId.IsEmpty() || !userId.IsEmpty()) {
        LOG_TRACE("[%s] POS Info Already Set", "CKestoOrderDlg::IsFirstTimeStart");
        return 0;
    }
    LOG_TRACE("[%s] POS Info Empty", "CKestoOrderDlg::IsFirstTimeStart");
    type = loginType;
    return 1;
}

int CKestoOrderDlg::RunWiltanProcess()
{
    CString userId = ReadPos("POS", "UserId");
    if (!userId.IsEmpty()) g_WiltanDllMngr.Call_SetData("userid", userId);
    CString vestrim = ReadPos("POS", "Vestrim"), storeId = ReadPos("POS", "StoreId");
    CString lastDate = ReadPos("ORDER", "LastDate");
    if (!vestrim.IsEmpty()) g_WiltanDllMngr.Call_SetData("registernumber", vestrim);
    if (!storeId.IsEmpty()) g_WiltanDllMngr.Call_SetData("posid", storeId);
    g_WiltanDllMngr.Call_SetData("orgno", "1");
    g_WiltanDllMngr.Call_SetData("pos_type", "install");

    if (TodayText().CompareNoCase(lastDate) == 0) {
        LOG_INFO("[%s]", "CWiltanDllMngr::Call_ProcessRun");
        return g_WiltanDllMngr.Call_ProcessRun(m_hWnd);
    }
    RestoreOrderLastDate();
    LOG_INFO("[%s]", "CWiltanDllMngr::Call_DailyRun");
    return g_WiltanDllMngr.Call_DailyRun(m_hWnd);
}

int CKestoOrderDlg::KestoAgentStartProcess(int checkFirst)
{
    CString type;
    if (checkFirst == 1 && IsFirstTimeStart(type) == 1) {
        int r = RunRegisterPosWindow(this, "", "");
        if (r == IDCANCEL) {
            LOG_WARN("[%s] RegisterPos Fail !!! [%d] Process Close !!!", "CKestoOrderDlg::KestoAgentStartProcess", 2);
            return -1;
        }
        ResetProcessWatchDogMisses();
    } else {
        int r = RunWiltanProcess();
        if (r != 1) {
            LOG_ERROR("[%s] RunWiltanProcess Fail!!! Result [%d] ", "CKestoOrderDlg::KestoAgentStartProcess", r);
            return -2;
        }
    }
    return StartWorkers() ? 0 : -3;
}

int CKestoOrderDlg::RunKestoAgentStartProcess(int checkFirst)
{
    int r = KestoAgentStartProcess(checkFirst);
    if (r == -1 || r == -2) {
        EndDialog(IDCANCEL);
        return -1;
    }
    if (r == -3) {
        CString text = GetResourceString(IDS_FUNCTION_FAIL);
        LOG_ERROR("[%s] Messagebox : %s", "CKestoOrderDlg::RunKestoAgentStartProcess", (LPCSTR)text);
        MessageBox(text, "KestoOrder", MB_ICONERROR);
        return 0;
    }
    if (r == 0)
        LOG_INFO("[%s] KestoAgentStartProcess Success !!!", "CKestoOrderDlg::RunKestoAgentStartProcess");
    else
        LOG_ERROR("[%s] Result [%d]", "CKestoOrderDlg::RunKestoAgentStartProcess", r);
    return 0;
}

bool CKestoOrderDlg::BeginAgentStart()
{
    {
        CZRTCriticalAutoRelease hold(&m_busyLock);
        if (m_nStartCheckBusy == 1) return false;
        m_nStartCheckBusy = 1;
    }
    SetAgentStartInProgress(1);
    return true;
}

void CKestoOrderDlg::EndAgentStart()
{
    {
        CZRTCriticalAutoRelease hold(&m_busyLock);
        m_nStartCheckBusy = 0;
    }
    SetAgentStartInProgress(0);
}

// The turn keeps a watchdog restart, a second start or a shop event that comes in a nested loop of
// the start's registration window or box from beginning a second start (and a second window).
int CKestoOrderDlg::WiltanRunningCheckAndStart(int checkFirst)
{
    CAgentStartTurn turn(*this);
    if (!turn.Own()) {
        LOG_DEBUG("[%s] Already WILTAN Start Check", "CKestoOrderDlg::WiltanRunningCheckAndStart");
        // The start this skips may have been the watchdog's day run.
        RestoreOrderLastDate();
        return 0;
    }
    return CheckAndStartAgent(checkFirst);
}

int CKestoOrderDlg::CheckAndStartAgent(int checkFirst)
{
    int result = 0;
    if (IsProcessRunning("Wiltan.exe") == 1) {
        LOG_TRACE("[%s] [%s] ProcessRunning", "Wiltan.exe", "CKestoOrderDlg::WiltanRunningCheckAndStart");
    } else {
        result = RunKestoAgentStartProcess(checkFirst);
        LOG_TRACE("[%s] RunKestoAgentStartProcess Result [%d]", "CKestoOrderDlg::WiltanRunningCheckAndStart", result);
    }
    // Whichever way this start went (the agent found running, a registration, a same-day run), a
    // LastDate the watchdog deleted for its day run is back before the next start decides: without it
    // the next start of the program would begin the day's numbers again.
    RestoreOrderLastDate();
    return result;
}

// Gives the agent program up to ten half-second pauses to end by itself, then ends it and waits for
// its process to be gone, at most kAgentEndWaitMs.
void CKestoOrderDlg::WaitForAgentEnd()
{
    const char* const name = "CKestoOrderDlg::WaitForAgentEnd";
    for (int sleeps = 0;; ++sleeps) {
        if (IsProcessRunning("Wiltan.exe") == 0) return;
        if (sleeps == 10) break;
        Sleep(500);
    }
    LOG_INFO("[%s]", "CWiltanDllMngr::Call_ProcessEnd");
    g_WiltanDllMngr.Call_ProcessEnd(nullptr);
    const DWORD start = GetTickCount();
    while (IsProcessRunning("Wiltan.exe") != 0) {
        if (GetTickCount() - start >= kAgentEndWaitMs) {
            LOG_WARN("[%s] Wiltan.exe still running [%u] ms after ProcessEnd", name, (unsigned)kAgentEndWaitMs);
            return;
        }
        Sleep(kAgentEndPollMs);
    }
    LOG_INFO("[%s] Wiltan.exe ended after ProcessEnd", name);
}

// A start already standing (this came in its registration window's loop) takes the registration
// on itself: the keys are deleted, no second window opens.
LRESULT CKestoOrderDlg::Msg_WiltanNewShop(WPARAM, LPARAM)
{
    const char* const name = "CKestoOrderDlg::Msg_WiltanNewShop";
    LOG_INFO("[%s] Call", name);
    CAgentStartTurn turn(*this);
    WaitForAgentEnd();
    CString config = ProgramFilePath("Config.ini");
    // The day's wait numbers stay with the shop that was logged in, for its next login.
    KeepShopOfWaitNumbers();
    WriteProfileWhole("POS", "Vestrim", nullptr, config);
    WriteProfileWhole("POS", "StoreId", nullptr, config);
    if (!turn.Own()) {
        LOG_INFO("[%s] Registration already in progress", name);
        return 0;
    }
    CheckAndStartAgent(1);
    return 0;
}

// One registration window at a time: an update that comes while one stands is left to it, whose
// login registers the shop anew.
LRESULT CKestoOrderDlg::Msg_WiltanUpdateShop(WPARAM, LPARAM)
{
    const char* const name = "CKestoOrderDlg::Msg_WiltanUpdateShop";
    LOG_INFO("[%s] Call", name);
    CAgentStartTurn turn(*this);
    if (!turn.Own()) {
        LOG_INFO("[%s] Registration already in progress, the update is left to it", name);
        return 0;
    }
    WaitForAgentEnd();
    LOG_INFO("[%s] Start", name);
    CString config = ProgramFilePath("Config.ini");
    if (!FileExists(config)) LOG_ERROR("[%s] File Not Found!!! [%s]", name, (LPCSTR)config);
    CString vestrim = ReadPos("POS", "Vestrim"), storeId = ReadPos("POS", "StoreId");
    if (vestrim.IsEmpty() || storeId.IsEmpty() || RunRegisterShopSilent(this, vestrim, storeId) != 0) {
        if (RunRegisterPosWindow(this, vestrim, storeId) == IDCANCEL) {
            LOG_WARN("[%s] RegisterPos Fail !!! [%d] Process Close !!!", name, 2);
            EndDialog(IDCANCEL);
            return 0;
        }
    }
    ResetProcessWatchDogMisses();
    CheckAndStartAgent(0);
    return 0;
}

// The staff's own end: what they typed in the settings window is asked about first, unlike the agent's
// end request and a session end, which end without asking.
void CKestoOrderDlg::OnTrayMenuClose()
{
    SetProcessWatchDogThreadRun(0);
    LOG_INFO("[%s] Process Close Start", "CKestoOrderDlg::OnTrayMenuClose");
    if (!SavePrintSettingChangesBeforeEnd()) {
        SetProcessWatchDogThreadRun(1);
        LOG_INFO("[%s] Process Close Cancel: printer settings not saved", "CKestoOrderDlg::OnTrayMenuClose");
        return;
    }
    CString text;
    text.Format(GetResourceString(IDS_CLOSE_QUESTION), "KestoOrder");
    LOG_INFO("[%s] Messagebox : %s", "CKestoOrderDlg::OnTrayMenuClose", (LPCSTR)text);
    int answer = MessageBox(text, "KestoOrder", 0x40044);
    LOG_INFO("[%s] Process Close Check Value [%d] (YES(6) = Close)", "CKestoOrderDlg::OnTrayMenuClose", answer);
    if (answer == IDYES) {
        LOG_INFO("[%s] Process Close End", "CKestoOrderDlg::OnTrayMenuClose");
        EndPrintSettingForProgramEnd();
        EndDialog(IDOK);
    } else {
        SetProcessWatchDogThreadRun(1);
        LOG_INFO("[%s] Process Close Cancel", "CKestoOrderDlg::OnTrayMenuClose");
    }
}

// The query only asks: another program may still cancel the shutdown, and the shop would be left
// without this one. The end comes with WM_ENDSESSION.
BOOL CKestoOrderDlg::OnQueryEndSession()
{
    SetProcessWatchDogThreadRun(0);
    if (!CDialogEx::OnQueryEndSession()) {
        LOG_ERROR("[%s] CDialogEx::OnQueryEndSession Fail...", "CKestoOrderDlg::OnQueryEndSession");
        return FALSE;
    }
    LOG_INFO("[%s] Session end allowed, waiting for its end", "CKestoOrderDlg::OnQueryEndSession");
    return TRUE;
}

// The session ends (wParam TRUE): the process ends at once, what was taken stays owed in the journal.
// Cancelled (FALSE): the program runs on, watching the agent again.
LRESULT CKestoOrderDlg::OnEndSession(WPARAM ending, LPARAM)
{
    const char* const name = "CKestoOrderDlg::OnEndSession";
    if (!ending) {
        LOG_INFO("[%s] Session end cancelled, running on", name);
        SetProcessWatchDogThreadRun(1);
        return 0;
    }
    SetProcessWatchDogThreadRun(0);
    LOG_INFO("[%s] Exiting Process.", name);
    StopWorkersForSessionEnd();
    DisableCrashHandlerCustomization();
    LOG_INFO("[%s] SelfDump customized function disabled. (Only create dumpfile)", name);
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
}

// The store and the settings window take what the push wrote into "Config.ini".
LRESULT CKestoOrderDlg::Msg_ConfigPushed(WPARAM, LPARAM)
{
    LOG_INFO("[%s] Call", "CKestoOrderDlg::Msg_ConfigPushed");
    ReloadPrintSettings();
    return 0;
}

void CKestoOrderDlg::OnDestroy()
{
    // The workers outlive this window: from here on they find no window to post or send to,
    // instead of a handle the system may give to another window.
    if (g_hMainWnd == m_hWnd) g_hMainWnd = nullptr;
    CloseToastWindow(this);
    LOG_INFO("[%s]", "CWiltanDllMngr::Call_ProcessEnd");
    bool called = false;
    int r = g_WiltanDllMngr.Call_ProcessEnd(&called);
    if (called && r == 1) {
        LOG_INFO("[%s] Destroy Process.", "CKestoOrderDlg::OnDestroy");
        DisableCrashHandlerCustomization();
        LOG_INFO("[%s] SelfDump customized function disabled. (Only create dumpfile)", "CKestoOrderDlg::OnDestroy");
    }
    CDialogEx::OnDestroy();
}

CKestoOrderDlg::~CKestoOrderDlg()
{
    SetProcessWatchDogThreadRun(0);
    try { DestroyTrayIcon(); } catch (...) {}
    try { DestroyPrintSettingWindow(); } catch (...) {}
    try {
        if (ZRTThreadProcessWatchDog) {
            ZRTThreadProcessWatchDog->Stop();
            delete ZRTThreadProcessWatchDog;
        }
    } catch (...) {}
    ZRTThreadProcessWatchDog = nullptr;
}
