// CToastDialog: the toast's two layouts, its slide-in and slide-out, the automatic close counted from
// the slide-in, the click rules and its white face with the black edge; ShowToastDialog shows one.
#include "CToastDialog.h"
#include "CSimpleLog.h"
#include "ToastRes.h"
#include "WaitUtil.h"
#include "WindowLayout.h"
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {
// The window text by which an open toast is found; set although the toast shows no caption.
const char kToastText[] = "CToastDialogKestoOrder";
const int kToastWidth = 300;
const int kSlideStep = 50;
const int kBottomGap = 40;     // the toast's bottom edge stays this far above the screen bottom
const int kStartDrop = 120;    // before the slide-in: this far above the screen bottom, zero wide
const int kHeightWithTitle = 241;
const int kHeightBodyOnly = 80;
const int kEdgePen = 10;       // half of it falls inside the client area
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// ShowToastDialog calls waiting on this thread's stack; one waiting call is enough to keep the
// toasts' messages flowing, so a call made inside that wait does not wait again. UI thread only.
int g_nWaitingCalls = 0;

CString FieldText(const char* field, size_t size) { return CString(field, (int)strnlen(field, size)); }

// The toast may stop waiting: the thread is asked to quit, or the main window's modal run ends.
bool ProgramEnding()
{
    MSG msg;
    if (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return true;
    CWnd* main = AfxGetMainWnd();
    return main && main->GetSafeHwnd() && !main->ContinueModal();
}

// Destroys a toast's window without hiding it first, as DestroyWindow would: hiding a shown window
// unmaps it, and the X11 driver then waits for a window manager to confirm that, which holds the UI
// thread 2 s where there is none. Destroyed as it stands, the window leaves the screen all the same;
// what lay beneath it is repainted, since a window the system took as hidden leaves that to others.
BOOL DestroyWithoutHiding(HWND wnd)
{
    RECT place = {};
    const bool shown = ::IsWindowVisible(wnd) && ::GetWindowRect(wnd, &place);
    const LONG_PTR style = ::GetWindowLongPtrA(wnd, GWL_STYLE);
    if (style & WS_VISIBLE) ::SetWindowLongPtrA(wnd, GWL_STYLE, style & ~(LONG_PTR)WS_VISIBLE);
    const BOOL destroyed = ::DestroyWindow(wnd);
    if (shown) ::RedrawWindow(nullptr, &place, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return destroyed;
}

BOOL CALLBACK FindThreadToast(HWND wnd, LPARAM out)
{
    char text[sizeof kToastText + 1] = {};
    ::GetWindowTextA(wnd, text, sizeof text);
    if (strcmp(text, kToastText) != 0) return TRUE;
    *(HWND*)out = wnd;
    return FALSE;
}
}

BEGIN_MESSAGE_MAP(CToastDialog, CDialogEx)
    ON_MESSAGE(WM_TOAST_INIT_COMPLETE, OnInitComplete)
    ON_MESSAGE(WM_TOAST_CLOSE, OnCloseToast)
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_BN_CLICKED(IDC_TOAST_BUTTON, OnButtonClicked)
    ON_WM_ERASEBKGND()
    ON_WM_NCPAINT()
    ON_MESSAGE(WM_NCACTIVATE, OnNcActivate)
END_MESSAGE_MAP()

CToastDialog::CToastDialog() : CDialogEx(IDD_TOAST, nullptr) {}

CToastDialog::~CToastDialog() = default;

BOOL CToastDialog::Create(const CString& title, const CString& body, UINT templateId, CWnd* parent)
{
    m_strTitle = title;
    m_strBody = body;
    return CDialogEx::Create(templateId, parent);
}

void CToastDialog::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_TOAST_TITLE, m_title);
    DDX_Control(dx, IDC_TOAST_BODY, m_body);
    DDX_Control(dx, IDC_TOAST_BUTTON, m_button);
}

void CToastDialog::PostNcDestroy() { delete this; }

void CToastDialog::SetUpView(CRVHtmlStatic& view, int x, int y, int w, int h, int alignment, const CString& markup)
{
    // The text comes from outside the window: no markup may open a path, load a module or
    // start anything from here.
    view.GetDrawer().EnableOutsidePictures(FALSE);
    view.GetDrawer().EnableLinks(FALSE);
    ::MoveWindow(view, x, y, w, h, FALSE);
    view.SetAlignment(alignment);
    view.SetTransparent(0);
    view.SendMessage(WM_SETREDRAW, FALSE);
    view.SetBackgroundColors(kWhite, kWhite, kWhite);
    view.SetWindowText(markup);
    view.ShowWindow(SW_SHOW);
}

