// CKestoOrderLauncherDlg: the launcher's progress window and its update run.
#pragma once

#include "afxwin.h"
#include "CScopedHandle.h"
#include "CZRTThread.h"
#include "UpdateModuleInfo.h"
#include <memory>
#include <string>

class CKestoOrderLauncherDlg : public CDialogEx {
public:
    explicit CKestoOrderLauncherDlg(CWnd* parent = nullptr);
    ~CKestoOrderLauncherDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Only the worker's WM_CLOSE at the end of the run ends the window; Enter, Esc, the close box
    // and a close request from outside (End task, taskkill) do not.
    void OnOK() override {}
    void OnCancel() override {}

    // Both pause 200 ms after the change, so that each step stays readable.
    void SetStatusText(const char* text);
    void SetProgress(int pos, int total);

    // The update run: -1 failed (nothing changed or all rolled back), 0 nothing to update,
    // otherwise the number of modules updated.
    int Update();
    CString GetUpdateUrl();
    int CheckUpdateModule(const UpdateModuleInfo& info);
    int BackupCurrentModule(UpdateModuleInfo& info);
    BOOL DownloadUpdateModule(UpdateModuleInfo& info);
    BOOL RollbackUpdateModule(const UpdateModuleInfo& info);
    int RollbackUpdateModuleList(const UpdateModuleList* list);
    int CleanupBackupModule(const UpdateModuleInfo& info);
    BOOL CheckRunTimeDeleteBackupModule();
    // Repairs a run that was cut off: rolled back whole (every backup put back, every module new
    // in it removed), or finished when it was cut off in its clean-up. TRUE when there was nothing
    // to repair or all of it was repaired; otherwise its record stays, and no run may begin.
    BOOL RecoverInterruptedUpdate();

    // The worker routine; window is this dialog.
    static int UpdateThread(void* window);

protected:
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon() { return (HCURSOR)m_hIcon; }
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void RunWorker();
    int RunUpdate(UpdateModuleList& list);
    // Rolls every module of the list back and removes the run's record unless a backup is left; -1.
    int RollbackRun(UpdateModuleList& list);
    // The modules of the manifest received (text) that need an update; FALSE when it cannot be used.
    BOOL ReadManifest(const std::string& text, const char* url, UpdateModuleList& candidates);
    // Puts the launcher's verified download in place of its file in one short swap.
    BOOL SwapInLauncher(UpdateModuleInfo& info);
    BOOL RollbackInterruptedRun(UpdateModuleList& list);
    BOOL FinishInterruptedRun(UpdateModuleList& list);
    void ShowResult(int updated);
    void StartMainProgram();
    // The run is over and the main program started: the window may end now, and is ended.
    void EndWindow();
    void SetStatusFormat(UINT id, const char* name);

    // Shared icons of the program's resources: the system owns them.
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    // Set when the window ends, so that the worker's bounded join finds it finished.
    CScopedHandle m_workerStop;
    // 1 once the run is over and the main program started (set by the worker, read by OnClose).
    volatile LONG m_runEnded = 0;
    std::unique_ptr<CZRTThread> m_pUpdateThread;
    // The modules of the run under way while its downloads go in place, so that each download can
    // be put on record first; null otherwise. Used by the worker only.
    UpdateModuleList* m_runList = nullptr;
};
