// CDlgPrintSettingSub: shows one printer record, offers the ports and spooler printers of this computer,
// and reads the staff's choices back into a record.
#include "CDlgPrintSettingSub.h"
#include "CMyMemDC.h"
#include "CSimpleLog.h"
#include "MachinePorts.h"
#include "PortText.h"
#include "PrintSettingSubRes.h"
#include "SettingsKeyFilter.h"
#include "TextFormat.h"
#include "WindowLayout.h"
#include <cstring>

namespace {
const int kPageX = 46, kPageY = 113, kPageWidth = 561, kPageHeight = 209;
// For a drop-down list the height given to MoveWindow includes the opened list. The height of the
// closed box comes from the item height instead.
const int kDroppedHeight = 300;
const int kItemHeight = 25;
// Wider than the 162 pixels of the closed box, to leave more room for long printer names.
const int kUsbDroppedWidth = 225;
const int kLanIpLimit = 25, kLanPortLimit = 6;
// Each text has to begin with its number: FillFixedList and GetUIPrintInfo get the value back from
// the text with LeadingNumber.
const char* const kLineFeeds[] = { "1칸", "2칸", "3칸", "4칸", "5칸" };
const int kDefaultLineFeedIndex = 3; // "4칸"

// A record's text field as a string, never reading past the field.
template <size_t N> CString FieldText(const char (&field)[N]) { return CString(field, (int)strnlen(field, N)); }

// A text into a record field: cut to the field on a character boundary, the rest zeroed.
template <size_t N> void CopyToField(char (&field)[N], const CString& text)
{
    // One byte is kept for the end of the string: a field of 20 takes at most 19 bytes.
    const int n = CutToCharBoundary(text, (int)N - 1);
    // Zeroing the whole field first supplies the terminator, since memcpy copies only the n bytes
    // of the text.
    memset(field, 0, N);
    memcpy(field, (LPCSTR)text, (size_t)n);
}

// Fixed-order items (the lists sort what CB_ADDSTRING adds), then the default and the item of value.
template <size_t N> void FillFixedList(CComboBox& list, const char* const (&items)[N], int defaultIndex, int value)
{
    list.SendMessage(CB_RESETCONTENT);
    for (size_t i = 0; i < N; ++i) list.SendMessage(CB_INSERTSTRING, (WPARAM)i, (LPARAM)items[i]);
    // The default is selected first and stays if no item matches. With the line feed list, 2
    // selects index 1, while 9 leaves index 3.
    list.SetCurSel(defaultIndex);
    for (size_t i = 0; i < N; ++i) {
        if (LeadingNumber(items[i]) == value) {
            list.SetCurSel((int)i);
            break;
        }
    }
}

// Only marks the control as needing a repaint, without erasing; the drawing follows with its next
// paint message.
void Repaint(CWnd& control) { ::InvalidateRect(control, nullptr, FALSE); }

void Show(CWnd& control, bool show) { control.ShowWindow(show ? SW_SHOW : SW_HIDE); }
}

// The lists and edit fields have no handlers here. Their contents are read on demand by
// GetUIPrintInfo.
BEGIN_MESSAGE_MAP(CDlgPrintSettingSub, CDialogEx)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_PSUB_TYPE_SERIAL, OnBnClickedTypeSerial)
    ON_BN_CLICKED(IDC_PSUB_TYPE_USB, OnBnClickedTypeUsb)
    ON_BN_CLICKED(IDC_PSUB_TYPE_LAN, OnBnClickedTypeLan)
    ON_BN_CLICKED(IDC_PSUB_ORDER_USE, OnBnClickedOrderUse)
    ON_BN_CLICKED(IDC_PSUB_RECEIPT_USE, OnBnClickedReceiptUse)
    ON_BN_CLICKED(IDC_PSUB_SERIAL_CHECKING, OnBnClickedButtonSerialChecking)
    ON_BN_CLICKED(IDC_PSUB_USB_CHECKING, OnBnClickedButtonUsbChecking)
    ON_BN_CLICKED(IDC_PSUB_ORDER_NOT_USE, OnBnClickedOrderNotUse)
    ON_BN_CLICKED(IDC_PSUB_RECEIPT_NOT_USE, OnBnClickedReceiptNotUse)
