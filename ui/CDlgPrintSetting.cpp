// CDlgPrintSetting: construction, initialisation, painting, showing and hiding, the two pages and
// the printer tabs, the keyboard filter, and the destruction of the port pages.
#include "CDlgPrintSetting.h"
#include "CDlgPrintSettingSub.h"
#include "CMyMemDC.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "PrintSettingRes.h"
#include "PrintSettingSubRes.h"
#include "SettingsKeyFilter.h"
#include "WindowLayout.h"

namespace {
// Client coordinates in InitSettingLayout are laid out for this size: the save button ends at 462
// + 142 = 604 and 374 + 41 = 415, inside 650 by 438. A smaller window would cut controls off.
const int kWindowWidth = 650, kWindowHeight = 438;
// Message 2024: repaints one rectangle of the window; nothing in the program sends it.
const UINT WM_PRINT_SETTING_REPAINT = WM_USER + 1000;
// The picture buttons, in the order of CDlgPrintSetting::m_btn.
const int kButtonIds[31] = {
    IDC_PS_PICKUP_SHEET_MINUS, IDC_PS_PICKUP_SHEET_PLUS, IDC_PS_DELIVERY_SHEET_MINUS, IDC_PS_DELIVERY_SHEET_PLUS,
    IDC_PS_PICKUP_RECEIPT_MINUS, IDC_PS_PICKUP_RECEIPT_PLUS, IDC_PS_DELIVERY_RECEIPT_MINUS,
    IDC_PS_DELIVERY_RECEIPT_PLUS, IDC_PS_PRINTTEST, IDC_PS_SAVE, IDC_PS_CLOSE, IDC_PS_TAB_PRINTER1,
    IDC_PS_TAB_PRINTER2, IDC_PS_PAGE_PRINTER, IDC_PS_PAGE_OWNER, IDC_PS_CUSTOMER_S, IDC_PS_CUSTOMER_M,
    IDC_PS_CUSTOMER_L, IDC_PS_RIDER_L, IDC_PS_RIDER_M, IDC_PS_RIDER_S, IDC_PS_MENUNAME_S, IDC_PS_MENUNAME_M,
    IDC_PS_MENUNAME_L, IDC_PS_OPTIONGROUP_ON, IDC_PS_OPTIONGROUP_OFF, IDC_PS_ORIGIN_ON, IDC_PS_ORIGIN_OFF,
    IDC_PS_ORIGIN_SIZE_S, IDC_PS_ORIGIN_SIZE_M, IDC_PS_ORIGIN_SIZE_L,
};
// The copy-count fields, in the order of CDlgPrintSetting::m_editCount.
const int kCountFieldIds[4] = { IDC_PS_CNT_PICKUP_SHEET, IDC_PS_CNT_DELIVERY_SHEET, IDC_PS_CNT_PICKUP_RECEIPT,
                                IDC_PS_CNT_DELIVERY_RECEIPT };

// Hides the window's own controls and pages, not the controls inside the pages.
void HideDirectChildren(HWND parent)
{
    // GW_CHILD and GW_HWNDNEXT walk one level only. Controls inside a port page keep their own
    // visible state, so showing the page again brings them back as they were.
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::ShowWindow(child, SW_HIDE);
}

// Locks the window's painting for one page switch.
class CWindowUpdateLock {
public:
    // The system lets only one window be locked at a time, so the lock is held for a short scope
    // and not nested.
    explicit CWindowUpdateLock(HWND wnd) { ::LockWindowUpdate(wnd); }
    // A null window releases the lock, also when the scope is left early.
    ~CWindowUpdateLock() { ::LockWindowUpdate(nullptr); }
    // A copy would release the lock when the first of the two objects ends.
    CWindowUpdateLock(const CWindowUpdateLock&) = delete;
    CWindowUpdateLock& operator=(const CWindowUpdateLock&) = delete;
};

// Invalidates the control and the parent's area beneath it, so the background is repainted along
// with the picture.
void RepaintWindowRect(HWND parent, HWND control)
{
    // The rectangle arrives in screen coordinates. MapWindowPoints treats it as two points, hence
    // the count of 2, and turns it into client coordinates of the parent.
    RECT rc;
    ::GetWindowRect(control, &rc);
    ::MapWindowPoints(nullptr, parent, (POINT*)&rc, 2);
    ::InvalidateRect(parent, &rc, TRUE);
    ::InvalidateRect(control, nullptr, TRUE);
}
}

