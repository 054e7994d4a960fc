// CWnd message routing, dialogs with their own modal loop, and the application object.
#include "afxwin.h"
#include <map>
#include <memory>

namespace {
// Ties window handles to CWnd objects through a window property and routes their messages. Once a
// window is subclassed, StaticWndProc finds its object, records the message and calls WindowProc,
// which tries control notifications, then the message maps, then the window's former procedure.
// Dialogs are attached during WM_INITDIALOG, and a modal one pumps messages in DoModal until
// EndDialog sets its flag. The application pointer is shared by the process; temporary wrappers
// and dispatch frames belong to one thread.
const char kWndProp[] = "KestoAfxWnd";
// Set by the CWinApp constructor. The functions that read it accept null, so message boxes and
// dialogs do not depend on an application object.
CWinApp* g_app = nullptr;

// Wrappers for windows that no CWnd owns; kept per thread until the thread ends.
thread_local std::map<HWND, std::unique_ptr<CWnd>> t_tempWnds;

// The window objects whose messages this thread is handling, innermost first. A window that
// deletes itself inside one of its handlers (destroyed, then deleted in PostNcDestroy) marks its
// frames, so the routing code never touches the object again on the way out.
struct DispatchFrame {
    CWnd* wnd;
    bool deleted;
    DispatchFrame* outer;
};
// Head of a list whose nodes live on the stack, one for each StaticWndProc call still running on
// this thread.
thread_local DispatchFrame* t_frames = nullptr;
}

CWnd::~CWnd()
{
    // One object can be in several frames, as when a WM_CLOSE handler destroys the window and
    // WM_NCDESTROY arrives inside it, so the walk does not stop at the first match.
    for (DispatchFrame* f = t_frames; f; f = f->outer)
        if (f->wnd == this) f->deleted = true;
    if (m_hWnd && !m_temporary) {
        if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
        // Usually WM_NCDESTROY has already detached the object. If DestroyWindow failed, as it
        // does from another thread, this keeps the window's property from pointing at a dead
        // object.
        DetachWindowHandle();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? static_cast<CWnd*>(::GetPropA(hWnd, kWndProp)) : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd) return nullptr;
    if (CWnd* w = FromHandlePermanent(hWnd)) return w;
    // The first request for a handle creates an empty slot; later ones on the same thread get the
    // same wrapper back.
    std::unique_ptr<CWnd>& slot = t_tempWnds[hWnd];
    if (!slot) {
        slot.reset(new CWnd());
        // Keeps the destructor from destroying a window the wrapper only refers to.
        slot->m_temporary = true;
    }
    slot->m_hWnd = hWnd;
    return slot.get();
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    // The root of every map chain: no base and only the end marker, so a search that gets here
    // finds nothing and stops.
    static const AFX_MSGMAP_ENTRY entries[] = { { 0, 0, nullptr, nullptr } };
    static const AFX_MSGMAP map = { nullptr, entries };
    return &map;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::GetWindowText(CString& text) const
{
    // The system's length leaves out the terminating NUL, so 4 bytes of text need a buffer of 5.
    // It may also exceed the real text, which is why ReleaseBuffer must settle the length
    // afterwards.
    int n = ::GetWindowTextLengthA(m_hWnd);
    char* buf = text.GetBufferSetLength(n + 1);
    ::GetWindowTextA(m_hWnd, buf, n + 1);
    text.ReleaseBuffer();
}

void CWnd::CenterWindow()
{
    RECT rc, work;
    ::GetWindowRect(m_hWnd, &rc);
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Centres on the primary monitor's work area. A window 400 wide in a work area from 0 to 1920
    // gets its left edge at (1920 - 400) / 2 = 760.
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    ::SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - w) / 2,
                   work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    return ::MessageBoxA(m_hWnd, text, caption ? caption : (g_app && g_app->m_pszAppName ? g_app->m_pszAppName : ""), type);
}

void CWnd::SubclassWindowHandle(HWND hWnd)
{
    // The property must be set before the procedure is swapped: StaticWndProc finds the object
    // through it and hands messages to DefWindowProcA when it is missing.
    m_hWnd = hWnd;
    ::SetPropA(hWnd, kWndProp, this);
    m_oldProc = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)&CWnd::StaticWndProc);
}