END_MESSAGE_MAP()

CDlgPrintSettingSub::CDlgPrintSettingSub(CWnd* parent) : CDialogEx(IDD_PRINT_SETTING_SUB, parent) {}

CDlgPrintSettingSub::~CDlgPrintSettingSub() = default;

// Ties the members to their windows and moves no values. Text and selections go through
// SettingPrintInfo and GetUIPrintInfo instead.
void CDlgPrintSettingSub::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_PSUB_ORDER_USE, m_btnOrderUse);
    DDX_Control(dx, IDC_PSUB_ORDER_NOT_USE, m_btnOrderNotUse);
    DDX_Control(dx, IDC_PSUB_RECEIPT_USE, m_btnReceiptUse);
    DDX_Control(dx, IDC_PSUB_RECEIPT_NOT_USE, m_btnReceiptNotUse);
    DDX_Control(dx, IDC_PSUB_TYPE_SERIAL, m_btnTypeSerial);
    DDX_Control(dx, IDC_PSUB_TYPE_USB, m_btnTypeUsb);
    DDX_Control(dx, IDC_PSUB_TYPE_LAN, m_btnTypeLan);
    DDX_Control(dx, IDC_PSUB_SERIAL_PORT, m_cbSerialPort);
    DDX_Control(dx, IDC_PSUB_BAUD_RATE, m_cbBaudRate);
    DDX_Control(dx, IDC_PSUB_LINE_FEED, m_cbLineFeed);
    DDX_Control(dx, IDC_PSUB_SERIAL_CHECKING, m_btnSerialChecking);
    DDX_Control(dx, IDC_PSUB_LAN_IP, m_editLanIp);
    DDX_Control(dx, IDC_PSUB_LAN_PORT, m_editLanPort);
    DDX_Control(dx, IDC_PSUB_USB_PRINTER, m_cbUsbPrinter);
    DDX_Control(dx, IDC_PSUB_USB_CHECKING, m_btnUsbChecking);
}

BOOL CDlgPrintSettingSub::PreTranslateMessage(MSG* msg)
{
    // TRUE marks the message as handled, so neither the dialog nor the focused control sees the
    // key.
    if (IsSwallowedSettingsKey(msg)) return TRUE;
    return CDialogEx::PreTranslateMessage(msg);
}

void CDlgPrintSettingSub::SetUpList(CZRTComboBox& list, int x, int y, int w, UINT arrow, int fontHeight)
{
    ::MoveWindow(list, x, y, w, kDroppedHeight, FALSE);
    list.LoadArrowPng(arrow);
    list.SetBoldFont(fontHeight);
    // The index -1 sets the height of the closed box and index 0 that of the items in the opened
    // list, so both calls are needed.
    list.SendMessage(CB_SETITEMHEIGHT, (WPARAM)-1, kItemHeight);
    list.SendMessage(CB_SETITEMHEIGHT, 0, kItemHeight);
}

void CDlgPrintSettingSub::SetUpField(CExEdit& field, int x, int y, int limit)
{
    ::MoveWindow(field, x, y, 162, 30, FALSE);
    field.m_bNoFrame = 1;
    field.SetBackColor(RGB(255, 255, 255));
    field.SetFontHeight(14);
    field.SetFontStyle(0, 1, 0);
    // The limit holds for what is typed or pasted. Text set by the program with SetWindowText is
    // not cut by it.
    field.SetLimitText((UINT)limit);
    CentreEditLine(field);
}