// Map entry for a handler shared by several buttons: it passes on the low word of wParam, which in
// WM_COMMAND is the id of the clicked control. The entry ends with its own comma, so several can
// stand on one line.
#define ON_PS_BUTTON(id, fn) { AFX_CONTROL(BN_CLICKED), (UINT)(id), nullptr, \
    AFX_THUNK(self->fn((int)LOWORD(wParam)); return 0;) },

// Pages, tabs, test print, save and close have a handler each. The count, size and on/off buttons
// share one per group, which tells them apart by the id it receives.
BEGIN_MESSAGE_MAP(CDlgPrintSetting, CDialogEx)
    ON_WM_WINDOWPOSCHANGING()
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_PRINT_SETTING_REPAINT, OnRepaintRect)
    ON_BN_CLICKED(IDC_PS_PAGE_PRINTER, OnBnClickedButtonPagePrinter)
    ON_BN_CLICKED(IDC_PS_PAGE_OWNER, OnBnClickedButtonPageOwner)
    ON_BN_CLICKED(IDC_PS_TAB_PRINTER1, OnBnClickedButtonPrinter1)
    ON_BN_CLICKED(IDC_PS_TAB_PRINTER2, OnBnClickedButtonPrinter2)
    ON_BN_CLICKED(IDC_PS_PRINTTEST, OnBnClickedButtonPrintSettingPrinttest)
    ON_BN_CLICKED(IDC_PS_SAVE, OnBnClickedButtonSave)
    ON_BN_CLICKED(IDC_PS_CLOSE, OnBnClickedButtonClose)
    ON_PS_BUTTON(IDC_PS_PICKUP_SHEET_MINUS, OnCountStep) ON_PS_BUTTON(IDC_PS_PICKUP_SHEET_PLUS, OnCountStep)
    ON_PS_BUTTON(IDC_PS_DELIVERY_SHEET_MINUS, OnCountStep) ON_PS_BUTTON(IDC_PS_DELIVERY_SHEET_PLUS, OnCountStep)
    ON_PS_BUTTON(IDC_PS_PICKUP_RECEIPT_MINUS, OnCountStep) ON_PS_BUTTON(IDC_PS_PICKUP_RECEIPT_PLUS, OnCountStep)
    ON_PS_BUTTON(IDC_PS_DELIVERY_RECEIPT_MINUS, OnCountStep) ON_PS_BUTTON(IDC_PS_DELIVERY_RECEIPT_PLUS, OnCountStep)
    ON_PS_BUTTON(IDC_PS_MENUNAME_S, OnSizeClicked) ON_PS_BUTTON(IDC_PS_MENUNAME_M, OnSizeClicked)
    ON_PS_BUTTON(IDC_PS_MENUNAME_L, OnSizeClicked) ON_PS_BUTTON(IDC_PS_CUSTOMER_S, OnSizeClicked)
    ON_PS_BUTTON(IDC_PS_CUSTOMER_M, OnSizeClicked) ON_PS_BUTTON(IDC_PS_CUSTOMER_L, OnSizeClicked)
    ON_PS_BUTTON(IDC_PS_RIDER_S, OnSizeClicked) ON_PS_BUTTON(IDC_PS_RIDER_M, OnSizeClicked)
    ON_PS_BUTTON(IDC_PS_RIDER_L, OnSizeClicked) ON_PS_BUTTON(IDC_PS_ORIGIN_SIZE_S, OnSizeClicked)
    ON_PS_BUTTON(IDC_PS_ORIGIN_SIZE_M, OnSizeClicked) ON_PS_BUTTON(IDC_PS_ORIGIN_SIZE_L, OnSizeClicked)
    ON_PS_BUTTON(IDC_PS_OPTIONGROUP_ON, OnPrintSwitchClicked) ON_PS_BUTTON(IDC_PS_OPTIONGROUP_OFF, OnPrintSwitchClicked)
    ON_PS_BUTTON(IDC_PS_ORIGIN_ON, OnPrintSwitchClicked) ON_PS_BUTTON(IDC_PS_ORIGIN_OFF, OnPrintSwitchClicked)
