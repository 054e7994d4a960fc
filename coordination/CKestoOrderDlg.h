// The hidden main window: agent events in, agent start and restart, the program's end.
#pragma once

#include "afxwin.h"
#include "CZRTCriticalSection.h"

class CZRTThread;
class CKestoOrderApp;

class CKestoOrderDlg : public CDialogEx {
public:
    explicit CKestoOrderDlg(CWnd* parent = nullptr);
    ~CKestoOrderDlg() override;

    BOOL PreTranslateMessage(MSG* msg) override;

    // Agent start chain (all on the UI thread).
    BOOL IsFirstTimeStart(CString& type);
    int RunWiltanProcess();
    int KestoAgentStartProcess(int checkFirst);
    int RunKestoAgentStartProcess(int checkFirst);
    int WiltanRunningCheckAndStart(int checkFirst);

protected:
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT id, LPARAM param);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();
    void OnWindowPosChanging(WINDOWPOS* pos);
    LRESULT OnCopyData(WPARAM sender, LPARAM record);
    LRESULT Msg_TaskbarCreated(WPARAM wParam, LPARAM lParam);
    LRESULT Msg_WiltanNewShop(WPARAM wParam, LPARAM lParam);
    LRESULT Msg_WiltanUpdateShop(WPARAM wParam, LPARAM lParam);
    LRESULT Msg_KestoorderEnd(WPARAM wParam, LPARAM lParam);
    LRESULT Msg_TrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT Msg_TrayShowToastNotify(WPARAM wParam, LPARAM lParam);
    LRESULT Msg_WiltanRun(WPARAM wParam, LPARAM lParam);
    void OnTrayMenuPrintSetting();
    void OnTrayMenuClose();
    void OnTimer(UINT_PTR id);
    UINT OnPowerBroadcast(UINT event, LPARAM data);
    BOOL OnQueryEndSession();
    LRESULT OnEndSession(WPARAM ending, LPARAM);
    LRESULT Msg_ConfigPushed(WPARAM, LPARAM);
    void OnClose();

    DECLARE_MESSAGE_MAP()

private:
    friend class CAgentStartTurn;

    // One agent start or registration at a time: false when one already stands (in a nested loop of
    // its registration window or box). While one stands the watchdog counts no miss.
    bool BeginAgentStart();
    void EndAgentStart();
    // WiltanRunningCheckAndStart's check and start, in a start already begun.
    int CheckAndStartAgent(int checkFirst);
    void WaitForAgentEnd();

    HICON m_hIcon;
    CKestoOrderApp* m_pApp = nullptr;
    CString m_strExeVersion;
    // guards m_nStartCheckBusy
    CZRTCriticalSection m_busyLock;
    int m_nStartCheckBusy = 0;
    // Set by the start-up check: neither printer is set to print order sheets or receipts.
    bool m_bNoPrinterPrints = false;
    CZRTThread* ZRTThreadProcessWatchDog = nullptr;
};
