// Controls of dialog templates: dialog data exchange, reflected and per-code control notifications,
// owner-draw items, mouse and paint message entries, and the button, edit and combo-box wrappers.
#pragma once

#include "afxwin.h"

#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif

// Message-map ids that no window message can take: notifications reflected to the control that sent
// them, and control notifications of one code handled by the parent.
#define AFX_REFLECT(msg) (0x10000u + (UINT)(msg))
#define AFX_REFLECT_COMMAND(code) (0x20000u + (UINT)(WORD)(code))
#define AFX_CONTROL(code) (0x30000u + (UINT)(WORD)(code))

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds a control object to the template's control of that id (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// Parent side: one notification code of one control.
#define ON_CONTROL(code, id, fn) { AFX_CONTROL(code), (UINT)(id), nullptr, AFX_THUNK(self->fn(); return 0;) },
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
// Control side: its own notification, which the parent then never receives.
#define ON_CONTROL_REFLECT(code, fn) { AFX_REFLECT_COMMAND(code), 0, nullptr, AFX_THUNK(self->fn(); return 0;) },
// Control side: the colours asked of the parent before painting; wParam the DC, lParam CTLCOLOR_*.
#define ON_WM_CTLCOLOR_REFLECT() { AFX_REFLECT(WM_CTLCOLOR), 0, nullptr, \
    AFX_THUNK(CTempDC dc((HDC)wParam); return (LRESULT)self->CtlColor(&dc, (UINT)lParam);) },

#define ON_WM_ERASEBKGND() { WM_ERASEBKGND, 0, nullptr, \
    AFX_THUNK(CTempDC dc((HDC)wParam); return (LRESULT)self->OnEraseBkgnd(&dc);) },
#define ON_WM_NCPAINT() { WM_NCPAINT, 0, nullptr, AFX_THUNK(self->OnNcPaint(); return 0;) },
#define ON_WM_SIZE() { WM_SIZE, 0, nullptr, \
    AFX_THUNK(self->OnSize((UINT)wParam, (short)LOWORD(lParam), (short)HIWORD(lParam)); return 0;) },
#define ON_WM_KILLFOCUS() { WM_KILLFOCUS, 0, nullptr, AFX_THUNK(self->OnKillFocus(CWnd::FromHandle((HWND)wParam)); return 0;) },
#define AFX_MOUSE_ENTRY(msg, fn) { msg, 0, nullptr, AFX_THUNK(self->fn((UINT)wParam, CPoint(lParam)); return 0;) },
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_MOUSEHOVER() AFX_MOUSE_ENTRY(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() { WM_MOUSELEAVE, 0, nullptr, AFX_THUNK(self->OnMouseLeave(); return 0;) },
#define ON_WM_SETCURSOR() { WM_SETCURSOR, 0, nullptr, AFX_THUNK(return (LRESULT)self->OnSetCursor( \
    CWnd::FromHandle((HWND)wParam), (UINT)LOWORD(lParam), (UINT)HIWORD(lParam));) },
#define ON_WM_ENABLE() { WM_ENABLE, 0, nullptr, AFX_THUNK(self->OnEnable((BOOL)wParam); return 0;) },

class CButton : public CWnd {
public:
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
protected:
    DECLARE_MESSAGE_MAP()
};

class CStatic : public CWnd {
};

class CEdit : public CWnd {
public:
    void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void ReplaceSel(const char* text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, (LPARAM)text); }
    void SetPasswordChar(char ch) { SendMessage(EM_SETPASSWORDCHAR, (WPARAM)(BYTE)ch); }
    char GetPasswordChar() const { return (char)::SendMessageA(m_hWnd, EM_GETPASSWORDCHAR, 0, 0); }
    void GetRect(LPRECT rc) const { ::SendMessageA(m_hWnd, EM_GETRECT, 0, (LPARAM)rc); }
    void SetRect(LPCRECT rc) { SendMessage(EM_SETRECT, 0, (LPARAM)rc); }
    void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
};

class CComboBox : public CWnd {
public:
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    int AddString(const char* text) { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)text); }
    int GetCurSel() const { return (int)::SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0); }
    int SetCurSel(int index) { return (int)SendMessage(CB_SETCURSEL, (WPARAM)index); }
    void GetLBText(int index, CString& text) const;
protected:
    DECLARE_MESSAGE_MAP()
};
