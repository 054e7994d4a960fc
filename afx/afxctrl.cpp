// Subclassing of template controls, dialog data exchange, and the routing of control notifications:
// first to the control itself (reflection), then to the parent's per-code entries.
#include "afxwin.h"

namespace {
// Binds C++ window objects to controls of a dialog template and routes what those controls send to
// their parent. DispatchControlMessage finds the sender's permanent object and offers the message
// to that object's map through SendToControl; for WM_COMMAND the parent's own map is tried next,
// by notification code and control id. FindEntry serves both lookups and returns the first match,
// so an entry in a derived class hides the same one in its base.
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT id)
{
    // A table ends with an entry that has neither message nor thunk; a map without a base function
    // ends the walk.
    for (; map; map = map->base ? map->base() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->entries; e->message || e->thunk; ++e)
            if (e->message == message && e->id == id) return e;
    return nullptr;
}
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // One object holds one window, and one window has one permanent object. The null that
    // GetDlgItem returns for an unknown id is refused here too.
    if (!hWnd || m_hWnd || FromHandlePermanent(hWnd)) return FALSE;
    SubclassWindowHandle(hWnd);
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    return parent ? SubclassWindow(::GetDlgItem(parent->GetSafeHwnd(), (int)id)) : FALSE;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

bool CWnd::SendToControl(CWnd* control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A window does not reflect a message to itself; *result stays untouched on every false
    // return.
    if (!control || control == this) return false;
    const AFX_MSGMAP_ENTRY* e = FindEntry(control->GetMessageMap(), message, 0);
    if (!e) return false;
    *result = e->thunk(control, wParam, lParam);
    return true;
}

bool CWnd::DispatchControlMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (msg) {
    case WM_COMMAND: {
        // A null lParam marks a menu or accelerator command, which has no control behind it.
        if (!lParam) return false;
        WORD code = HIWORD(wParam);
        // EN_CHANGE (0x0300) is sought as 0x20300 in the control's map and, failing that, as
        // 0x30300 with the control's id in the parent's.
        if (SendToControl(FromHandlePermanent((HWND)lParam), AFX_REFLECT_COMMAND(code), 0, 0, result)) {
            *result = 0;
            return true;
        }
        const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), AFX_CONTROL(code), LOWORD(wParam));
        if (!e) return false;
        e->thunk(this, wParam, lParam);
        *result = 0;
        return true;
    }
    // These seven messages are consecutive, so subtracting the first gives the CTLCOLOR_* value:
    // WM_CTLCOLORSTATIC (0x0138) less 0x0132 is 6, CTLCOLOR_STATIC.
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        // A control that gives no brush leaves the colours to the parent.
        return SendToControl(FromHandlePermanent((HWND)lParam), AFX_REFLECT(WM_CTLCOLOR), wParam,
                             (LPARAM)(msg - WM_CTLCOLORMSGBOX), result) && *result != 0;
    case WM_DRAWITEM: {
        DRAWITEMSTRUCT* dis = (DRAWITEMSTRUCT*)lParam;
        // For a menu item hwndItem holds a menu handle, not a window.
        if (!dis || dis->CtlType == ODT_MENU) return false;
        if (!SendToControl(FromHandlePermanent(dis->hwndItem), AFX_REFLECT(WM_DRAWITEM), 0, lParam, result)) return false;
        *result = TRUE;
        return true;
    }
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT* mis = (MEASUREITEMSTRUCT*)lParam;
        if (!mis || mis->CtlType == ODT_MENU) return false;
        // The structure carries no window handle, so the control is found by its id. A message
        // sent while the control is being created, before it is subclassed, finds no object and
        // stays unhandled.
        CWnd* control = FromHandlePermanent(::GetDlgItem(m_hWnd, (int)mis->CtlID));
        if (!SendToControl(control, AFX_REFLECT(WM_MEASUREITEM), 0, lParam, result)) return false;
        *result = TRUE;
        return true;
    }
    default:
        return false;
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // DoDataExchange runs on each UpdateData, so a control that already has a window is skipped.
    if (!control.GetSafeHwnd()) control.SubclassDlgItem((UINT)id, dx->m_pDlgWnd);
}

BEGIN_MESSAGE_MAP(CButton, CWnd)
    { AFX_REFLECT(WM_DRAWITEM), 0, nullptr, AFX_THUNK(self->DrawItem((LPDRAWITEMSTRUCT)lParam); return TRUE;) },
END_MESSAGE_MAP()

void CEdit::GetSel(int& start, int& end) const
{
    DWORD s = 0, e = 0;
    ::SendMessageA(m_hWnd, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
    start = (int)s;
    end = (int)e;
}

void CEdit::SetSel(int start, int end, BOOL noScroll)
{
    SendMessage(EM_SETSEL, (WPARAM)start, (LPARAM)end);
    // EM_SETSEL alone does not bring the caret into view.
    if (!noScroll) SendMessage(EM_SCROLLCARET);
}

BEGIN_MESSAGE_MAP(CComboBox, CWnd)
    { AFX_REFLECT(WM_DRAWITEM), 0, nullptr, AFX_THUNK(self->DrawItem((LPDRAWITEMSTRUCT)lParam); return TRUE;) },
    { AFX_REFLECT(WM_MEASUREITEM), 0, nullptr, AFX_THUNK(self->MeasureItem((LPMEASUREITEMSTRUCT)lParam); return TRUE;) },
END_MESSAGE_MAP()

void CComboBox::GetLBText(int index, CString& text) const
{
    int n = (int)::SendMessageA(m_hWnd, CB_GETLBTEXTLEN, (WPARAM)index, 0);
    if (n < 0) { text.Empty(); return; }
    // One byte more than the text, for the terminator CB_GETLBTEXT writes: a text of 5 gets a
    // buffer of 6, and ReleaseBuffer cuts it back to 5.
    char* buf = text.GetBufferSetLength(n + 1);
    int got = (int)::SendMessageA(m_hWnd, CB_GETLBTEXT, (WPARAM)index, (LPARAM)buf);
    text.ReleaseBuffer(got < 0 ? 0 : got);
}
