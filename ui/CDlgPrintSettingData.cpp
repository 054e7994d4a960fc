// CDlgPrintSetting, settings data: loading the store into the pages, validating a port page,
// saving, comparing the screen with the store, the settings summary and the publication.
#include "CDlgPrintSetting.h"
#include "CDlgPrintSettingSub.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "LanAddress.h"
#include "PrintSettingRes.h"
#include "PublishedSettings.h"
#include <cstdlib>
#include <cstring>

namespace {
// The fields of a record that the window compares; Name is the page's own and is not compared.
bool SameRecord(const PRINT_INFO& a, const PRINT_INFO& b)
{
    return a.OrderSheetUse == b.OrderSheetUse && a.PaymentUse == b.PaymentUse && a.PortType == b.PortType &&
           a.SerialPortNo == b.SerialPortNo && a.SerialBaudRate == b.SerialBaudRate && a.LanPort == b.LanPort &&
           a.LineFeed == b.LineFeed && lstrcmpiA(a.SerialPort, b.SerialPort) == 0 &&
           lstrcmpiA(a.USBPrintName, b.USBPrintName) == 0 && lstrcmpiA(a.LanIP, b.LanIP) == 0;
}

// The count fields of a shown settings record, in its order.
const int kCountFields[4] = { IDC_PS_CNT_PICKUP_SHEET, IDC_PS_CNT_PICKUP_RECEIPT, IDC_PS_CNT_DELIVERY_SHEET,
                              IDC_PS_CNT_DELIVERY_RECEIPT };

template <class T>
bool TakeChanged(const T& before, const T& screen, T& into)
{
    if (screen == before) return false;
    into = screen;
    return true;
}

template <size_t N>
bool TakeChangedText(const char (&before)[N], const char (&screen)[N], char (&into)[N])
{
    if (memcmp(before, screen, N) == 0) return false;
    memcpy(into, screen, N);
    return true;
}

// Each value the staff changed on the screen (screen differs from before, the load it was shown
// from) goes into shown, the values of a newer load; true when any did.
bool TakeChanges(const CShownSettings& before, const CShownSettings& screen, CShownSettings& shown)
{
    bool any = false;
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        const PRINT_INFO &b = before.records[i], &s = screen.records[i];
        PRINT_INFO& into = shown.records[i];
        any |= TakeChanged(b.OrderSheetUse, s.OrderSheetUse, into.OrderSheetUse);
        any |= TakeChanged(b.PaymentUse, s.PaymentUse, into.PaymentUse);
        any |= TakeChanged(b.PortType, s.PortType, into.PortType);
        if (TakeChangedText(b.SerialPort, s.SerialPort, into.SerialPort)) {
            into.SerialPortNo = s.SerialPortNo;
            any = true;
        }
        any |= TakeChanged(b.SerialBaudRate, s.SerialBaudRate, into.SerialBaudRate);
        any |= TakeChangedText(b.LanIP, s.LanIP, into.LanIP);
        any |= TakeChanged(b.LanPort, s.LanPort, into.LanPort);
        any |= TakeChangedText(b.USBPrintName, s.USBPrintName, into.USBPrintName);
        any |= TakeChanged(b.LineFeed, s.LineFeed, into.LineFeed);
    }
    for (int i = 0; i < 4; ++i) any |= TakeChanged(before.counts[i], screen.counts[i], shown.counts[i]);
    for (int i = 0; i < 6; ++i) any |= TakeChanged(before.options[i], screen.options[i], shown.options[i]);
    return any;
}

// What the store keeps of a record the page shows: a stored port or spooler printer that is missing
// from this computer just now (adapter unplugged, printer offline) stays, as printing keeps using it,
// and so does a stored serial speed the page does not offer (shown there as not set).
void KeepWhatThePageCannotShow(const PRINT_INFO& stored, PRINT_INFO& shown)
{
    if (shown.SerialBaudRate == 0 && stored.SerialBaudRate != 0) shown.SerialBaudRate = stored.SerialBaudRate;
    if (!shown.SerialPort[0] && stored.SerialPortNo >= 1 && stored.SerialPort[0]) {
        shown.SerialPortNo = stored.SerialPortNo;
        memcpy(shown.SerialPort, stored.SerialPort, sizeof shown.SerialPort);
    }
    if (!shown.USBPrintName[0] && stored.USBPrintName[0])
        memcpy(shown.USBPrintName, stored.USBPrintName, sizeof shown.USBPrintName);
}

