// The MFC-like window layer: CWnd with message maps, modal and modeless dialogs, the application object.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include "afxstr.h"
#include "afxmenu.h"

class CWnd;
class CDataExchange;

// One message-map entry: the message (and command id for WM_COMMAND) and a thunk to the handler.
typedef LRESULT (*AFX_PMSG_THUNK)(CWnd* wnd, WPARAM wParam, LPARAM lParam);
struct AFX_MSGMAP_ENTRY {
    UINT message;          // 0 marks the end
    UINT id;               // WM_COMMAND id; 0 otherwise
    const UINT* registered; // registered message id, read at dispatch time (ON_REGISTERED_MESSAGE)
    AFX_PMSG_THUNK thunk;
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*base)();
    const AFX_MSGMAP_ENTRY* entries;
};

#define DECLARE_MESSAGE_MAP() \
protected: \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() { \
        typedef theClass ThisClass; typedef baseClass TheBaseClass; \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP() \
            { 0, 0, nullptr, nullptr } }; \
        static const AFX_MSGMAP map = { &TheBaseClass::GetThisMessageMap, entries }; \
        return &map; }

#define AFX_THUNK(body) [](CWnd* w, WPARAM wParam, LPARAM lParam) -> LRESULT { \
        ThisClass* self = static_cast<ThisClass*>(w); (void)self; (void)wParam; (void)lParam; body }

#define ON_MESSAGE(msg, fn) { (UINT)(msg), 0, nullptr, AFX_THUNK(return self->fn(wParam, lParam);) },
#define ON_REGISTERED_MESSAGE(idVar, fn) { 0xFFFFFFFFu, 0, &(idVar), AFX_THUNK(return self->fn(wParam, lParam);) },
#define ON_COMMAND(id, fn) { WM_COMMAND, (UINT)(id), nullptr, AFX_THUNK(self->fn(); return 0;) },
#define ON_WM_SYSCOMMAND() { WM_SYSCOMMAND, 0, nullptr, AFX_THUNK(self->OnSysCommand((UINT)wParam, lParam); return 0;) },
#define ON_WM_PAINT() { WM_PAINT, 0, nullptr, AFX_THUNK(self->OnPaint(); return 0;) },
#define ON_WM_QUERYDRAGICON() { WM_QUERYDRAGICON, 0, nullptr, AFX_THUNK(return (LRESULT)self->OnQueryDragIcon();) },
#define ON_WM_DESTROY() { WM_DESTROY, 0, nullptr, AFX_THUNK(self->OnDestroy(); return 0;) },
#define ON_WM_CLOSE() { WM_CLOSE, 0, nullptr, AFX_THUNK(self->OnClose(); return 0;) },
#define ON_WM_TIMER() { WM_TIMER, 0, nullptr, AFX_THUNK(self->OnTimer((UINT_PTR)wParam); return 0;) },
#define ON_WM_WINDOWPOSCHANGING() { WM_WINDOWPOSCHANGING, 0, nullptr, AFX_THUNK(self->OnWindowPosChanging((WINDOWPOS*)lParam); return 0;) },
#define ON_WM_COPYDATA() { WM_COPYDATA, 0, nullptr, AFX_THUNK(return self->OnCopyData(CWnd::FromHandle((HWND)wParam), (COPYDATASTRUCT*)lParam);) },
#define ON_WM_POWERBROADCAST() { WM_POWERBROADCAST, 0, nullptr, AFX_THUNK(return (LRESULT)self->OnPowerBroadcast((UINT)wParam, lParam);) },
#define ON_WM_QUERYENDSESSION() { WM_QUERYENDSESSION, 0, nullptr, AFX_THUNK(return (LRESULT)self->OnQueryEndSession();) },

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }

    // A temporary wrapper for a window this layer does not own (as MFC's FromHandle).
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);

    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL DestroyWindow();
    // TRUE while the window runs a modal loop that has not been asked to end.
    virtual BOOL ContinueModal() { return FALSE; }

    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessageA(m_hWnd, msg, wp, lp); }
    BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::PostMessageA(m_hWnd, msg, wp, lp); }
    HICON SetIcon(HICON icon, BOOL big) { return (HICON)SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, (LPARAM)icon); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    void GetClientRect(RECT* rc) const { ::GetClientRect(m_hWnd, rc); }
    void CenterWindow();
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    // Template controls and dialog data exchange (afxctrl.cpp).
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    virtual void PreSubclassWindow() {}
    virtual void DoDataExchange(CDataExchange*) {}
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    // Control notifications: reflected to the control, else to the parent's per-code entries.
    bool DispatchControlMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool SendToControl(CWnd* control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Routes a message through the message maps; unhandled messages go to Default.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    static const AFX_MSGMAP* GetThisMessageMap();

    // Default handlers the derived maps may call as the "base class's handling".
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnPaint() { Default(); }
    void OnDestroy() { Default(); }
    void OnClose() { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnWindowPosChanging(WINDOWPOS*) { Default(); }
    BOOL OnCopyData(CWnd*, COPYDATASTRUCT*) { return (BOOL)Default(); }
    UINT OnPowerBroadcast(UINT, LPARAM) { return (UINT)Default(); }
    BOOL OnQueryEndSession() { return (BOOL)Default(); }
    virtual void PostNcDestroy() {}

    // Attaches this object to a window and routes its messages through WindowProc.
    void SubclassWindowHandle(HWND hWnd);
    void DetachWindowHandle();

    WNDPROC m_oldProc = nullptr;

private:
    static LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM);
    struct CurrentMsg { UINT msg; WPARAM wp; LPARAM lp; };
    CurrentMsg m_current{};
    bool m_temporary = false;
    friend class CDialog;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_templateId(templateId), m_parent(parent) {}
    ~CDialog() override;

    virtual INT_PTR DoModal();
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    BOOL ContinueModal() override { return m_modal && !m_endModal; }
    virtual BOOL OnInitDialog();
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    // Keyboard input goes through the dialog manager (Tab, default button).
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    UINT m_templateId;
    CWnd* m_parent;

private:
    static INT_PTR CALLBACK StaticDlgProc(HWND, UINT, WPARAM, LPARAM);
    bool m_modal = false;
    bool m_endModal = false;
    int m_modalResult = -1;
};

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;
};

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual int ExitInstance() { return 0; }
    HICON LoadIcon(UINT id) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(id)); }

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;
};

// Restart-manager flag the application sets at construction ("restart only").
#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01

CWinApp* AfxGetApp();
// The pre-translation a modal loop gives a message, for the program's own message loops: each window
// of this layer from the message's window up through its parents, until one takes the message.
BOOL AfxPreTranslateMessage(MSG* msg);
HINSTANCE AfxGetInstanceHandle();
CWnd* AfxGetMainWnd();
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);

#include "afxgdi.h"
#include "afxctrl.h"
#include "afximage.h"
