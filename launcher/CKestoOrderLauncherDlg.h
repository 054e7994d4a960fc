// CKestoOrderLauncherDlg: the launcher's progress window and its update run.
#pragma once

#include "afxwin.h"
#include "CScopedHandle.h"
#include "CZRTThread.h"
#include "UpdateModuleInfo.h"
#include <memory>

class CKestoOrderLauncherDlg : public CDialogEx {
public:
    explicit CKestoOrderLauncherDlg(CWnd* parent = nullptr);
    ~CKestoOrderLauncherDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Only WM_CLOSE from the worker ends the window; Enter, Esc and the close box do not.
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

    // The worker routine; window is this dialog.
    static int UpdateThread(void* window);

protected:
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon() { return (HCURSOR)m_hIcon; }
    void OnClose() { EndDialog(IDOK); }
    DECLARE_MESSAGE_MAP()

private:
    void RunWorker();
    int RunUpdate(UpdateModuleList& list);
    BOOL ReadManifest(const char* path, const char* url, UpdateModuleList& candidates);
    void ShowResult(int updated);
    void StartMainProgram();
    void SetStatusFormat(UINT id, const char* name);

    // Shared icons of the program's resources: the system owns them.
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    // Set when the window ends, so that the worker's bounded join finds it finished.
    CScopedHandle m_workerStop;
    std::unique_ptr<CZRTThread> m_pUpdateThread;
};
