// CUSBPort: offline check by the spooler (the registry when it cannot answer), spooler printer open, raw document, whole writes.
#include "CUSBPort.h"
#include "CSimpleLog.h"
#include "TextFormat.h"
#include <cstdio>
#include <vector>

namespace {
const char* const kDocumentName = "KestoOrder_Print";
const char* const kPrinterKeyFormat = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\%s";
const DWORD kWorkOfflineAttribute = PRINTER_ATTRIBUTE_WORK_OFFLINE; // 0x400
const DWORD kNoCacheOption = 1;            // PRINTER_OPTION_NO_CACHE

// GetProcAddress returns an untyped pointer, so the compiler cannot check the cast to this type;
// parameters and calling convention must match the spooler's export exactly.
typedef BOOL(WINAPI* OpenPrinter2WFn)(LPCWSTR, LPHANDLE, LPPRINTER_DEFAULTSW, PPRINTER_OPTIONS);

// OpenPrinter2W where the spooler has it (it is linked, so always loaded); nullptr on older systems.
OpenPrinter2WFn OpenPrinter2WEntry()
{
    // Looked up on the first call only; later calls reuse the stored result, a null one included.
    static const OpenPrinter2WFn entry =
        reinterpret_cast<OpenPrinter2WFn>(GetProcAddress(GetModuleHandleA("winspool.drv"), "OpenPrinter2W"));
    return entry;
}

}

// A null name is only logged: the object still exists with an empty name, and no printer is
// touched before OpenPort.
CUSBPort::CUSBPort(const char* printerName)
{
    if (!printerName)
        LOG_ERROR("[%s] Input PrinterName NULL !!!!!", "CUSBPort::CUSBPort");
    else
        m_name = printerName;
}

// Must happen in this class: by the time the base destructor runs, the printer handle and the two
// started flags are gone.
CUSBPort::~CUSBPort()
{
    ClosePort();
}

namespace {
// Three answers, because "offline" is final while "no answer" is the only one that sends
// CanUseUSBPrinter on to the registry.
enum { SPOOLER_OFFLINE = 0, SPOOLER_USABLE = 1, SPOOLER_NO_ANSWER = -1 };

// The spooler's own view of the printer (its attributes and status); SPOOLER_NO_ANSWER when it
// cannot be asked, so that the caller falls back to the registry.
int AskSpooler(const char* name, const char* where)
{
    HANDLE opened = nullptr;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterA(const_cast<LPSTR>(name), &opened, &defaults)) {
        LOG_INFO("[%s] Spooler Has No Printer [%s] Win Error [0x%08x]... Registry Check", where, name,
                 (unsigned)GetLastError());
        return SPOOLER_NO_ANSWER;
    }
    // Takes over the handle, so each return below closes it.
    CPrinterHandle printer(opened);
    DWORD needed = 0;
    // Called without a buffer just to learn the size; it is expected to fail and its result is
    // ignored. The size covers the strings stored behind the structure too.
    GetPrinterA(printer.Get(), 2, nullptr, 0, &needed);
    // Never smaller than the structure itself: if the size query left needed at 0, the second call
    // still gets a properly sized buffer and fails or succeeds on its own.
    std::vector<BYTE> info(needed >= sizeof(PRINTER_INFO_2A) ? needed : sizeof(PRINTER_INFO_2A));
    if (!GetPrinterA(printer.Get(), 2, info.data(), (DWORD)info.size(), &needed)) {
        LOG_INFO("[%s] GetPrinter [%s] Fail Win Error [0x%08x]... Registry Check", where, name, (unsigned)GetLastError());
        return SPOOLER_NO_ANSWER;
    }
    const PRINTER_INFO_2A* p = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
    // A bit test, since other attributes may be set as well: 0x440 & 0x400 is non-zero, so that
    // printer counts as offline.
    if (p->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) {
        LOG_INFO("[%s] Printer [%s] Include Offline(0x400) [0x%08x]... Skip", where, name, (unsigned)p->Attributes);
        return SPOOLER_OFFLINE;
    }
    // Status is a separate field from the attribute above; either one alone is enough to refuse
    // the printer.
    if (p->Status & PRINTER_STATUS_OFFLINE) {
        LOG_INFO("[%s] Printer [%s] Status Offline [0x%08x]... Skip", where, name, (unsigned)p->Status);
        return SPOOLER_OFFLINE;
    }
    return SPOOLER_USABLE;
}

