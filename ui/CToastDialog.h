// Toast window: a borderless pop-up that slides in at the bottom right of the screen to tell the
// staff that printing failed; it closes by itself after a few seconds or on a click.
#pragma once

#include "CGdipButton.h"
#include "CRVHtmlStatic.h"
#include "ToastNotifyInfo.h"
#include "afxwin.h"

class CToastDialog : public CDialogEx {
public:
    // Posted to itself: start the timers once initialised; close with the slide-out.
    enum { WM_TOAST_INIT_COMPLETE = WM_USER + 1, WM_TOAST_CLOSE = WM_USER + 2 };
    enum { TIMER_SLIDE_IN = 1000, TIMER_AUTO_CLOSE = 2 };

    CToastDialog();
    ~CToastDialog() override;

    // Keeps both texts and creates the modeless window from the template. Once the window exists
    // the toast owns itself: it is deleted when its window is destroyed.
    BOOL Create(const CString& title, const CString& body, UINT templateId, CWnd* parent);
    // Seconds from the end of initialisation to the automatic close; 0 or less: no automatic close.
    void SetAutoCloseSeconds(int seconds) { m_nAutoCloseSeconds = seconds; }
    // True once its slide-out (or its end) has begun: it is no longer up for a request to raise.
    bool IsClosing() const { return m_bDestroyed != 0; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;
    // No key closes or hides the toast: it goes only by its own close rules.
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT OnInitComplete(WPARAM, LPARAM);
    LRESULT OnCloseToast(WPARAM, LPARAM);
    void OnTimer(UINT_PTR id);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnButtonClicked();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnNcPaint();
    LRESULT OnNcActivate(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    enum SlideResult { SLIDE_DONE, SLIDE_GONE, SLIDE_FAILED };
    // Moves the toast 50 pixels a step, in (TRUE) until it is 300 wide, or out down to its last
    // visible step, where the caller destroys it.
    // SLIDE_GONE: the window was destroyed meanwhile and this object with it.
    SlideResult AnimateShowWindow(BOOL in);
    // Slides out and destroys the window; this object is gone afterwards. name: the caller's log name.
    void CloseWithSlideOut(const char* name);
    void SetUpView(CRVHtmlStatic& view, int x, int y, int w, int h, int alignment, const CString& markup);

    CGdiplusSession m_gdiplus;  // the button and the markup draw with GDI+; it outlives them
    int m_bDestroyed = 0;       // 1 once closing has begun
    int m_bInitialised = 0;     // 1 once the slide-in has finished
    int m_bClosePending = 0;    // the automatic close came during the slide-in
    int m_nAutoCloseSeconds = 0;
    CRVHtmlStatic m_title;
    CRVHtmlStatic m_body;
    CString m_strTitle;
    CString m_strBody;
    CGdipButton m_button;
};

// Results of ShowToastDialog.
enum { TOAST_NOT_SHOWN = 0, TOAST_SHOWN = 1, TOAST_RAISED = 2 };

// Shows one toast from a request on the UI thread; the request stays the caller's. A toast already
// up is only brought back to the top and the request dropped. With an automatic close the call
// returns once the toast is gone, keeping the thread's messages flowing meanwhile; it returns at
// once when the thread is asked to quit or the main window's modal run is ending.
int ShowToastDialog(const ToastNotifyInfo* request);

// Destroys this thread's open toast at once, without the slide-out: the program is ending.
void CloseToastDialog();