// An address the page refuses that came by a settings push or an edit of "Config.ini": kept as it is,
// since a push is the shop's own, but said at every read of the file, as that printer's orders will not
// print until it is mended (the page refuses it at the next save).
void WarnUnusableLanAddresses(const char* name, const PRINT_INFO (&records)[MAX_PRINTER_COUNT])
{
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        const PRINT_INFO& r = records[i];
        if (r.PortType == E_PRINTER_TYPE_SOCKET && (r.OrderSheetUse == 1 || r.PaymentUse == 1) && r.LanIP[0] &&
            !IsUsableLanAddress(r.LanIP))
            LOG_WARN("[%s] Printer(%d) LAN address [%s] is no address a connection can use: it prints nothing "
                     "until the address is mended", name, i + 1, r.LanIP);
    }
}
}

int CDlgPrintSetting::LoadPrinterInfo(int initial)
{
    const char* const name = "CDlgPrintSetting::LoadPrinterInfo";
    g_PrinterSetting.ReadFilePrintInfo(initial);
    PRINT_INFO all[MAX_PRINTER_COUNT] = {};
    if (!g_PrinterSetting.GetPrintInfoForAll(all)) {
        LOG_ERROR("[%s] GetPrintInfoForAll Error... ", name);
        return 0;
    }
    // What the pages show goes back to the store in one step, a record without its page as it is.
    PRINT_INFO loaded[MAX_PRINTER_COUNT];
    memcpy(loaded, all, sizeof loaded);
    int orderAny = 0, paymentAny = 0;
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        CDlgPrintSettingSub* page = m_tabs[i].page.get();
        if (!page) {
            LOG_ERROR("[%s] Setting Sub Dlg NULL Pointer Error... Index [%d]", name, i);
            continue;
        }
        const PRINT_INFO record = all[i];
        // The other printer's serial port is not offered on this page.
        const int other = 1 - i;
        CStringArray skip;
        if (all[other].PortType == E_PRINTER_TYPE_SERIAL && all[other].SerialPortNo >= 1) {
            skip.Add(all[other].SerialPort);
            LOG_INFO("[%s] 프린터(%d), 검색 프린터(%d)에서 시리얼 포트(%s) 이미 사용 중... 스킵 포트 목록 추가", name, i + 1,
                     other + 1, all[other].SerialPort);
        }
        page->m_arrSkipPort = skip;
        page->SettingPrintInfo(&record);
        // The store keeps what the page can show, except a port or spooler printer that is missing
        // from this computer just now (adapter unplugged, printer offline): printing keeps using it,
        // and the next save writes what the staff then see.
        PRINT_INFO& shown = loaded[i];
        page->GetUIPrintInfo(&shown);
        KeepWhatThePageCannotShow(record, shown);
        if (record.OrderSheetUse == 1) orderAny = 1;
        if (record.PaymentUse == 1) paymentAny = 1;
    }
    g_PrinterSetting.SetPrintInfoForAll(loaded);
    EnableCountControls(orderAny, paymentAny);
    LOG_INFO("[%s] PaymentUse : %d OrderSheetUse : %d", name, paymentAny, orderAny);
    WarnUnusableLanAddresses(name, loaded);

    const struct { int field; int value; } counts[] = {
        { IDC_PS_CNT_DELIVERY_SHEET, g_PrinterSetting.GetDeliveryPrintCnt() },
        { IDC_PS_CNT_PICKUP_SHEET, g_PrinterSetting.GetPrintCnt() },
        { IDC_PS_CNT_PICKUP_RECEIPT, g_PrinterSetting.GetPickupPaymentPrintCnt() },
        { IDC_PS_CNT_DELIVERY_RECEIPT, g_PrinterSetting.GetDeliveryPaymentPrintCnt() },
    };
    for (const auto& c : counts) {
        CString text;
        text.Format("%d", c.value);
        CountField(c.field).SetWindowText(text);
    }
    m_nPrintOrigin = g_PrinterSetting.GetPrintOrigin();
    m_nPrintOptiongroup = g_PrinterSetting.GetPrintOptiongroup();
    m_nReqDelivererSize = g_PrinterSetting.GetReqDelivererSize();
    m_nReqCustomerSize = g_PrinterSetting.GetReqCustomerSize();
    m_nMenunameSize = g_PrinterSetting.GetMenunameSize();
    m_nOriginSize = g_PrinterSetting.GetOriginSize();
    SetOwnerPagePictures();
    if (initial == 1) WriteLogPrintSettingData();
    m_loaded = ReadShownSettings();
    return 1;
}