// The printer's registry entry, for a spooler that cannot be asked.
BOOL RegistrySaysUsable(const char* name, const char* where)
{
    char key[MAX_PATH];
    int n = snprintf(key, sizeof key, kPrinterKeyFormat, name);
    // snprintf returns the length the whole text needs, so a value of 260 or more means the key
    // was cut. The fixed part takes 60 characters, which leaves 199 bytes for the name; a cut key
    // could name a different entry, so it is refused.
    if (n < 0 || n >= (int)sizeof key) {
        LOG_ERROR("[%s] Printer Key Too Long [%d] [%s]", where, n, name);
        return FALSE;
    }
    HKEY opened = nullptr;
    LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened);
    if (r != ERROR_SUCCESS) {
        LOG_ERROR("[%s] RegOpenKeyEx Printer Key [%s] Open Fail [%d]", where, key, (int)r);
        return FALSE;
    }
    CRegKey printerKey(opened);
    DWORD attributes = 0, type = 0, size = sizeof attributes;
    r = RegQueryValueExA(printerKey.Get(), "Attributes", nullptr, &type, reinterpret_cast<BYTE*>(&attributes), &size);
    // A value of another type or length is turned into an error here, so that it shares the
    // failure path below and its bytes are never read as flags.
    if (r == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof attributes)) r = ERROR_INVALID_DATA;
    if (r != ERROR_SUCCESS) {
        LOG_ERROR("[%s] RegQueryValueEx [%s] Printer Attributes Value Fail [%d]", where, name, (int)r);
        return FALSE;
    }
    if (attributes & kWorkOfflineAttribute) {
        LOG_INFO("[%s] Printer [%s] Include Offline(0x400) [0x%08x]... Skip", where, name, (unsigned)attributes);
        return FALSE;
    }
    return TRUE;
}
}

BOOL CUSBPort::CanUseUSBPrinter(const char* printerName)
{
    const char* where = "CUSBPort::CanUseUSBPrinter";
    const char* name = printerName ? printerName : "";
    LOG_INFO("[%s] USB 프린터 [%s] 오프라인 체크", where, name);
    if (!*name) return RegistrySaysUsable(name, where);
    const int spooler = AskSpooler(name, where);
    // Any real answer ends the check, offline included; the registry is no second opinion.
    if (spooler != SPOOLER_NO_ANSWER) return spooler == SPOOLER_USABLE ? TRUE : FALSE;
    return RegistrySaysUsable(name, where);
}

int CUSBPort::OpenPort()
{
    const char* where = "CUSBPort::OpenPort";
    // Reopening first ends and closes whatever an earlier job left, so one handle is held at a
    // time.
    ClosePort();
    StartJob();
    // Checked before opening because the spooler accepts documents for an offline printer and
    // merely queues them; without this the job would seem to succeed and print much later.
    if (!CanUseUSBPrinter(m_name)) {
        LOG_ERROR("[%s] CanUseUSBPrinter [%s] Fail...", where, (LPCSTR)m_name);
        return PRINT_RESULT_PORT_FAIL;
    }
    HANDLE printer = nullptr;
    if (OpenPrinter2WFn openPrinter2W = OpenPrinter2WEntry()) {
        std::wstring wide = AnsiToWide(m_name);
        PRINTER_OPTIONS options = {};
        // The spooler reads the structure by its stated size, so this must be set before the call.
        options.cbSize = sizeof options;
        options.dwFlags = kNoCacheOption;
        if (!openPrinter2W(&wide[0], &printer, nullptr, &options)) {
            LOG_ERROR("[%s] OpenPrinter2W [%s] Fail... Win Error [0x%08x]", where, (LPCSTR)m_name,
                      (unsigned)GetLastError());
            return PRINT_RESULT_PORT_FAIL;
        }
    } else if (!OpenPrinterA(const_cast<LPSTR>((LPCSTR)m_name), &printer, nullptr)) {
        LOG_ERROR("[%s] OpenPrinterA [%s] Fail... Win Error [0x%08x]", where, (LPCSTR)m_name,
                  (unsigned)GetLastError());
        return PRINT_RESULT_PORT_FAIL;
    }
    // The member takes the handle only after a successful open; on each failure above the port
    // stays closed.
    m_printer.Reset(printer);
    return PRINT_RESULT_SUCCESS;
}