BOOL CDlgPrintSettingSub::OnInitDialog()
{
    // Has to come first: the base class runs DoDataExchange, and before that the button, list and
    // field members have no window to place.
    CDialogEx::OnInitDialog();
    ::SetWindowPos(m_hWnd, nullptr, kPageX, kPageY, kPageWidth, kPageHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // The pictures are loaded once here and kept in members, because OnPaint draws them again at
    // each repaint.
    LoadPngPicture(m_imgBackground, IDB_PSUB_BACKGROUND);
    LoadPngPicture(m_imgSerialPort, IDB_PSUB_LABEL_SERIAL_PORT);
    LoadPngPicture(m_imgBaudRate, IDB_PSUB_LABEL_BAUD_RATE);
    LoadPngPicture(m_imgLanIp, IDB_PSUB_LABEL_LAN_IP);
    LoadPngPicture(m_imgLanPort, IDB_PSUB_LABEL_LAN_PORT);
    LoadPngPicture(m_imgUsbLookup, IDB_PSUB_LABEL_USB_LOOKUP);
    LoadPngPicture(m_imgUsbChoice, IDB_PSUB_LABEL_USB_CHOICE);
    LoadPngPicture(m_imgLineFeed, IDB_PSUB_LABEL_LINE_FEED);

    PlacePictureButton(m_btnOrderUse, 38, 75, 91, 31, IDB_PSUB_USE_OFF);
    PlacePictureButton(m_btnOrderNotUse, 138, 75, 91, 31, IDB_PSUB_NOT_USE_ON);
    PlacePictureButton(m_btnReceiptUse, 38, 161, 91, 31, IDB_PSUB_USE_OFF);
    PlacePictureButton(m_btnReceiptNotUse, 138, 161, 91, 31, IDB_PSUB_NOT_USE_ON);
    // The use pictures placed above are only a starting state; these two calls replace them
    // according to the members.
    ShowUse(m_btnOrderUse, m_btnOrderNotUse, m_nOrderSheetUse);
    ShowUse(m_btnReceiptUse, m_btnReceiptNotUse, m_nPaymentUse);
    PlacePictureButton(m_btnTypeSerial, 292, 39, 81, 31, IDB_PSUB_SERIAL_ON);
    PlacePictureButton(m_btnTypeUsb, 380, 39, 81, 31, IDB_PSUB_USB_OFF);
    PlacePictureButton(m_btnTypeLan, 468, 39, 81, 31, IDB_PSUB_LAN_OFF);

    // The serial, LAN and USB controls are placed over one another in the same two rows, at y 86
    // and 124. UpdateUIPortType decides which set is seen.
    SetUpList(m_cbSerialPort, 374, 86, 79, IDB_PSUB_LIST_ARROW_SHORT, 13);
    PlacePictureButton(m_btnSerialChecking, 457, 86, 81, 31, IDB_PSUB_CHECKING);
    SetUpList(m_cbBaudRate, 374, 124, 162, IDB_PSUB_LIST_ARROW, 14);
    SetUpField(m_editLanIp, 374, 86, kLanIpLimit);
    SetUpField(m_editLanPort, 374, 124, kLanPortLimit);
    PlacePictureButton(m_btnUsbChecking, 374, 86, 81, 31, IDB_PSUB_CHECKING);
    SetUpList(m_cbUsbPrinter, 374, 124, 162, IDB_PSUB_LIST_ARROW, 14);
    m_cbUsbPrinter.SendMessage(CB_SETDROPPEDWIDTH, kUsbDroppedWidth);
    SetUpList(m_cbLineFeed, 374, 163, 162, IDB_PSUB_LIST_ARROW, 14);
    // Comes after all controls are placed, and hides the two sets that do not belong to the port
    // type.
    UpdateUIPortType(m_nPortType);
    return TRUE;
}

BOOL CDlgPrintSettingSub::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    dc->FillSolidRect(&client, RGB(255, 255, 255));
    // TRUE tells Windows that the background is done, so it does not erase it a second time with
    // the class brush.
    return TRUE;
}

void CDlgPrintSettingSub::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    // mem is declared after dc and is therefore destroyed before it, while the paint DC it was
    // made from still exists. Swapping or widening their scopes would break that order.
    CMyMemDC mem(&dc, client);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
    m_imgBackground.Draw(mem, 0, 0);
    m_imgLineFeed.Draw(mem, 303, 171);
    // The USB labels are the fallback, just as in UpdateUIPortType: a type that is neither serial
    // nor socket is shown as USB. The labels follow m_nPortType, so it has to be set before a
    // repaint is asked for.
    const CImage* first = &m_imgUsbLookup;
    const CImage* second = &m_imgUsbChoice;
    if (m_nPortType == E_PRINTER_TYPE_SERIAL) {
        first = &m_imgSerialPort;
        second = &m_imgBaudRate;
    } else if (m_nPortType == E_PRINTER_TYPE_SOCKET) {
        first = &m_imgLanIp;
        second = &m_imgLanPort;
    }
    first->Draw(mem, 303, 94);
    second->Draw(mem, 303, 133);
}