void CWnd::DetachWindowHandle()
{
    if (m_hWnd) {
        // A window that is already gone has nothing to restore; only the handle is forgotten.
        if (::IsWindow(m_hWnd)) {
            ::RemovePropA(m_hWnd, kWndProp);
            if (m_oldProc) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_oldProc);
        }
        m_hWnd = nullptr;
    }
}

// Passes on the message as it arrived, from m_current, so a handler that changed its own copies of
// the parameters does not alter what the former procedure sees.
LRESULT CWnd::Default()
{
    if (!m_oldProc) return ::DefWindowProcA(m_hWnd, m_current.msg, m_current.wp, m_current.lp);
    return ::CallWindowProcA(m_oldProc, m_hWnd, m_current.msg, m_current.wp, m_current.lp);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT controlResult = 0;
    if (DispatchControlMessage(msg, wParam, lParam, &controlResult)) return controlResult;
    // Goes from the most derived class to its bases and stops at the first match, so a derived
    // entry overrides a base one.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->entries; e->message || e->thunk; ++e) {
            UINT id = e->registered ? *e->registered : e->message;
            // A registered id can still be 0 before registration; without this test it would match
            // WM_NULL, which is also 0.
            if (id != msg || id == 0) continue;
            // Only the command id in the low word is compared; the notification code in the high
            // word plays no part here.
            if (msg == WM_COMMAND && e->id != LOWORD(wParam)) continue;
            return e->thunk(this, wParam, lParam);
        }
    }
    return Default();
}

LRESULT CALLBACK CWnd::StaticWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = FromHandlePermanent(hWnd);
    if (!wnd) return ::DefWindowProcA(hWnd, msg, wParam, lParam);
    // Handlers can cause nested messages to the same window. Without the save and restore, a later
    // Default() in the outer handler would pass on the inner message.
    CurrentMsg saved = wnd->m_current;
    wnd->m_current = { msg, wParam, lParam };
    DispatchFrame frame = { wnd, false, t_frames };
    t_frames = &frame;
    LRESULT r = 0;
    try {
        r = wnd->WindowProc(msg, wParam, lParam);
    } catch (...) {
        // Nothing may escape a window procedure; the caller gets the default answer.
        r = 0;
    }
    // The frame lives on this stack, so it is unlinked before either return. After a deletion wnd
    // dangles, and not even m_current may be restored.
    t_frames = frame.outer;
    if (frame.deleted) return r;
    wnd->m_current = saved;
    if (msg == WM_NCDESTROY) {
        // Copied first because the member is cleared before the call. PostNcDestroy comes last
        // since an override may delete the object; m_hWnd is null by then, so the destructor has
        // no window to destroy.
        WNDPROC old = wnd->m_oldProc;
        wnd->DetachWindowHandle();
        wnd->m_oldProc = nullptr;
        if (old) ::CallWindowProcA(old, hWnd, msg, wParam, lParam);
        wnd->PostNcDestroy();
    }
    return r;
}

// ---- CDialog ----

CDialog::~CDialog()
{
    // Done here so that the window's last messages arrive while the CDialog part still exists.
    // Handlers of classes derived from it are already out of reach.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

INT_PTR CALLBACK CDialog::StaticDlgProc(HWND hWnd, UINT msg, WPARAM, LPARAM lParam)
{
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, do not carry the object's pointer.
    // FALSE leaves the message to the dialog manager.
    if (msg != WM_INITDIALOG) return FALSE;
    CDialog* dlg = reinterpret_cast<CDialog*>(lParam);
    // Attached before OnInitDialog, which needs m_hWnd to reach the controls.
    dlg->SubclassWindowHandle(hWnd);
    BOOL focus = TRUE;
    try {
        // TRUE lets the system set the initial focus; an override that has set it itself returns
        // FALSE.
        focus = dlg->OnInitDialog();
    } catch (...) {
        focus = TRUE;
    }
    return focus;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_templateId = templateId;
    m_parent = parent;
    HWND h = ::CreateDialogParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(templateId),
                                  parent ? parent->GetSafeHwnd() : nullptr, &CDialog::StaticDlgProc, (LPARAM)this);
    // WM_INITDIALOG is sent during creation, so OnInitDialog has already run when this returns.
    return h != nullptr;
}