BOOL CToastDialog::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetWindowText(kToastText);
    LONG_PTR style = ::GetWindowLongPtrA(m_hWnd, GWL_STYLE);
    ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, style & ~(LONG_PTR)WS_CAPTION);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    int height = kHeightBodyOnly;
    if (!m_strTitle.IsEmpty()) {
        SetUpView(m_title, 20, 20, 260, 25, CRVHtmlStatic::ALIGN_LEFT | CRVHtmlStatic::ALIGN_VCENTER, m_strTitle);
        SetUpView(m_body, 20, 46, 270, 140, CRVHtmlStatic::ALIGN_LEFT | CRVHtmlStatic::ALIGN_TOP, m_strBody);
        ::SetWindowPos(m_button, nullptr, 110, 191, 80, 30, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        m_button.LoadPngImage(IDB_TOAST_BUTTON);
        // Disabled, so that a click on it reaches the toast, which counts only clicks on it.
        ::EnableWindow(m_button, FALSE);
        m_button.ShowWindow(SW_SHOW);
        height = kHeightWithTitle;
    } else {
        SetUpView(m_body, 15, 15, 270, 50, CRVHtmlStatic::ALIGN_HCENTER | CRVHtmlStatic::ALIGN_VCENTER, m_strBody);
    }

    // Zero wide beyond the right edge: the slide-in brings it onto the screen.
    RECT desktop;
    ::GetClientRect(::GetDesktopWindow(), &desktop);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, desktop.right, desktop.bottom - kStartDrop, 0, height, SWP_NOACTIVATE);
    PostMessage(WM_TOAST_INIT_COMPLETE);
    return FALSE;
}

LRESULT CToastDialog::OnInitComplete(WPARAM, LPARAM)
{
    SetTimer(TIMER_SLIDE_IN, 100, nullptr);
    if (m_nAutoCloseSeconds > 0) {
        LOG_TRACE("[%s] 토스트창 자동 소멸 옵션 적용 : %d sec.", "CToastDialog::OnInitComplete", m_nAutoCloseSeconds);
        // Counted from here, so the time includes the slide-in.
        const int seconds = m_nAutoCloseSeconds < INT_MAX / 1000 ? m_nAutoCloseSeconds : INT_MAX / 1000;
        SetTimer(TIMER_AUTO_CLOSE, (UINT)seconds * 1000u, nullptr);
    }
    return 0;
}

void CToastDialog::OnTimer(UINT_PTR id)
{
    if (id == TIMER_SLIDE_IN) {
        KillTimer(TIMER_SLIDE_IN);
        const SlideResult slid = AnimateShowWindow(TRUE);
        if (slid == SLIDE_GONE) return;
        if (slid == SLIDE_FAILED) {
            // A toast that never finished its slide-in could never be closed: it goes now.
            m_bDestroyed = 1;
            DestroyWithoutHiding(m_hWnd);
            return;
        }
        if (m_bClosePending) PostMessage(WM_TOAST_CLOSE);
    } else if (id == TIMER_AUTO_CLOSE) {
        LOG_TRACE("[%s] 토스트창 자동 소멸.", "CToastDialog::OnTimer");
        KillTimer(TIMER_AUTO_CLOSE);
        PostMessage(WM_TOAST_CLOSE);
    }
    CDialogEx::OnTimer(id);
}

LRESULT CToastDialog::OnCloseToast(WPARAM, LPARAM)
{
    const char* const name = "CToastDialog::OnCloseToast";
    if (m_bDestroyed) {
        LOG_TRACE("[%s] Already Destroy....", name);
        return 0;
    }
    if (!m_bInitialised) {
        LOG_TRACE("[%s] Not Initialize....", name);
        // The automatic close is carried out once the slide-in is over.
        m_bClosePending = 1;
        return 0;
    }
    CloseWithSlideOut(name);
    return 0;
}

void CToastDialog::OnLButtonDown(UINT, CPoint point)
{
    const char* const name = "CToastDialog::OnLButtonDown";
    if (m_bDestroyed) {
        LOG_TRACE("[%s] Already Destroy....", name);
        return;
    }
    if (!m_bInitialised) {
        LOG_TRACE("[%s] Not Initialize....", name);
        return;
    }
    // With the button shown only a click on it counts.
    if (::IsWindowVisible(m_button)) {
        RECT button;
        ::GetWindowRect(m_button, &button);
        ::MapWindowPoints(nullptr, m_hWnd, (POINT*)&button, 2);
        if (!::PtInRect(&button, point)) {
            LOG_TRACE("[%s] Click outside the button, ignored", name);
            return;
        }
    }
    CloseWithSlideOut(name);
}

void CToastDialog::OnButtonClicked()
{
    if (m_bDestroyed) return;
    CloseWithSlideOut("CToastDialog::OnButtonClicked");
}

void CToastDialog::CloseWithSlideOut(const char* name)
{
    m_bDestroyed = 1;
    if (AnimateShowWindow(FALSE) == SLIDE_GONE) return;
    LOG_TRACE("[%s] 토스트창 소멸.", name);
    DestroyWithoutHiding(m_hWnd);
}

