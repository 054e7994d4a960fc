// CDlgPrintSetting, printer checks: opening a printer (and printing the test page on it), the
// test-print button, and the start-up check of the stored printers.
#include "CDlgPrintSetting.h"
#include "CPrintTestPage.h"
#include "CPrinterCommunicate.h"
#include "CPrinterLock.h"
#include "CPrinterSetting.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "LanAddress.h"
#include "PrintSettingRes.h"
#include "TextFormat.h"
#include "WaitUtil.h"
#include <cstring>

namespace {
// How long a test print waits for the print worker's job on the same printer to end.
const DWORD kTestPrintWaitMs = 10000;

// Outcome of a test page in its printer's turn.
enum { TEST_PAGE_PRINTED, TEST_PAGE_UNREACHABLE, TEST_PAGE_BUSY, TEST_PAGE_DROPPED };

bool PrintsSomething(const PRINT_INFO& info) { return info.OrderSheetUse == 1 || info.PaymentUse == 1; }

// A message box (a top-level dialog) the window at owner shows is ended as cancelled.
BOOL CALLBACK EndOwnedBox(HWND wnd, LPARAM owner)
{
    char name[16] = {};
    if (::GetWindow(wnd, GW_OWNER) != (HWND)owner || GetClassNameA(wnd, name, sizeof name) <= 0 ||
        strcmp(name, "#32770") != 0)
        return TRUE;
    char text[128] = {};
    ::GetWindowTextA(::GetDlgItem(wnd, 0xFFFF), text, sizeof text);
    LOG_INFO("[%s] Messagebox closed for the program's end : %s", "CDlgPrintSetting::EndForProgramEnd",
             (LPCSTR)ReplaceCRLFToSpace(text));
    ::EndDialog(wnd, IDCANCEL);
    return TRUE;
}

// One test page, from its wait for the printer to its last byte.
struct CTestPageRun {
    CDlgPrintSetting* window;
    int index;
    PRINT_INFO record;
    volatile LONG* cancel;
    int outcome;
};
}

DWORD WINAPI CDlgPrintSetting::RunTestPage(void* param)
{
    CTestPageRun* run = static_cast<CTestPageRun*>(param);
    CPrinterLockHold turn(run->index, kTestPrintWaitMs, run->cancel);
    if (*run->cancel == 1) run->outcome = TEST_PAGE_DROPPED;
    else if (!turn.IsHeld()) run->outcome = TEST_PAGE_BUSY;
    else run->outcome = run->window->IsValidPrinter(&run->record, 1) == 1 ? TEST_PAGE_PRINTED : TEST_PAGE_UNREACHABLE;
    return 0;
}

int CDlgPrintSetting::ShowMessage(const char* name, UINT id, UINT style, int printerNumber)
{
    CString text = GetResourceString(id);
    if (text.Find("%d") >= 0) {
        CString format = text;
        text.Format(format, printerNumber);
    }
    if (m_bEnding) {
        LOG_INFO("[%s] Messagebox not shown, the program ends : %s", name, (LPCSTR)ReplaceCRLFToSpace(text));
        return IDCANCEL;
    }
    if ((style & MB_ICONMASK) == MB_ICONERROR) LOG_ERROR("[%s] Messagebox : %s", name, (LPCSTR)ReplaceCRLFToSpace(text));
    else LOG_INFO("[%s] Messagebox : %s", name, (LPCSTR)ReplaceCRLFToSpace(text));
    return MessageBox(text, "KestoOrder", style);
}

// Runs on the window's thread, inside whatever box stands: the box's own loop ends once this returns,
// and the caller that showed it goes on as after a cancel.
void CDlgPrintSetting::EndForProgramEnd()
{
    if (!m_hWnd || m_bEnding) return;
    m_bEnding = true;
    InterlockedExchange(&m_lTestPrintCancel, 1);
    EnumThreadWindows(GetCurrentThreadId(), &EndOwnedBox, (LPARAM)m_hWnd);
}

// The port object PrinterOpen made is closed and deleted with the local printer on every path.
int CDlgPrintSetting::IsValidPrinter(const PRINT_INFO* info, int print)
{
    const char* const name = "CDlgPrintSetting::IsValidPrinter";
    if (!info) {
        LOG_ERROR("[%s] Input Param NULL!!! [%d]", name, print);
        return 0;
    }
    // A stored address no connection can use (pushed or edited into "Config.ini") is not looked up.
    if (info->PortType == E_PRINTER_TYPE_SOCKET && info->LanIP[0] && !IsUsableLanAddress(info->LanIP)) {
        LOG_ERROR("[%s] 네트워크 IP 에러 [%s]", name, info->LanIP);
        return 0;
    }
    CPrinterCommunicate printer;
    if (printer.PrinterOpen(info) != 0) {
        LOG_ERROR("[%s] PrinterOpen Fail... PrintType [%d], Com [%s:%d] Net[%s:%d] Usb [%s] LineFeed [%d]", name,
                  info->PortType, info->SerialPort, info->SerialBaudRate, info->LanIP, info->LanPort,
                  info->USBPrintName, info->LineFeed);
        return 0;
    }
    CPrintTestPage page;
    int r = page.SetPrintData(&printer, g_PrinterSetting.GetLineLengthType(), info->LineFeed);
    if (r != 0) {
        LOG_ERROR("[%s] SetPrintData Fail [%d]", name, r);
        return 0;
    }
    if (print == 1) {
        r = page.StartPrintData();
        if (r != 0) {
            LOG_ERROR("[%s] StartPrintData Fail [%d]", name, r);
            return 0;
        }
        if (printer.Printer_Send_End() != 0) {
            LOG_ERROR("[%s] Printer_Send_End Fail...", name);
            return 0;
        }
    }
    return 1;
}