int* CDlgPrintSetting::OptionMember(int index)
{
    int* const members[6] = { &m_nPrintOrigin,   &m_nPrintOptiongroup, &m_nReqCustomerSize,
                              &m_nReqDelivererSize, &m_nMenunameSize,   &m_nOriginSize };
    return members[index];
}

CShownSettings CDlgPrintSetting::ReadShownSettings()
{
    CShownSettings shown = {};
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i)
        if (m_tabs[i].page) m_tabs[i].page->GetUIPrintInfo(&shown.records[i]);
    for (int i = 0; i < 4; ++i) CountField(kCountFields[i]).GetWindowText(shown.counts[i]);
    for (int i = 0; i < 6; ++i) shown.options[i] = *OptionMember(i);
    return shown;
}

void CDlgPrintSetting::ShowSettings(const CShownSettings& shown)
{
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i)
        if (m_tabs[i].page) m_tabs[i].page->SettingPrintInfo(&shown.records[i]);
    for (int i = 0; i < 4; ++i) CountField(kCountFields[i]).SetWindowText(shown.counts[i]);
    for (int i = 0; i < 6; ++i) *OptionMember(i) = shown.options[i];
    SetOwnerPagePictures();
    UpdateUIPrintCntSetting();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CDlgPrintSetting::ReloadKeepingChanges()
{
    const CShownSettings before = m_loaded, screen = ReadShownSettings();
    LoadPrinterInfo(0);
    CShownSettings shown = m_loaded;
    if (TakeChanges(before, screen, shown)) {
        LOG_INFO("[%s] Unsaved changes kept on the screen", "CDlgPrintSetting::ReloadKeepingChanges");
        ShowSettings(shown);
    }
}

void CDlgPrintSetting::ReloadFromFile()
{
    LOG_INFO("[%s] Config.ini read again after a settings push", "CDlgPrintSetting::ReloadFromFile");
    ReloadKeepingChanges();
    PublishSettings();
}