// Needs a successful OpenPort. Each flag is raised right after its own call succeeds, so if the
// page fails after the document began, ClosePort ends the document but no page.
int CUSBPort::InitializePort()
{
    const char* where = "CUSBPort::InitializePort";
    if (!m_printer.IsValid()) {
        LOG_ERROR("[%s] Printer INVALID_HANDLE!!!", where);
        return PRINT_RESULT_PORT_FAIL;
    }
    // No data type: the spooler's default for the printer (raw for a receipt printer queue).
    DOC_INFO_1A doc = {};
    doc.pDocName = const_cast<LPSTR>(kDocumentName);
    // Returns the print job's id, so zero is the failure value.
    if (StartDocPrinterA(m_printer.Get(), 1, reinterpret_cast<BYTE*>(&doc)) == 0) {
        LOG_ERROR("[%s] StartDocPrinter [%s] Fail... Win Error [0x%08x]", where, (LPCSTR)m_name,
                  (unsigned)GetLastError());
        return PRINT_RESULT_PORT_FAIL;
    }
    m_docStarted = true;
    if (!StartPagePrinter(m_printer.Get())) {
        LOG_ERROR("[%s] StartPagePrinter [%s] Fail... Win Error [0x%08x]", where, (LPCSTR)m_name,
                  (unsigned)GetLastError());
        return PRINT_RESULT_PORT_FAIL;
    }
    m_pageStarted = true;
    return PRINT_RESULT_SUCCESS;
}

int CUSBPort::SendData(const char* data, int size, int flush)
{
    const char* where = "CUSBPort::SendData";
    int r = SendWithContract(data, size, flush, where, "Printer INVALID_HANDLE!!!");
    // The order of the tests matters: EndDocument runs only after a successful send that is both a
    // flush and the last job's. After a failed send the document stays open until ClosePort.
    if (r == PRINT_RESULT_SUCCESS && flush && m_lastJob == 1 && !EndDocument(where)) r = FailJob(PRINT_RESULT_WRITE_FAIL);
    return r;
}

int CUSBPort::SendCurrentMemoryPrintData()
{
    const char* where = "CUSBPort::SendCurrentMemoryPrintData";
    LOG_INFO("[%s] PrintData\r\n%s", where, (LPCSTR)BufferToString(m_buffer, m_used));
    DWORD written = 0;
    if (!WritePrinter(m_printer.Get(), m_buffer, (DWORD)m_used, &written)) {
        LOG_ERROR("[%s] WritePrinter Fail !!! Win Error [0x%08x], Send Size [%d]", where, (unsigned)GetLastError(),
                  m_used);
        return PRINT_RESULT_WRITE_FAIL;
    }
    // WritePrinter can succeed and still take fewer bytes: with 512 in the buffer and 300 written,
    // the job fails here. The remainder is not sent again.
    if ((int)written != m_used) {
        LOG_ERROR("[%s] WritePrinter Send Size Not Same [%d : %d]", where, m_used, (int)written);
        return PRINT_RESULT_WRITE_FAIL;
    }
    return PRINT_RESULT_SUCCESS;
}

// Ends what was started; the spooler prints the document once it has ended. false when it refused.
bool CUSBPort::EndDocument(const char* where)
{
    bool ok = true;
    // The page ends before the document that contains it, and a failed page end does not stop the
    // document from being ended.
    if (m_pageStarted && !EndPagePrinter(m_printer.Get())) {
        LOG_WARN("[%s] EndPagePrinter Fail... Win Error [0x%08x]", where, (unsigned)GetLastError());
        ok = false;
    }
    if (m_docStarted && !EndDocPrinter(m_printer.Get())) {
        LOG_WARN("[%s] EndDocPrinter Fail... Win Error [0x%08x]", where, (unsigned)GetLastError());
        ok = false;
    }
    // Cleared even after a failure, so a second call, such as ClosePort after the last flush,
    // makes no spooler call and returns true.
    m_pageStarted = m_docStarted = false;
    return ok;
}

void CUSBPort::ClosePort()
{
    const char* where = "CUSBPort::ClosePort";
    if (!m_printer.IsValid()) return;
    // Has to come before the handle is released, since both end calls need it. The result is
    // dropped: the job's outcome was already reported by SendData.
    EndDocument(where);
    const bool closed = m_printer.Reset();
    LOG_DEBUG("[%s] Close [%d]", where, (int)closed);
}