// Opens the stored printer and prepares the test page without sending it.
int CDlgPrintSetting::IsValidPrinter(int index, int)
{
    PRINT_INFO record = {};
    if (!g_PrinterSetting.GetPrintInfoForIndex(index, &record)) {
        LOG_ERROR("[%s] GetPrintInfoForIndex Error... Index [%d]", "CDlgPrintSetting::IsValidPrinter", index);
        return 0;
    }
    return IsValidPrinter(&record, 0);
}

int CDlgPrintSetting::IsIncludeInValidPrinterToMemory()
{
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        PRINT_INFO record = {};
        if (!g_PrinterSetting.GetPrintInfoForIndex(i, &record)) continue;
        if (PrintsSomething(record) && IsValidPrinter(i, 0) == 0) return 1;
    }
    return 0;
}

// The print worker's job on this printer ends first: a serial port opens only once, and a test page
// must not make a live order's pass fail. The page waits for its turn and goes out on a thread of its
// own, which alone holds the printer's lock: this thread's windows and the agent's events go on
// meanwhile (with the window's own key handling), and nothing they show, nor any box of the test
// print, which comes after, can hold the printer while the print worker owes it sheets. That thread's
// waits are all bounded (the turn's, then the port's time-outs).
int CDlgPrintSetting::PrintTestPageInTurn(int index, const PRINT_INFO& record)
{
    m_lTestPrintCancel = 0;
    CTestPageRun run = {this, index, record, &m_lTestPrintCancel, TEST_PAGE_UNREACHABLE};
    CScopedHandle thread(CreateThread(nullptr, 0, &RunTestPage, &run, 0, nullptr));
    if (!thread.IsValid()) {
        LOG_ERROR("[%s] Test print thread not started [%d], printed from the window",
                  "CDlgPrintSetting::PrintTestPageInTurn", (int)GetLastError());
        RunTestPage(&run);
        return run.outcome;
    }
    // The run lives on this stack: it is waited for to its end.
    if (WaitForEventFiltered(thread.Get(), INFINITE, &AfxPreTranslateMessage) != 0)
        WaitForSingleObject(thread.Get(), INFINITE);
    return run.outcome;
}

// The test page goes to the printer of the tab it was asked on, as set on the screen; nothing is
// stored. The staff may switch tabs or close the window while it waits for the printer.
int CDlgPrintSetting::SettingPrinttest()
{
    const char* const name = "CDlgPrintSetting::SettingPrinttest";
    const int index = m_nCurrentTab;
    PRINT_INFO record = {};
    if (!LoadUIMemoryPrintData(index, &record)) {
        ShowMessage(name, IDS_PS_PRINTER_INVALID, MB_ICONERROR, index + 1);
        return 0;
    }
    if (!PrintsSomething(record)) {
        ShowMessage(name, IDS_PS_PRINTER_UNUSED, MB_ICONERROR, index + 1);
        return 0;
    }
    switch (PrintTestPageInTurn(index, record)) {
    case TEST_PAGE_PRINTED:
        return 1;
    case TEST_PAGE_BUSY:
        LOG_WARN("[%s] Printer(%d) busy with an order for %u ms, test print refused", name, index + 1,
                 (unsigned)kTestPrintWaitMs);
        ShowMessage(name, IDS_PS_PRINTER_BUSY, MB_ICONEXCLAMATION, index + 1);
        return 0;
    case TEST_PAGE_DROPPED:
        LOG_INFO("[%s] Printer(%d) test print dropped: the window was closed while it waited", name, index + 1);
        return 0;
    default:
        ShowMessage(name, IDS_PS_PRINTER_UNREACHABLE, MB_ICONERROR, index + 1);
        return 0;
    }
}

void CDlgPrintSetting::OnBnClickedButtonPrintSettingPrinttest()
{
    if (m_bPrintTestBusy == 1) {
        LOG_INFO("[USER_CLICK] 프린트 테스트 중... 스킵");
        return;
    }
    LOG_INFO("[USER_CLICK] 프린트 테스트");
    m_bPrintTestBusy = 1;
    int r = SettingPrinttest();
    m_bPrintTestBusy = 0;
    if (r == 1) ShowMessage("CDlgPrintSetting::OnBnClickedButtonPrintSettingPrinttest", IDS_PS_PRINTTEST_DONE,
                            MB_ICONEXCLAMATION, m_nCurrentTab + 1);
}