int CDlgPrintSetting::LoadUIMemoryPrintData(int index, PRINT_INFO* out)
{
    const char* const name = "CDlgPrintSetting::LoadUIMemoryPrintData";
    if (!out) {
        LOG_ERROR("[%s] Input Param NULL!!! [%d]", name, index);
        return 0;
    }
    if (index < 0 || index >= MAX_PRINTER_COUNT) {
        LOG_ERROR("[%s] Input Index Error... Input Index [%d] MAX Index [%d]", name, index, (int)MAX_PRINTER_COUNT);
        return 0;
    }
    CDlgPrintSettingSub* page = m_tabs[index].page.get();
    if (!page) {
        LOG_ERROR("[%s] SettingSub Dlg Null Pointer Error Index [%d]", name, index);
        return 0;
    }
    PRINT_INFO record = {};
    int r = page->GetUIPrintInfo(&record);
    if (r != 0) {
        LOG_ERROR("[%s] GetUIPrintInfo Fail... Index [%d], ErrorCode [%d]", name, index, r);
        return 0;
    }
    // A printer that prints nothing is never invalid, whatever its port fields hold.
    if (record.OrderSheetUse == 1 || record.PaymentUse == 1) {
        if (record.PortType == E_PRINTER_TYPE_SERIAL) {
            if (record.SerialPortNo < 1) {
                LOG_ERROR("[%s] 시리얼포트 번호 에러 [%s]", name, record.SerialPort);
                return 0;
            }
            if (record.SerialBaudRate < 9600) {
                LOG_ERROR("[%s] 시리얼포트 속도 에러 [%d]", name, record.SerialBaudRate);
                return 0;
            }
        } else if (record.PortType == E_PRINTER_TYPE_SOCKET) {
            if (!record.LanIP[0]) {
                LOG_ERROR("[%s] 네트워크 IP 비어있음", name);
                return 0;
            }
            // Refused here, not at the first order: the connection could never be made with it.
            if (!IsUsableLanAddress(record.LanIP)) {
                LOG_ERROR("[%s] 네트워크 IP 에러 [%s]", name, record.LanIP);
                return 0;
            }
            // The field takes six digits; a TCP port above 65535 would wrap to another one.
            if (record.LanPort < 1 || record.LanPort > 65535) {
                LOG_ERROR("[%s] 네트워크 포트 에러 [%d]", name, record.LanPort);
                return 0;
            }
        } else if (record.PortType == E_PRINTER_TYPE_USB && !record.USBPrintName[0]) {
            LOG_ERROR("[%s] USB 프린터 비어있음(미선택)", name);
            return 0;
        }
    }
    if (record.LineFeed < 1) LOG_ERROR("[%s] 하단 줄바꿈 [%d]", name, record.LineFeed);
    *out = record;
    LOG_INFO("[%s] 프린터[%d] 주문서/영수증 [%d:%d] 포트타입 [%d] 시리얼 [%d:%d] USB [%s] IP [%s:%d] 하단줄바꿈 [%d칸]", name,
             index + 1, record.OrderSheetUse, record.PaymentUse, record.PortType, record.SerialPortNo,
             record.SerialBaudRate, record.USBPrintName, record.LanIP, record.LanPort, record.LineFeed);
    return 1;
}

// Both pages are validated before the store takes either record, so a refused save changes nothing
// that printing uses. A save writes what the staff saw or changed: "Config.ini" is read again first,
// so what the screen still shows from an older load (a push came since) is not written back.
int CDlgPrintSetting::SavePrintSettingData(int showMessage)
{
    const char* const name = "CDlgPrintSetting::SavePrintSettingData";
    ReloadKeepingChanges();
    PRINT_INFO records[MAX_PRINTER_COUNT] = {};
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        if (!LoadUIMemoryPrintData(i, &records[i])) {
            LOG_ERROR("[%s] LoadMemoryPrintData(%d) Fail!!!", name, i);
            ShowMessage(name, IDS_PS_PRINTER_INVALID, MB_ICONERROR, i + 1);
            return 11;
        }
    }
    // Both records in one step: a print request never sees one printer new and the other old.
    g_PrinterSetting.SetPrintInfoForAll(records);
    void (CPrinterSetting::*const setters[4])(int) = { &CPrinterSetting::SetPrintCnt,
                                                       &CPrinterSetting::SetPickupPaymentPrintCnt,
                                                       &CPrinterSetting::SetDeliveryPrintCnt,
                                                       &CPrinterSetting::SetDeliveryPaymentPrintCnt };
    for (int i = 0; i < 4; ++i) {
        CExEdit& field = CountField(kCountFields[i]);
        int value = CountFieldValue(field);
        if (value <= 0) {
            value = 0;
            field.SetWindowText("0");
        }
        (g_PrinterSetting.*setters[i])(value);
    }
    g_PrinterSetting.UpdateCurrentWaitNo(g_PrinterSetting.GetCurrentWaitNo(), 0);
    g_PrinterSetting.SetPrintOrigin(m_nPrintOrigin);
    g_PrinterSetting.SetPrintOptiongroup(m_nPrintOptiongroup);
    g_PrinterSetting.SetReqCustomerSize(m_nReqCustomerSize);
    g_PrinterSetting.SetReqDelivererSize(m_nReqDelivererSize);
    g_PrinterSetting.SetMenunameSize(m_nMenunameSize);
    g_PrinterSetting.SetOriginSize(m_nOriginSize);
    if (!g_PrinterSetting.WriteFilePrintInfo()) {
        // The store has taken back what the file holds; the screen keeps the staff's entries, so
        // closing asks whether to save them.
        LOG_ERROR("[%s] WriteFilePrintInfo Fail", name);
        ShowMessage(name, IDS_PS_SAVE_FAILED, MB_ICONERROR, 0);
        return 11;
    }
    // What the file holds now: a push after this save changes what the staff did not change since.
    m_loaded = ReadShownSettings();
    PublishSettings();
    WriteLogPrintSettingData();
    if (showMessage == 1) ShowMessage(name, IDS_PS_SAVED, MB_ICONINFORMATION, 0);
    return 0;
}