// Only 1 counts as use. The buttons show the state and do not hold it; it is kept in the int
// members.
void CDlgPrintSettingSub::ShowUse(CGdipButton& use, CGdipButton& notUse, int on)
{
    use.LoadPngImage(on == 1 ? IDB_PSUB_USE_ON : IDB_PSUB_USE_OFF);
    notUse.LoadPngImage(on == 1 ? IDB_PSUB_NOT_USE_OFF : IDB_PSUB_NOT_USE_ON);
    Repaint(use);
    Repaint(notUse);
}

// Returns 5 for a null record, leaving the page as it was, and otherwise 0, even when a port or
// printer list could not be read.
int CDlgPrintSettingSub::SettingPrintInfo(const PRINT_INFO* info)
{
    if (!info) {
        LOG_ERROR("[%s] Input Param NULL!!!", "CDlgPrintSettingSub::SettingPrintInfo");
        return 5;
    }
    // The name is set first because the list updates below write it in their log lines.
    m_strPageName = FieldText(info->Name);
    m_nOrderSheetUse = info->OrderSheetUse;
    m_nPaymentUse = info->PaymentUse;
    m_nPortType = info->PortType;
    ShowUse(m_btnOrderUse, m_btnOrderNotUse, info->OrderSheetUse);
    ShowUse(m_btnReceiptUse, m_btnReceiptNotUse, info->PaymentUse);
    UpdateUIPortType(info->PortType);
    // With 0 the record's own port stays in the list even if it is among the ports to skip;
    // otherwise the stored choice could not be shown.
    UpdateUISerialPortList(FieldText(info->SerialPort), 0);
    UpdateUIBaudRateList(info->SerialBaudRate);
    UpdateUIUSBPrintList(FieldText(info->USBPrintName));
    m_editLanIp.SetWindowText(FieldText(info->LanIP));
    UpdateUILanPort(info->LanPort);
    UpdateUILineFeedList(info->LineFeed);
    return 0;
}

CString CDlgPrintSettingSub::SelectedText(const CZRTComboBox& list) const
{
    CString text;
    // With nothing selected the index is -1, and the result is an empty string.
    int sel = list.GetCurSel();
    if (sel >= 0) list.GetLBText(sel, text);
    return text;
}

// Reads the controls of all three port types, not just those of the chosen one, so values on
// hidden controls are kept when the type is switched. Fields of the record that are not set here
// keep what the caller put there.
int CDlgPrintSettingSub::GetUIPrintInfo(PRINT_INFO* out)
{
    if (!out) {
        LOG_ERROR("[%s] Input Param NULL!!!", "CDlgPrintSettingSub::GetUIPrintInfo");
        return 5;
    }
    out->OrderSheetUse = m_nOrderSheetUse;
    out->PaymentUse = m_nPaymentUse;
    out->PortType = m_nPortType;
    const CString port = SelectedText(m_cbSerialPort), baud = SelectedText(m_cbBaudRate);
    const CString printer = SelectedText(m_cbUsbPrinter), lineFeed = SelectedText(m_cbLineFeed);
    CString lanIp, lanPort;
    m_editLanIp.GetWindowText(lanIp);
    m_editLanPort.GetWindowText(lanPort);
    out->SerialPortNo = PortNumberOfText(port);
    out->SerialBaudRate = LeadingNumber(baud);
    CopyToField(out->SerialPort, port);
    // A pasted line break would end the value in "Config.ini" and start a line of its own there;
    // blanks around the address are no part of it, and one of blanks only is none.
    CString ip = FirstLine(lanIp);
    // Trimmed before it is cut to the field, so blanks in front take no room from the address.
    ip.Trim();
    CopyToField(out->LanIP, ip);
    out->LanPort = LeadingNumber(FirstLine(lanPort));
    CopyToField(out->USBPrintName, printer);
    // The name cannot be edited on this page; the one from SettingPrintInfo is handed back.
    CopyToField(out->Name, m_strPageName);
    out->LineFeed = LeadingNumber(lineFeed);
    return 0;
}