INT_PTR CDialog::DoModal()
{
    HWND owner = m_parent ? m_parent->GetSafeHwnd() : nullptr;
    // Set before creation because OnInitDialog runs inside it and may call EndDialog: the loop is
    // then never entered and that result is returned. The -1 stands if the loop ends without
    // EndDialog.
    m_modal = true;
    m_endModal = false;
    m_modalResult = -1;
    HWND h = ::CreateDialogParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_templateId), owner,
                                  &CDialog::StaticDlgProc, (LPARAM)this);
    if (!h) { m_modal = false; return -1; }
    // Remembers whether the owner was enabled, so that an owner already disabled by another dialog
    // stays so afterwards.
    bool ownerDisabled = owner && ::IsWindowEnabled(owner);
    if (ownerDisabled) ::EnableWindow(owner, FALSE);

    MSG msg;
    while (!m_endModal) {
        BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        // WM_QUIT is posted again because this loop has consumed it and the outer loop must end
        // too.
        if (got == 0) { ::PostQuitMessage((int)msg.wParam); break; }
        if (got == -1) break;
        BOOL handled = FALSE;
        // Starts at the message's own window, so a control's object sees the message before the
        // dialog, and does not climb past the dialog.
        for (HWND w = msg.hwnd; w && !handled; w = ::GetParent(w)) {
            if (CWnd* cw = FromHandlePermanent(w)) handled = cw->PreTranslateMessage(&msg);
            if (w == m_hWnd) break;
        }
        if (!handled) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    // Comes before the dialog is destroyed: with its owner still disabled, Windows could activate
    // some other window instead.
    if (ownerDisabled) ::EnableWindow(owner, TRUE);
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::DestroyWindow(m_hWnd);
    }
    m_modal = false;
    return m_modalResult;
}

void CDialog::EndDialog(int result)
{
    // For a modal dialog this only records the result; the window lasts until DoModal destroys it,
    // so the calling handler can still use it. A modeless dialog is hidden, not destroyed, and the
    // result is dropped.
    if (m_modal) {
        m_modalResult = result;
        m_endModal = true;
        if (m_hWnd) ::PostMessageA(m_hWnd, WM_NULL, 0, 0); // wake the modal loop
    } else if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // IsDialogMessageA dispatches what it handles, so TRUE must keep the caller from dispatching
    // the message again.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hWnd)
        return ::IsDialogMessageA(m_hWnd, msg);
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // OK and Cancel end the dialog unless the map handles them.
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The whole chain is searched here because CWnd::WindowProc does not report whether an
        // entry took the command.
        for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr)
            for (const AFX_MSGMAP_ENTRY* e = map->entries; e->message || e->thunk; ++e)
                if (e->message == WM_COMMAND && e->id == LOWORD(wParam)) return e->thunk(this, wParam, lParam);
        // The dialog manager also sends these ids for Enter and Escape, so both keys end up here.
        if (LOWORD(wParam) == IDOK) OnOK(); else OnCancel();
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- the application ----

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { g_app = this; }
// A newer application object may have replaced this one; its pointer is then left alone.
CWinApp::~CWinApp() { if (g_app == this) g_app = nullptr; }

int CWinApp::Run()
{
    MSG msg;
    // Stops at WM_QUIT, which gives 0, and at an error, which gives -1. The exit code comes from
    // ExitInstance, not from the quit message.
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }

BOOL AfxPreTranslateMessage(MSG* msg)
{
    // Unlike the loop in DoModal this climbs to the top, and GetParent also returns the owner of a
    // popup, so owners can take the message too. A null msg gives FALSE.
    for (HWND w = msg ? msg->hwnd : nullptr; w; w = ::GetParent(w))
        if (CWnd* cw = CWnd::FromHandlePermanent(w))
            if (cw->PreTranslateMessage(msg)) return TRUE;
    return FALSE;
}
HINSTANCE AfxGetInstanceHandle() { return g_app && g_app->m_hInstance ? g_app->m_hInstance : ::GetModuleHandleA(nullptr); }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

int AfxMessageBox(const char* text, UINT type, UINT)
{
    // The calling thread's active window; when it has none the box is shown without an owner.
    HWND owner = ::GetActiveWindow();
    return ::MessageBoxA(owner, text, g_app && g_app->m_pszAppName ? g_app->m_pszAppName : "", type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId)
{
    CString text;
    text.LoadString(stringId);
    // CString converts to const char*, which selects the text overload above.
    return AfxMessageBox(text, type, helpId);
}