int CDlgPrintSetting::IsChangedPrinterData()
{
    const char* const name = "CDlgPrintSetting::IsChangedPrinterData";
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        CDlgPrintSettingSub* page = m_tabs[i].page.get();
        if (!page) {
            LOG_ERROR("[%s] Setting Sub Dlg NULL Pointer Error... Index [%d]", name, i);
            continue;
        }
        PRINT_INFO shown = {}, stored = {};
        page->GetUIPrintInfo(&shown);
        if (!g_PrinterSetting.GetPrintInfoForIndex(i, &stored)) {
            LOG_ERROR("[%s] GetPrintInfoForIndex Error... Index [%d]", name, i);
            continue;
        }
        // By the load's rule: a stored port or spooler printer that is missing just now is no change.
        KeepWhatThePageCannotShow(stored, shown);
        if (!SameRecord(shown, stored)) return 1;
    }
    const int counts[][2] = {
        { CountFieldValue(CountField(IDC_PS_CNT_DELIVERY_SHEET)), g_PrinterSetting.GetDeliveryPrintCnt() },
        { CountFieldValue(CountField(IDC_PS_CNT_PICKUP_SHEET)), g_PrinterSetting.GetPrintCnt() },
        { CountFieldValue(CountField(IDC_PS_CNT_DELIVERY_RECEIPT)), g_PrinterSetting.GetDeliveryPaymentPrintCnt() },
        { CountFieldValue(CountField(IDC_PS_CNT_PICKUP_RECEIPT)), g_PrinterSetting.GetPickupPaymentPrintCnt() },
        { m_nPrintOrigin, g_PrinterSetting.GetPrintOrigin() },
        { m_nReqCustomerSize, g_PrinterSetting.GetReqCustomerSize() },
        { m_nReqDelivererSize, g_PrinterSetting.GetReqDelivererSize() },
        { m_nMenunameSize, g_PrinterSetting.GetMenunameSize() },
        { m_nOriginSize, g_PrinterSetting.GetOriginSize() },
        { m_nPrintOptiongroup, g_PrinterSetting.GetPrintOptiongroup() },
    };
    for (const auto& c : counts)
        if (c[0] != c[1]) return 1;
    return 0;
}

void CDlgPrintSetting::OnBnClickedButtonSave()
{
    LOG_INFO("[USER_CLICK] 프린터 설정 저장");
    if (SavePrintSettingData(1) != 0) LOG_ERROR("[USER_CLICK] 프린터 설정 저장실패");
}

// Message 117 when the screen differs from the store; Yes saves without a message of its own. False
// when whatever closes should not go on: the save failed (message 102 or 115 has told why, the entries
// stay on the screen), or the box was closed for the program's end.
bool CDlgPrintSetting::AskToSaveChanges(const char* name)
{
    if (IsChangedPrinterData() != 1) return true;
    const int answer = ShowMessage(name, IDS_PS_SAVE_CHANGES, MB_YESNO | MB_ICONINFORMATION, 0);
    if (answer == IDYES) {
        LOG_INFO("[USER_CLICK] 종료 중 변경 내용있어 저장 후 종료");
        if (SavePrintSettingData(0) != 0) {
            LOG_ERROR("[%s] SavePrintSettingData Fail!", name);
            return false;
        }
        return true;
    }
    if (answer == IDNO) {
        LOG_INFO("[USER_CLICK] 변경 내용있으나 저장하지 않고 종료");
        return true;
    }
    return false;
}