// Changes only what is shown. The caller stores m_nPortType itself, and OnPaint reads that member,
// so the two have to agree.
int CDlgPrintSettingSub::UpdateUIPortType(int type)
{
    // usb is whatever the other two are not, so exactly one of the three is true even for an
    // unknown type.
    const bool serial = type == E_PRINTER_TYPE_SERIAL, lan = type == E_PRINTER_TYPE_SOCKET, usb = !serial && !lan;
    m_btnTypeSerial.LoadPngImage(serial ? IDB_PSUB_SERIAL_ON : IDB_PSUB_SERIAL_OFF);
    m_btnTypeLan.LoadPngImage(lan ? IDB_PSUB_LAN_ON : IDB_PSUB_LAN_OFF);
    m_btnTypeUsb.LoadPngImage(usb ? IDB_PSUB_USB_ON : IDB_PSUB_USB_OFF);
    Show(m_cbSerialPort, serial);
    Show(m_btnSerialChecking, serial);
    Show(m_cbBaudRate, serial);
    Show(m_editLanIp, lan);
    Show(m_editLanPort, lan);
    Show(m_btnUsbChecking, usb);
    Show(m_cbUsbPrinter, usb);
    // The line feed applies to each port type and is therefore never hidden.
    Show(m_cbLineFeed, true);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return 1;
}

// Refills the list and selects the port named by select. m_arrSkipPort holds ports to leave out;
// skipSelected says whether that also goes for select. With COM3 in both, 0 keeps COM3 and 1 drops
// it. The result is 1 if the serial port map was read, else 0.
int CDlgPrintSettingSub::UpdateUISerialPortList(CString select, int skipSelected)
{
    const char* const where = "CDlgPrintSettingSub::UpdateUISerialPortList";
    std::vector<CString> candidates;
    // A failed read does not stop the refill; it only shows in the return value.
    const bool mapRead = ReadSerialPortMap(candidates, where);
    ReadParallelDevices(candidates, where);
    // Clearing the list also clears its selection, which is why the wanted port comes in as text
    // and is looked up again at the end.
    m_cbSerialPort.SendMessage(CB_RESETCONTENT);
    LOG_INFO("[%s] %s 시리얼 포트 조회 Select Port [%s]", where, (LPCSTR)m_strPageName, (LPCSTR)select);
    for (const CString& port : candidates) {
        if (!IsSerialPortText(port)) continue;
        bool skip = false;
        for (INT_PTR i = 0; i < m_arrSkipPort.GetSize() && !skip; ++i) {
            if (m_arrSkipPort[i] != port) continue;
            if (skipSelected == 0 && m_arrSkipPort[i] == select) {
                LOG_INFO("[%s] SkipSerialPort[%s] SelectSerialPort[%s] SkipPort = FALSE", where,
                         (LPCSTR)m_arrSkipPort[i], (LPCSTR)select);
                // Goes on with the next skip entry instead of leaving the loop; skip stays false,
                // so the port is added.
                continue;
            }
            skip = true;
        }
        if (skip) {
            LOG_INFO("[%s] %s 시리얼 포트 조회 Search Port [%s]... Skip 포트", where, (LPCSTR)m_strPageName, (LPCSTR)port);
            continue;
        }
        // The record holds a port text of at most 19 characters; a cut text would name another port.
        if (port.GetLength() >= (int)sizeof(PRINT_INFO::SerialPort)) {
            LOG_ERROR("[%s] %s 시리얼 포트 조회 Search Port [%s]... Too Long", where, (LPCSTR)m_strPageName, (LPCSTR)port);
            continue;
        }
        // The search starts at the top and compares whole texts without regard to case, so com3
        // would count as a duplicate of COM3.
        if (m_cbSerialPort.SendMessage(CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)(LPCSTR)port) != CB_ERR) {
            LOG_ERROR("[%s] %s 이미 추가되어있는 포트이므로 추가하지 않음. [%s]", where, (LPCSTR)m_strPageName, (LPCSTR)port);
            continue;
        }
        m_cbSerialPort.AddString(port);
        LOG_INFO("[%s] %s 시리얼 포트 조회 Search Port [%s]", where, (LPCSTR)m_strPageName, (LPCSTR)port);
    }
    const int count = (int)m_cbSerialPort.SendMessage(CB_GETCOUNT);
    // The list may have sorted the items, so the index is found by text. With an empty select, or
    // a port that was not added, nothing is selected and SelectedText returns an empty string.
    for (int i = 0; !select.IsEmpty() && i < count; ++i) {
        CString text;
        m_cbSerialPort.GetLBText(i, text);
        if (text == select) {
            m_cbSerialPort.SetCurSel(i);
            break;
        }
    }
    Repaint(m_cbSerialPort);
    return mapRead ? 1 : 0;
}