END_MESSAGE_MAP()

CDlgPrintSetting::CDlgPrintSetting(CWnd* parent) : CDialogEx(IDD_PRINT_SETTING, parent) {}

CDlgPrintSetting::~CDlgPrintSetting()
{
    const char* const name = "CDlgPrintSetting::~CDlgPrintSetting";
    m_imgBackground.Destroy();
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        // A page is null when its creation failed in InitSettingLayout or the dialog was never
        // initialised. That is logged and the other page is still destroyed.
        if (!m_tabs[i].page) {
            LOG_ERROR("[%s] Setting Sub Dlg NULL Pointer Error... Index [%d]", name, i);
            continue;
        }
        // The window goes before the object that owns it.
        try {
            m_tabs[i].page->DestroyWindow();
            m_tabs[i].page.reset();
        } catch (...) {
            // After an exception the pointer is given up without deleting, so the member's own
            // destruction does not try the same page a second time.
            m_tabs[i].page.release();
        }
    }
}

// Ties each control to the member at the same index of the id tables, so table order and array
// order must change together. Button() and CountField() return usable controls only after this has
// run.
void CDlgPrintSetting::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    for (int i = 0; i < 4; ++i) DDX_Control(dx, kCountFieldIds[i], m_editCount[i]);
    for (int i = 0; i < 31; ++i) DDX_Control(dx, kButtonIds[i], m_btn[i]);
}

// Finds the member by its place in kButtonIds: IDC_PS_SAVE stands at index 9, so the result is
// m_btn[9]. A new button needs a table entry, a larger array and new loop limits.
CGdipButton& CDlgPrintSetting::Button(int id)
{
    for (int i = 0; i < 31; ++i)
        if (kButtonIds[i] == id) return m_btn[i];
    return m_btn[0]; // every caller passes an id of the table
}

CExEdit& CDlgPrintSetting::CountField(int id)
{
    // Same lookup as Button(); an id outside the table yields the pickup sheet field, not an
    // error.
    for (int i = 0; i < 4; ++i)
        if (kCountFieldIds[i] == id) return m_editCount[i];
    return m_editCount[0];
}

void CDlgPrintSetting::SetButtonPicture(CGdipButton& button, UINT picture)
{
    button.LoadPngImage(picture);
    ::InvalidateRect(button, nullptr, TRUE);
}

BOOL CDlgPrintSetting::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the buttons used by everything below.
    CDialogEx::OnInitDialog();
    CString config;
    config.Format("%s\\%s", (LPCSTR)GetModuleFolder(), "Config.ini");
    // The path must be set before InitSettingLayout, which loads the printer settings.
    g_PrinterSetting.SetConfigFilePath(config);
    ::MoveWindow(m_hWnd, 0, 0, kWindowWidth, kWindowHeight, FALSE);
    LoadPngPicture(m_imgBackground, IDB_PS_BACKGROUND_PRINTER);
    // Runs before the port pages exist, so it hides only the dialog's own controls.
    // InitSettingLayout then creates the pages and shows the current one.
    UpdateUIPageSetting();
    InitSettingLayout();
    CenterWindow();
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, (WPARAM)Button(IDC_PS_TAB_PRINTER1).GetSafeHwnd(), TRUE);
    // FALSE because the focus was just set by hand; TRUE would let the dialog manager move it to
    // its own choice.
    return FALSE;
}