void CDlgPrintSetting::OnBnClickedButtonClose()
{
    LOG_INFO("[USER_CLICK] 환경설정 닫기");
    if (!AskToSaveChanges("CDlgPrintSetting::OnBnClickedButtonClose")) return;
    ShowSettingDialog(FALSE);
    LoadPrinterInfo(0);
}

// Only a shown window holds entries the staff may still want: a hidden one shows what was loaded.
bool CDlgPrintSetting::SaveChangesBeforeEnd()
{
    if (!m_hWnd || !m_bShown || IsChangedPrinterData() != 1) return true;
    // The question comes over the window it is about.
    BringToFront();
    ::SetForegroundWindow(m_hWnd);
    return AskToSaveChanges("CDlgPrintSetting::SaveChangesBeforeEnd");
}

void CDlgPrintSetting::WriteLogPrintSettingData()
{
    const char* const name = "CDlgPrintSetting::WriteLogPrintSettingData";
    CString text = "프린터 설정 정보\r\n";
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        PRINT_INFO r = {};
        if (!g_PrinterSetting.GetPrintInfoForIndex(i, &r)) {
            LOG_ERROR("[%s] GetPrintInfoForIndex Error... Index [%d]", name, i);
            continue;
        }
        CString port;
        if (r.PortType == E_PRINTER_TYPE_SERIAL) port.Format("SERIAL (%s / BaudRate : %d)", r.SerialPort, r.SerialBaudRate);
        else if (r.PortType == E_PRINTER_TYPE_SOCKET) port.Format("NETWORK (IP : %s / PORT : %d) ", r.LanIP, r.LanPort);
        else port.Format("USB (%s)", r.USBPrintName);
        text.AppendFormat("[%s]\r\n", r.Name);
        text.AppendFormat("주방주문서 사용여부 : [%s]\r\n", (LPCSTR)CPrinterSetting::GetPrintUseText(r.OrderSheetUse));
        text.AppendFormat("영수증프린트 사용여부 : [%s]\r\n", (LPCSTR)CPrinterSetting::GetPrintUseText(r.PaymentUse));
        text.AppendFormat("프린트 Type : %s\r\n", (LPCSTR)port);
        text.AppendFormat("하단줄바꿈 : [%d칸]\r\n", r.LineFeed);
    }
    CPrinterSetting& s = g_PrinterSetting;
    text += "[사장님설정]\r\n";
    text.AppendFormat("배달 주문서 인쇄 매수 : %d\r\n", s.GetDeliveryPrintCnt());
    text.AppendFormat("배달 영수증 인쇄 매수 : %d\r\n", s.GetDeliveryPaymentPrintCnt());
    text.AppendFormat("픽업 주문서 인쇄 매수 : %d\r\n", s.GetPrintCnt());
    text.AppendFormat("픽업 영수증 인쇄 매수 : %d\r\n", s.GetPickupPaymentPrintCnt());
    text.AppendFormat("메뉴명 사이즈 : %s\r\n", (LPCSTR)CPrinterSetting::GetPrintSizeText(s.GetMenunameSize()));
    text.AppendFormat("고객요청사항 사이즈 : %s\r\n", (LPCSTR)CPrinterSetting::GetPrintSizeText(s.GetReqCustomerSize()));
    text.AppendFormat("기사님 전달사항 사이즈 : %s\r\n", (LPCSTR)CPrinterSetting::GetPrintSizeText(s.GetReqDelivererSize()));
    text.AppendFormat("옵션 분류명 출력 여부 : %s\r\n", (LPCSTR)CPrinterSetting::GetPrintUseText(s.GetPrintOptiongroup()));
    text.AppendFormat("원산지 정보 출력 여부 : %s\r\n", (LPCSTR)CPrinterSetting::GetPrintUseText(s.GetPrintOrigin()));
    text.AppendFormat("원산지 정보 사이즈 : %s\r\n", (LPCSTR)CPrinterSetting::GetPrintSizeText(s.GetOriginSize()));
    LOG_INFO("%s", (LPCSTR)text);
}

CString CDlgPrintSetting::GetSharedMemoryData() { return GetPublishedSettingsText(g_PrinterSetting); }

void CDlgPrintSetting::PublishSettings() { PublishSettingsText(m_SharedMngr, GetSharedMemoryData()); }