// The selected text is taken before the list is cleared. With skipSelected 1 a selected port that
// is to be skipped leaves the list, and the selection goes with it.
void CDlgPrintSettingSub::RefreshSerialPortList(int skipSelected)
{
    UpdateUISerialPortList(SelectedText(m_cbSerialPort), skipSelected);
}

int CDlgPrintSettingSub::GetSelectSerialPort(CString& out)
{
    CString text = SelectedText(m_cbSerialPort);
    // With no port selected, out is left as it was and 0 is returned, so the caller has to look at
    // the result first.
    if (text.IsEmpty()) return 0;
    out = text;
    return 1;
}

int CDlgPrintSettingSub::UpdateUIBaudRateList(int rate)
{
    m_cbBaudRate.SendMessage(CB_RESETCONTENT);
    int selected = -1;
    for (size_t i = 0; i < sizeof kOfferedBaudRates / sizeof kOfferedBaudRates[0]; ++i) {
        CString text;
        text.Format("%d", kOfferedBaudRates[i]);
        // Inserted by index to keep the order of the table. Sorted as text, 19200 would stand
        // before 9600.
        m_cbBaudRate.SendMessage(CB_INSERTSTRING, (WPARAM)i, (LPARAM)(LPCSTR)text);
        if (kOfferedBaudRates[i] == rate) selected = (int)i;
    }
    // A speed the list does not offer is shown as not set: the staff choose the printer's own, and a
    // save without one is refused, instead of the line running at another speed unseen.
    m_cbBaudRate.SetCurSel(selected);
    Repaint(m_cbBaudRate);
    return 1;
}

int CDlgPrintSettingSub::UpdateUILineFeedList(int count)
{
    // A count that is not offered shows the default, unlike an unknown baud rate. GetUIPrintInfo
    // then reads 4 for it, whatever the record held.
    FillFixedList(m_cbLineFeed, kLineFeeds, kDefaultLineFeedIndex, count);
    Repaint(m_cbLineFeed);
    return 1;
}

int CDlgPrintSettingSub::UpdateUILanPort(int port)
{
    CString text;
    text.Format("%d", port);
    m_editLanPort.SetWindowText(text);
    return 1;
}

int CDlgPrintSettingSub::UpdateUIUSBPrintList(const char* name)
{
    const char* const where = "CDlgPrintSettingSub::UpdateUIUSBPrintList";
    const CString select(name);
    std::vector<CString> printers;
    // Returns before the list is cleared, so after a failed read the earlier printers and the
    // selection are still there.
    if (!ReadOnlinePrinters(printers, where, m_strPageName)) return 0;
    m_cbUsbPrinter.SendMessage(CB_RESETCONTENT);
    LOG_INFO("[%s] %s USB 포트 조회 Select Name [%s]", where, (LPCSTR)m_strPageName, (LPCSTR)select);
    for (const CString& printer : printers) {
        // The record holds a printer name of at most 259 characters; a cut name would be another printer.
        if (printer.GetLength() >= (int)sizeof(PRINT_INFO::USBPrintName)) {
            LOG_ERROR("[%s] %s Printer [%s]... Name Too Long", where, (LPCSTR)m_strPageName, (LPCSTR)printer);
            continue;
        }
        // Compares without regard to case, so a name that differs only in case is not added twice.
        if (m_cbUsbPrinter.SendMessage(CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)(LPCSTR)printer) == CB_ERR)
            m_cbUsbPrinter.AddString(printer);
    }
    const int count = (int)m_cbUsbPrinter.SendMessage(CB_GETCOUNT);
    for (int i = 0; !select.IsEmpty() && i < count; ++i) {
        CString text;
        m_cbUsbPrinter.GetLBText(i, text);
        // Case is ignored here, while the serial ports are compared exactly. GetUIPrintInfo later
        // returns the spelling of the list item, not that of select.
        if (text.CompareNoCase(select) == 0) {
            m_cbUsbPrinter.SetCurSel(i);
            break;
        }
    }
    Repaint(m_cbUsbPrinter);
    return 1;
}

