// The progress window: status, progress bar and counter, the about box, and the update worker.
#include "CKestoOrderLauncherDlg.h"
#include "CKestoOrderLauncherApp.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "LauncherProcess.h"
#include "LauncherResource.h"
#include "ProcessUtil.h"
#include "WaitUtil.h"

namespace {
const DWORD kStepPauseMs = 200;
const DWORD kResultPauseMs = 3000;
// The worker ends right after it closed the window; this bounds the join all the same.
const DWORD kWorkerJoinMs = 10000;

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}
protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()
}

CKestoOrderLauncherDlg::CKestoOrderLauncherDlg(CWnd* parent)
    : CDialogEx(IDD_KESTOORDERLAUNCHER_DIALOG, parent), m_workerStop(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
    m_hIcon = theApp.LoadIcon(IDR_MAINFRAME);
    m_hSmallIcon = (HICON)LoadImageA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
}

CKestoOrderLauncherDlg::~CKestoOrderLauncherDlg()
{
    if (m_pUpdateThread) {
        m_pUpdateThread->SetStopRequest(m_workerStop.Get(), kWorkerJoinMs);
        m_pUpdateThread.reset();
    }
}

BEGIN_MESSAGE_MAP(CKestoOrderLauncherDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CKestoOrderLauncherDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();

    CString about = GetResourceString(IDS_ABOUTBOX);
    if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
        if (!about.IsEmpty()) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hSmallIcon ? m_hSmallIcon : m_hIcon, FALSE);

    CString caption;
    caption.Format("%s Update", "KestoOrder");
    SetWindowText(caption);
    SetProgress(0, 0);
    // Started from a shortcut, the window is what the user waits on.
    SetForegroundWindow(m_hWnd);

    m_pUpdateThread.reset(new CZRTThread(&CKestoOrderLauncherDlg::UpdateThread));
    if (m_pUpdateThread->GetThreadStatus() == CZRTThread::STATUS_NOT_CREATED) {
        LOG_ERROR("[%s] UpdateThread create failed.", "CKestoOrderLauncherDlg::OnInitDialog");
        m_pUpdateThread.reset();
        // Without a worker the run counts as failed: result shown, main program started, window closed.
        // The repair moves modules, so only when KestoOrder.exe is known not to run.
        if (IsMainProgramRunning() == 0) RecoverInterruptedUpdate();
        ShowResult(-1);
        StartMainProgram();
        InterlockedExchange(&m_runEnded, 1);
        PostMessage(WM_CLOSE);
        return FALSE;
    }
    m_pUpdateThread->Start(this);
    return TRUE;
}

void CKestoOrderLauncherDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else if ((id & 0xFFF0) == SC_CLOSE) {
        ShowWindow(SW_MINIMIZE);
    } else {
        CDialogEx::OnSysCommand(id, lParam);
    }
}

void CKestoOrderLauncherDlg::OnClose()
{
    if (InterlockedCompareExchange(&m_runEnded, 0, 0)) {
        EndDialog(IDOK);
        return;
    }
    // Ending now would leave the run midway and the main program not started: the close is taken
    // as the close box is.
    LOG_INFO("[%s] Close ignored while the update runs.", "CKestoOrderLauncherDlg::OnClose");
    ShowWindow(SW_MINIMIZE);
}

void CKestoOrderLauncherDlg::EndWindow()
{
    InterlockedExchange(&m_runEnded, 1);
    SendMessage(WM_CLOSE);
}

void CKestoOrderLauncherDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialogEx::OnPaint();
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, (WPARAM)dc, 0);
    RECT rc;
    GetClientRect(&rc);
    int x = (rc.right - rc.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (rc.bottom - rc.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &ps);
}

BOOL CKestoOrderLauncherDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
    return CDialogEx::PreTranslateMessage(msg);
}

void CKestoOrderLauncherDlg::SetStatusText(const char* text)
{
    SetDlgItemTextA(m_hWnd, IDC_STATIC_STATUS, text ? text : "");
    SleepWithMessagePump(kStepPauseMs);
}

void CKestoOrderLauncherDlg::SetStatusFormat(UINT id, const char* name)
{
    CString text;
    text.Format(GetResourceString(id), name);
    SetStatusText(text);
}