CToastDialog::SlideResult CToastDialog::AnimateShowWindow(BOOL in)
{
    const HWND self = m_hWnd;
    try {
        RECT desktop, w;
        ::GetClientRect(::GetDesktopWindow(), &desktop);
        ::GetWindowRect(self, &w);
        const int height = w.bottom - w.top;
        // The steps are counted, not read back from the window: a position the system adjusts
        // (or a display that changes meanwhile) can never keep the loop going.
        int width = in ? 0 : w.right - w.left;
        for (;;) {
            width += in ? kSlideStep : -kSlideStep;
            // The slide-out ends at its last visible step, and the window is destroyed from there:
            // sizing a shown window to nothing has the X11 driver wait for a window manager to
            // confirm it, which is 2 s of a held UI thread where there is none.
            if (!in && width <= 0) return SLIDE_DONE;
            const int left = desktop.right - width;
            // The right edge stays on the screen's right edge, the bottom edge kBottomGap above its bottom.
            ::SetWindowPos(self, HWND_TOPMOST, left - desktop.left, desktop.bottom - kBottomGap - height - desktop.top,
                           width, height, SWP_NOACTIVATE);
            if (in && width >= kToastWidth) {
                m_bInitialised = 1;
                return SLIDE_DONE;
            }
            SleepWithMessagePump(10);
            if (!::IsWindow(self)) return SLIDE_GONE;
            ::InvalidateRect(self, nullptr, TRUE);
        }
    } catch (...) {
        LOG_ERROR("[%s] Cannot movewindow position.", "CToastDialog::AnimateShowWindow");
    }
    return ::IsWindow(self) ? SLIDE_FAILED : SLIDE_GONE;
}

BOOL CToastDialog::OnEraseBkgnd(CDC* dc)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    CPen pen(PS_SOLID, kEdgePen, kBlack);
    CBrush brush(kWhite);
    HGDIOBJ oldPen = dc->SelectObject(&pen);
    HGDIOBJ oldBrush = dc->SelectObject(&brush);
    dc->Rectangle(&client);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    return TRUE;
}

// The frame is black; the standard frame is never drawn.
void CToastDialog::OnNcPaint()
{
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc) return;
    RECT window, client;
    ::GetWindowRect(m_hWnd, &window);
    ::GetClientRect(m_hWnd, &client);
    ::MapWindowPoints(m_hWnd, nullptr, (POINT*)&client, 2);
    ::OffsetRect(&client, -window.left, -window.top);
    ::OffsetRect(&window, -window.left, -window.top);
    ::ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    CBrush black(kBlack);
    ::FillRect(dc, &window, black);
    ::ReleaseDC(m_hWnd, dc);
}

// The default handling would draw the standard frame over the black one.
LRESULT CToastDialog::OnNcActivate(WPARAM, LPARAM)
{
    OnNcPaint();
    return TRUE;
}

int ShowToastDialog(const ToastNotifyInfo* request)
{
    const char* const name = "ShowToastDialog";
    if (!request) return TOAST_NOT_SHOWN;
    if (HWND open = ::FindWindowA(nullptr, kToastText)) {
        // A toast of this thread is this module's own object; one of another thread or process is
        // taken as up.
        CToastDialog* mine = ::GetWindowThreadProcessId(open, nullptr) == ::GetCurrentThreadId()
                                 ? static_cast<CToastDialog*>(CWnd::FromHandlePermanent(open))
                                 : nullptr;
        if (!mine || !mine->IsClosing()) {
            ::SetWindowPos(open, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            LOG_TRACE("[%s] Toast already shown, raised; request dropped", name);
            return TOAST_RAISED;
        }
        // A toast sliding out is already gone for the staff: it ends now, and this failure gets a
        // toast of its own instead of being dropped. Its slide-out sees the window gone and stops.
        DestroyWithoutHiding(open);
        LOG_TRACE("[%s] 토스트창 소멸. (slide-out cut short for a new toast)", name);
    }
    std::unique_ptr<CToastDialog> toast(new (std::nothrow) CToastDialog());
    if (!toast) {
        LOG_ERROR("[%s] New(Alloc) CToastDialog Fail!!!", name);
        return TOAST_NOT_SHOWN;
    }
    if (!toast->Create(FieldText(request->title, sizeof request->title), FieldText(request->body, sizeof request->body),
                       IDD_TOAST, nullptr)) {
        LOG_ERROR("[%s] Create CToastDialog Fail... WinError [%d]", name, (int)GetLastError());
        return TOAST_NOT_SHOWN;
    }
    // The window exists: the toast owns itself and is deleted with its window.
    CToastDialog* shown = toast.release();
    const HWND wnd = shown->GetSafeHwnd();
    const int seconds = request->autoCloseSeconds;
    if (seconds != 0) shown->SetAutoCloseSeconds(seconds);
    ::ShowWindow(wnd, SW_SHOWNOACTIVATE);
    if (seconds <= 0 || g_nWaitingCalls > 0) return TOAST_SHOWN;

    ++g_nWaitingCalls;
    while (::IsWindow(wnd)) {
        if (ProgramEnding()) {
            LOG_TRACE("[%s] Program ending, toast closed", name);
            CloseToastDialog();
            break;
        }
        SleepWithMessagePump(100);
    }
    --g_nWaitingCalls;
    return TOAST_SHOWN;
}

void CloseToastDialog()
{
    for (;;) {
        HWND open = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), FindThreadToast, (LPARAM)&open);
        if (!open || !DestroyWithoutHiding(open)) return;
    }
}