// member is a reference, so one function serves both pairs of buttons. The choice stays on the
// page until GetUIPrintInfo copies it into a record.
void CDlgPrintSettingSub::SetUse(int& member, CGdipButton& use, CGdipButton& notUse, int on, const char* what)
{
    member = on;
    ShowUse(use, notUse, on);
    LOG_INFO("[USER_CLICK] %s %s %s", (LPCSTR)m_strPageName, what, on ? "사용" : "비사용");
}

void CDlgPrintSettingSub::OnBnClickedOrderUse() { SetUse(m_nOrderSheetUse, m_btnOrderUse, m_btnOrderNotUse, 1, "주방주문서출력"); }
void CDlgPrintSettingSub::OnBnClickedOrderNotUse() { SetUse(m_nOrderSheetUse, m_btnOrderUse, m_btnOrderNotUse, 0, "주방주문서출력"); }
void CDlgPrintSettingSub::OnBnClickedReceiptUse() { SetUse(m_nPaymentUse, m_btnReceiptUse, m_btnReceiptNotUse, 1, "영수증출력"); }
void CDlgPrintSettingSub::OnBnClickedReceiptNotUse() { SetUse(m_nPaymentUse, m_btnReceiptUse, m_btnReceiptNotUse, 0, "영수증출력"); }

void CDlgPrintSettingSub::SwitchPortType(int type, const char* label)
{
    LOG_INFO("[USER_CLICK] %s 입력 구분 [%s]", (LPCSTR)m_strPageName, label);
    // A click on the type already shown is logged but changes nothing. Without this return,
    // pressing serial again would refill the port list and could drop the selected port.
    if (m_nPortType == type) return;
    m_nPortType = type;
    // Back on serial, the other printer's port leaves the list even when it was selected here.
    if (type == E_PRINTER_TYPE_SERIAL) RefreshSerialPortList(1);
    // Called after m_nPortType is stored and the port list is refilled, so the repaint shows the
    // new labels and the new list together.
    UpdateUIPortType(type);
}

void CDlgPrintSettingSub::OnBnClickedTypeSerial() { SwitchPortType(E_PRINTER_TYPE_SERIAL, "시리얼"); }
void CDlgPrintSettingSub::OnBnClickedTypeUsb() { SwitchPortType(E_PRINTER_TYPE_USB, "USB"); }
void CDlgPrintSettingSub::OnBnClickedTypeLan() { SwitchPortType(E_PRINTER_TYPE_SOCKET, "네트워크"); }

void CDlgPrintSettingSub::OnBnClickedButtonSerialChecking()
{
    LOG_INFO("[%s] %s 시리얼 포트 조회 Click", "CDlgPrintSettingSub::OnBnClickedButtonSerialChecking",
             (LPCSTR)m_strPageName);
    ::LockWindowUpdate(m_hWnd);
    // Drawing is locked around the refill so that the emptied and half-filled list is not seen.
    // Windows allows one locked window at a time, so the unlock below has to be reached on each
    // path.
    RefreshSerialPortList(1);
    ::LockWindowUpdate(nullptr);
}

void CDlgPrintSettingSub::OnBnClickedButtonUsbChecking()
{
    // The name is read before the refill, which clears the selection, and is passed on so that the
    // same printer is selected again if it is still found.
    const CString name = SelectedText(m_cbUsbPrinter);
    LOG_INFO("[%s] %s USB 포트 조회 Click", "CDlgPrintSettingSub::OnBnClickedButtonUsbChecking", (LPCSTR)m_strPageName);
    ::LockWindowUpdate(m_hWnd);
    UpdateUIUSBPrintList(name);
    ::LockWindowUpdate(nullptr);
}