void CKestoOrderLauncherDlg::SetProgress(int pos, int total)
{
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS_UPDATE, PBM_SETRANGE32, 0, total);
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS_UPDATE, PBM_SETPOS, pos, 0);
    CString counter;
    counter.Format("(%d/%d)", pos, total);
    SetDlgItemTextA(m_hWnd, IDC_STATIC_COUNT, counter);
    SleepWithMessagePump(kStepPauseMs);
}

int CKestoOrderLauncherDlg::UpdateThread(void* window)
{
    CKestoOrderLauncherDlg* dlg = static_cast<CKestoOrderLauncherDlg*>(window);
    try {
        dlg->RunWorker();
    } catch (...) {
        // Counts as a failed run: the result is shown, the main program started, the window closed.
        LOG_ERROR("[%s] Unknown Exception Occured !!!", "CKestoOrderLauncherDlg::UpdateThread");
        dlg->ShowResult(-1);
        dlg->StartMainProgram();
        dlg->EndWindow();
    }
    return 0;
}

void CKestoOrderLauncherDlg::RunWorker()
{
    static const char kFn[] = "CKestoOrderLauncherDlg::UpdateThread";
    // No module moves under a main program that runs, or may run since the check cannot tell, not
    // even to repair a run cut off midway: that repair then waits for the next start.
    int running = IsMainProgramRunning();
    if (running == 1) {
        if (FileExists(UpdateJournalPath()))
            LOG_WARN("[%s] An interrupted update is left for the next start: %s runs.", kFn, "KestoOrder.exe");
        ShowWindow(SW_MINIMIZE);
        CString text;
        text.Format(GetResourceString(IDS_MAIN_PROGRAM_RUNNING), "KestoOrder");
        LOG_INFO("[%s] Messagebox : %s", kFn, (LPCSTR)text);
        ::MessageBoxA(nullptr, text, "KestoOrder", MB_ICONWARNING);
        ShowWindow(SW_MINIMIZE);
        EndWindow();
        return;
    }

    int updated = -1;
    if (running < 0) {
        // KestoOrder.exe may run: nothing moves, the run's record stays for a start whose check
        // works, and no message says the program runs. It is started as after any failed run: a
        // second start of it only hands over to a running one.
        if (FileExists(UpdateJournalPath()))
            LOG_WARN("[%s] An interrupted update is left for the next start: cannot tell whether %s runs.", kFn,
                     "KestoOrder.exe");
        LOG_ERROR("[%s] Cannot tell whether %s runs; nothing is updated.", kFn, "KestoOrder.exe");
    } else if (!RecoverInterruptedUpdate()) {
        // The repair comes before anything else, since a run cut off midway may have left modules
        // only as their backups; a new run would write over the record that it still needs.
        LOG_ERROR("[%s] An interrupted update is not repaired; no update is run, and %s starts as it is.", kFn,
                  "KestoOrder.exe");
    } else {
        // The launcher's backup may have been the repair's to put back, so it goes only now.
        CheckRunTimeDeleteBackupModule();
        updated = Update();
    }
    LOG_INFO("[%s] Update Count Information. Total %d module(s) updated.", kFn, updated);
    ShowResult(updated);
    SleepWithMessagePump(kResultPauseMs);
    ShowWindow(SW_MINIMIZE);
    StartMainProgram();
    EndWindow();
}

void CKestoOrderLauncherDlg::ShowResult(int updated)
{
    if (updated < 0) {
        SetProgress(0, 0);
        SetStatusText(GetResourceString(IDS_RESULT_FAIL));
    } else if (updated == 0) {
        SetProgress(1, 1);
        SetStatusText(GetResourceString(IDS_RESULT_LATEST));
    } else {
        CString text;
        text.Format(GetResourceString(IDS_RESULT_UPDATED), updated);
        SetStatusText(text);
    }
}

void CKestoOrderLauncherDlg::StartMainProgram()
{
    int error = 0;
    if (!ExcuteProcess("KestoOrder.exe", "", &error, 100, 1000))
        LOG_ERROR("[%s] ExcuteProcess Fail Process [%s] ErrorCode [%d]", "CKestoOrderLauncherDlg::UpdateThread",
                  "KestoOrder.exe", error);
}