void CDlgPrintSetting::InitSettingLayout()
{
    const char* const name = "CDlgPrintSetting::InitSettingLayout";
    CGdipButton& tab1 = Button(IDC_PS_TAB_PRINTER1);
    CGdipButton& tab2 = Button(IDC_PS_TAB_PRINTER2);
    ::MoveWindow(tab1, 46, 77, 92, 37, FALSE);
    ::MoveWindow(tab2, 139, 77, 92, 37, FALSE);
    const struct { CGdipButton* button; int selected, unselected; } records[MAX_PRINTER_COUNT] = {
        { &tab1, IDB_PS_TAB_PRINTER1_ON, IDB_PS_TAB_PRINTER1_OFF },
        { &tab2, IDB_PS_TAB_PRINTER2_ON, IDB_PS_TAB_PRINTER2_OFF },
    };
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        m_tabs[i].button = records[i].button;
        m_tabs[i].selectedPicture = records[i].selected;
        m_tabs[i].unselectedPicture = records[i].unselected;
        // The page reaches m_tabs only once its window exists. On failure the local pointer
        // deletes it and the tab's page stays null, which is why the other methods test for null.
        std::unique_ptr<CDlgPrintSettingSub> page(new (std::nothrow) CDlgPrintSettingSub());
        if (page && page->Create(IDD_PRINT_SETTING_SUB, this)) m_tabs[i].page = std::move(page);
        else LOG_ERROR("[%s] Setting Sub Dlg Create Fail... Index [%d]", name, i);
    }
    LoadPrinterInfo(1);
    PublishSettings();
    // Needs the buttons, pictures and pages that the loop above put into m_tabs.
    ShowCurrentPrinterInfo();
    InitOwnerPageLayout();
    PlacePictureButton(Button(IDC_PS_PRINTTEST), 362, 327, 101, 29, IDB_PS_PRINTTEST);
    PlacePictureButton(Button(IDC_PS_SAVE), 462, 374, 142, 41, IDB_PS_SAVE);
    PlacePictureButton(Button(IDC_PS_CLOSE), 594, 16, 34, 26, IDB_PS_CLOSE);
    // The pair starts with the printer page lit, matching the first background. ShowSettingDialog
    // switches both to the owner page when the window opens.
    PlacePictureButton(Button(IDC_PS_PAGE_PRINTER), 483, 21, 101, 40, IDB_PS_PAGE_PRINTER_ON);
    PlacePictureButton(Button(IDC_PS_PAGE_OWNER), 379, 21, 101, 40, IDB_PS_PAGE_OWNER_OFF);
}

void CDlgPrintSetting::OnPaint()
{
    CPaintDC dc(this);
    // The background is chosen at each paint from m_nCurrentPage, so a page switch only has to set
    // the page and invalidate the window.
    LoadPngPicture(m_imgBackground, m_nCurrentPage == 2 ? IDB_PS_BACKGROUND_OWNER : IDB_PS_BACKGROUND_PRINTER);
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    // Declared after dc, so it is destroyed first, while dc is still valid.
    CMyMemDC mem(&dc, client);
    m_imgBackground.Draw(mem, 0, 0);
}

// ReplyMessage frees a sender in another thread before the repaint is requested. The rectangle is
// fixed, 82 by 74 in client coordinates; both parameters are ignored.
LRESULT CDlgPrintSetting::OnRepaintRect(WPARAM, LPARAM)
{
    ::ReplyMessage(0);
    RECT rc = { 68, 226, 150, 300 };
    ::InvalidateRect(m_hWnd, &rc, TRUE);
    return 0;
}

// The window has no title bar: any free spot drags it.
void CDlgPrintSetting::OnLButtonDown(UINT, CPoint)
{
    ::SendMessageA(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    // Reached once the drag is over, since the caption message above runs the move loop before it
    // returns.
    Default();
}

// Only ShowSettingDialog(TRUE) makes the window visible.
void CDlgPrintSetting::OnWindowPosChanging(WINDOWPOS* pos)
{
    Default();
    // Strips the show request from the pending change after default handling, so nothing later in
    // this handler can put it back. Moves and sizes still go through.
    if (!m_bShown && pos) pos->flags &= ~SWP_SHOWWINDOW;
}

// Neither Enter, Esc, Space nor Alt+F4 closes, saves or presses anything; the port pages use it too.
BOOL CDlgPrintSetting::PreTranslateMessage(MSG* msg)
{
    // TRUE ends the message here: it is neither translated nor dispatched to a control.
    if (IsSwallowedSettingsKey(msg)) return TRUE;
    return CDialogEx::PreTranslateMessage(msg);
}

void CDlgPrintSetting::ShowSettingDialog(BOOL show)
{
    if (!show) {
        // Cleared before hiding, so a later SetWindowPos with SWP_SHOWWINDOW cannot bring the
        // window back.
        m_bShown = 0;
        m_lTestPrintCancel = 1;
        ShowWindow(SW_HIDE);
        return;
    }
    // Only a hidden window is reloaded and set to the owner page. A second call while it is open
    // keeps the page and the entries and just brings the window forward.
    if (!m_bShown) {
        // What the file holds now, pushed or edited since the last load.
        LoadPrinterInfo(0);
        m_nCurrentPage = 2;
        SetPageButtonPictures();
        UpdateUIPageSetting();
    }
    // On first opening m_bShown is still 0, so OnWindowPosChanging removes the show flag used here
    // and the window is raised and centred unseen.
    BringToFront();
    CenterWindow();
    // Must come before ShowWindow, or OnWindowPosChanging would suppress that show as well.
    m_bShown = 1;
    ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
}

// Top-most and back at once: in front of every other program's window, without staying there.
void CDlgPrintSetting::BringToFront()
{
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

// Hides everything, then shows what the page needs. The port pages stay hidden too, so a switch to
// the printer page must call ShowCurrentPrinterInfo afterwards.
void CDlgPrintSetting::UpdateUIPageSetting()
{
    HideDirectChildren(m_hWnd);
    for (int id : { IDC_PS_CLOSE, IDC_PS_SAVE, IDC_PS_PAGE_PRINTER, IDC_PS_PAGE_OWNER }) Button(id).ShowWindow(SW_SHOW);
    // Page 0 is treated as the printer page; a value other than 0, 1 or 2 leaves just the four
    // common buttons.
    if (m_nCurrentPage == 1 || m_nCurrentPage == 0) {
        for (int id : { IDC_PS_TAB_PRINTER1, IDC_PS_TAB_PRINTER2, IDC_PS_PRINTTEST }) Button(id).ShowWindow(SW_SHOW);
    } else if (m_nCurrentPage == 2) {
        for (CExEdit& field : m_editCount) field.ShowWindow(SW_SHOW);
        for (int i = 0; i < 31; ++i) {
            int id = kButtonIds[i];
            // Compares the numeric resource ids, not positions in kButtonIds. Renumbering the ids
            // changes which buttons appear on the owner page.
            bool owner = (id >= IDC_PS_PICKUP_SHEET_MINUS && id <= IDC_PS_DELIVERY_RECEIPT_PLUS && id != IDC_PS_TAB_PRINTER2) ||
                         (id >= IDC_PS_CUSTOMER_M && id <= IDC_PS_ORIGIN_OFF);
            if (owner) m_btn[i].ShowWindow(SW_SHOW);
        }
    }
}

void CDlgPrintSetting::SetPageButtonPictures()
{
    SetButtonPicture(Button(IDC_PS_PAGE_PRINTER), m_nCurrentPage == 1 ? IDB_PS_PAGE_PRINTER_ON : IDB_PS_PAGE_PRINTER_OFF);
    SetButtonPicture(Button(IDC_PS_PAGE_OWNER), m_nCurrentPage == 2 ? IDB_PS_PAGE_OWNER_ON : IDB_PS_PAGE_OWNER_OFF);
}

// The owner page's counts follow the port pages' use buttons; the printer page starts on printer 1.
void CDlgPrintSetting::SwitchPage(int page)
{
    {
        // The inner scope ends the lock before RedrawWindow, so the finished page is drawn in one
        // go.
        CWindowUpdateLock lock(m_hWnd);
        m_nCurrentPage = page;
        SetPageButtonPictures();
        if (page == 2) UpdateUIPrintCntSetting();
        UpdateUIPageSetting();
        // UpdateUIPageSetting has just hidden both port pages; this shows the first one again.
        if (page == 1) {
            m_nCurrentTab = 0;
            ShowCurrentPrinterInfo();
        }
    }
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CDlgPrintSetting::OnBnClickedButtonPagePrinter()
{
    LOG_INFO("[USER_CLICK] 기본 환경");
    // A click on the page already open is only logged, so the chosen printer tab is not reset.
    if (m_nCurrentPage != 1) SwitchPage(1);
}

void CDlgPrintSetting::OnBnClickedButtonPageOwner()
{
    LOG_INFO("[USER_CLICK] 사장님 설정");
    if (m_nCurrentPage != 2) SwitchPage(2);
}

void CDlgPrintSetting::OnBnClickedButtonPrinter1()
{
    LOG_INFO("[USER_CLICK] Printer1 ");
    // Skipping the current tab avoids another refresh of its serial port list.
    if (m_nCurrentTab != 0) {
        m_nCurrentTab = 0;
        ShowCurrentPrinterInfo();
    }
}

void CDlgPrintSetting::OnBnClickedButtonPrinter2()
{
    LOG_INFO("[USER_CLICK] Printer2 ");
    if (m_nCurrentTab != 1) {
        m_nCurrentTab = 1;
        ShowCurrentPrinterInfo();
    }
}

void CDlgPrintSetting::ShowCurrentPrinterInfo()
{
    const char* const name = "CDlgPrintSetting::ShowCurrentPrinterInfo";
    // An index out of range falls back to printer 1 before it is used on m_tabs.
    if (m_nCurrentTab >= MAX_PRINTER_COUNT || m_nCurrentTab < 0) m_nCurrentTab = 0;
    // Gives 1 for 0 and 0 for 1, which holds only for exactly two printers.
    const int other = 1 - m_nCurrentTab;
    CStringArray skip;
    if (CDlgPrintSettingSub* page = m_tabs[other].page.get()) {
        CString port;
        // The other printer's serial port is withheld from this page. If printer 2 uses COM3 and
        // printer 1 is shown, skip holds COM3; with another port type or no port selected it stays
        // empty.
        if (page->m_nPortType == E_PRINTER_TYPE_SERIAL && page->GetSelectSerialPort(port)) {
            skip.Add(port);
            LOG_INFO("[%s] 현재 활성된 프린터(%d), 검색 프린터(%d)에서 시리얼 포트(%s) 이미 사용 중... 스킵 포트 목록 추가", name,
                     m_nCurrentTab + 1, other + 1, (LPCSTR)port);
        }
    } else {
        LOG_ERROR("[%s] First Setting Sub Dlg NULL Pointer Error... Index [%d]", name, other);
    }
    if (m_tabs[m_nCurrentTab].page) m_tabs[m_nCurrentTab].page->m_arrSkipPort.RemoveAll();
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        TabRecord& tab = m_tabs[i];
        if (!tab.button) {
            LOG_ERROR("[%s] Button NULL Pointer Error... Index [%d]", name, i);
            continue;
        }
        if (!tab.page) {
            LOG_ERROR("[%s] Second Setting Sub Dlg NULL Pointer Error... Index [%d]", name, i);
            continue;
        }
        if (i == m_nCurrentTab) {
            tab.button->LoadPngImage(tab.selectedPicture);
            tab.page->ShowWindow(SW_SHOW);
            // The skip list must be in place before RefreshSerialPortList. The hidden page keeps
            // its old list until its own tab is shown.
            tab.page->m_arrSkipPort = skip;
            tab.page->RefreshSerialPortList(0);
        } else {
            tab.button->LoadPngImage(tab.unselectedPicture);
            tab.page->ShowWindow(SW_HIDE);
        }
        // Both tab buttons are repainted, since one gains and the other loses the selected
        // picture.
        RepaintWindowRect(m_hWnd, *tab.button);
    }
    SetOwnerPagePictures();
}
