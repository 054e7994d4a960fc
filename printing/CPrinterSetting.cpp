// CPrinterSetting: load and save of "Config.ini", the printer records, the option values and the wait numbers.
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "ErrorText.h"
#include "TextFormat.h"
#include "ProfileWrite.h"
#include <algorithm>
#include <cstring>

namespace {
// Holds the printer records, print options and wait numbers in memory and mirrors them in the
// PRINTER and ORDER sections of one ini file. The path has to be set before anything is loaded or
// saved. Option setters change memory alone, and WriteFilePrintInfo saves them together. The
// current number, the start number and their date share one lock, and a change of the current
// number is written to the file at once. That number is valid only together with its date: another
// day sends it back to the start number.
const char kPrinter[] = "PRINTER";
const char kOrder[] = "ORDER";

// Null means the system's local time. The pointer is shared by the process, so one SetClock call
// changes the day for every CPrinterSetting.
CPrinterSetting::ClockFunction volatile g_clock = nullptr;

CString Today()
{
    SYSTEMTIME st;
    // Read once into a local, so a SetClock(nullptr) from another thread cannot slip in between
    // the test and the call.
    CPrinterSetting::ClockFunction clock = g_clock;
    if (clock) clock(&st);
    else GetLocalTime(&st);
    CString s;
    // Zero-padded to eight digits, so two readings on the same day give equal texts.
    s.Format("%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
    return s;
}

CString Key(const char* format, int n)
{
    // The format must hold exactly one %d: "Printer%dUse" with 2 gives "Printer2Use".
    CString k;
    k.Format(format, n);
    return k;
}

// Copies a text into a fixed field, cut to the field and never inside a double-byte character.
void CopyField(char* field, size_t size, const char* text)
{
    // One byte is kept for the terminator. A field of 20 bytes takes up to 19, or 18 when the 19th
    // would be the first half of a double-byte character.
    const int n = CutToCharBoundary(text, (int)size - 1);
    memcpy(field, text, (size_t)n);
    field[n] = '\0';
}

// Writes one key, logging a refusal with the system's error; name: the operation, for the log.
bool WriteKey(const CString& path, const char* section, const char* key, const char* value, const char* name)
{
    if (WriteProfileWhole(section, key, value, path)) return true;
    // Fetched before anything else is called, since later calls may overwrite the thread's last
    // error.
    const DWORD error = GetLastError();
    LOG_ERROR("[%s] WritePrivateProfileString [%s] %s Fail... [%lu] %s", name, section, key, error,
              (LPCSTR)GetErrorText(error));
    return false;
}

// Writes the keys of one section in order and stops at the first one the file refuses: the rest
// would be refused alike, and the caller takes back what the file holds.
class CSectionWriter {
public:
    // The path is held by reference and the two names by pointer, so all three must outlive the
    // writer.
    CSectionWriter(const CString& path, const char* section, const char* name)
        : m_path(path), m_section(section), m_name(name)
    {
    }
    void Text(const char* key, const char* value)  // null deletes the key
    {
        // After one refusal the remaining calls do nothing, so a single look at Ok() at the end
        // covers the whole sequence.
        if (m_ok) m_ok = WriteKey(m_path, m_section, key, value, m_name);
    }
    void Int(const char* key, int value)
    {
        CString v;
        v.Format("%d", value);
        // Goes through Text, so numbers obey the same stop after a refusal.
        Text(key, v);
    }
    // A record text up to its field's end: a field the settings window filled to the brim has no
    // terminator. Never ends inside a double-byte character.
    void Field(const char* key, const char* field, size_t size) { Text(key, FieldText(field, size)); }
    bool Ok() const { return m_ok; }

private:
    const CString& m_path;
    const char* m_section;
    const char* m_name;
    bool m_ok = true;
};

// The argument checks of the record accessors; name: the accessor, for the log.
bool CheckRecordArgs(const void* record, int index, const char* name)
{
    if (!record) {
        LOG_ERROR("[%s] Input Param NULL", name);
        return false;
    }
    // Indexes start at 0 while the keys in the file start at 1: Printer1 is index 0.
    if (index < 0 || index >= MAX_PRINTER_COUNT) {
        LOG_ERROR("[%s] Print Count Error... [%d]", name, index);
        return false;
    }
    return true;
}
}

// These values hold until the file is read. They are not the same as the defaults for missing
// keys: m_nPickupPaymentPrintCnt starts at 1 here, but a file without its key sets it to 0.
CPrinterSetting::CPrinterSetting()
    : m_nPrintOrigin(1), m_nPrintOptiongroup(1), m_nReqCustomerSize(PRINT_SIZE_LARGE),
      m_nReqDelivererSize(PRINT_SIZE_LARGE), m_nMenunameSize(PRINT_SIZE_NORMAL), m_nOriginSize(PRINT_SIZE_SMALL),
      m_nLineLengthType(LINE_LENGTH_TYPE_42), m_nPrintCnt(1), m_nDeliveryPrintCnt(1), m_nPickupPaymentPrintCnt(1),
      m_nDeliveryPaymentPrintCnt(1), m_nStartNo(1), m_nCurrentWaitNo(1)
{
    memset(m_PrintInfo, 0, sizeof m_PrintInfo);
}

CPrinterSetting::~CPrinterSetting() = default;

void CPrinterSetting::SetClock(ClockFunction clock) { g_clock = clock; }

int CPrinterSetting::SetConfigFilePath(const char* path)
{
    if (!path) {
        LOG_ERROR("[%s] InputParam NULL", "CPrinterSetting::SetConfigFilePath");
        return 0;
    }
    // An empty path is accepted here and refused later by CheckPath, when a load or save is tried.
    m_strConfigPath = path;
    return 1;
}

bool CPrinterSetting::CheckPath(const char* name) const
{
    if (!m_strConfigPath.IsEmpty()) return true;
    LOG_ERROR("[%s] ConfigFilePath Not Setting", name);
    return false;
}

bool CPrinterSetting::CheckPathAndFile(const char* name) const
{
    // Used by the loads of the ORDER section: without a file the system would hand back the
    // defaults as if they had been read. Saves ask only for the path.
    if (!CheckPath(name)) return false;
    DWORD a = GetFileAttributesA(m_strConfigPath);
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return true;
    LOG_ERROR("[%s] ConfigFilePath Not Exist", name);
    return false;
}

int CPrinterSetting::ReadInt(const char* section, const char* key, int def) const
{
    // The default applies only to a missing key; a key whose text is not a number reads as 0.
    return (int)GetPrivateProfileIntA(section, key, def, m_strConfigPath);
}

CString CPrinterSetting::ReadText(const char* section, const char* key, const char* def) const
{
    // Values longer than 259 bytes are cut to fit.
    char buf[260] = {};
    GetPrivateProfileStringA(section, key, def, buf, sizeof buf, m_strConfigPath);
    return CString(buf);
}

bool CPrinterSetting::WriteOrderValue(const char* key, const char* value, const char* name) const
{
    return WriteKey(m_strConfigPath, kOrder, key, value, name);
}

// The value is passed by reference so that it is read after the lock is taken; passed by value, it
// would be read before.
int CPrinterSetting::Get(CZRTCriticalSection& lock, const int& value)
{
    CZRTCriticalAutoRelease hold(&lock);
    return value;
}

void CPrinterSetting::Set(CZRTCriticalSection& lock, int& member, int value)
{
    CZRTCriticalAutoRelease hold(&lock);
    member = value;
}

int CPrinterSetting::ReadFilePrintInfo(int keepDate)
{
    // Only a missing path makes this return 0. A missing file still yields printer defaults, and
    // the results of the three ORDER reads are not passed on.
    if (!CheckPath("CPrinterSetting::ReadFilePrintInfo")) return 0;
    ReadPrinterSection();
    // The date and the start number must be in memory before the current number is read, because
    // UpdateCurrentWaitNo judges LastNo by both.
    ReadFileOrderLastDate();
    ReadFileOrderStartWaitNo();
    ReadFileOrderCurrentWaitNo(keepDate);
    return 1;
}

void CPrinterSetting::ReadPrinterSection()
{
    // Only 48 selects the wide line; any other number in the file falls back to 42.
    Set(m_lockLineType, m_nLineLengthType,
        ReadInt(kPrinter, "LINE", 42) == 48 ? LINE_LENGTH_TYPE_48 : LINE_LENGTH_TYPE_42);

    PRINT_INFO records[MAX_PRINTER_COUNT];
    memset(records, 0, sizeof records);
    for (int n = 1; n <= MAX_PRINTER_COUNT; ++n) {
        PRINT_INFO& info = records[n - 1];
        CString defName = Key("프린터%d", n);
        CString text = ReadText(kPrinter, Key("Printer%dName", n), defName);
        // A key that is present but empty returns an empty text, not the default, so the default
        // is applied again.
        if (text.IsEmpty()) text = defName;
        CopyField(info.Name, sizeof info.Name, text);
        info.OrderSheetUse = ReadInt(kPrinter, Key("Printer%dUse", n), 0);
        info.PaymentUse = ReadInt(kPrinter, Key("Printer%dRcp", n), 0);
        ReadInt(kPrinter, Key("Printer%dSerialUse", n), 0);  // read, never used: the port kind follows the other two
        int lanUse = ReadInt(kPrinter, Key("Printer%dLanPrintUse", n), 0);
        int usbUse = ReadInt(kPrinter, Key("Printer%dUsbUse", n), 0);
        // LAN wins when both flags are 1, and serial is what remains when neither is.
        info.PortType = lanUse == 1 ? E_PRINTER_TYPE_SOCKET : usbUse == 1 ? E_PRINTER_TYPE_USB : E_PRINTER_TYPE_SERIAL;
        info.SerialPortNo = ReadInt(kPrinter, Key("Printer%dPort", n), 0);
        text = ReadText(kPrinter, Key("Printer%dPortname", n), "");
        // Relies on the port number read just before: Port=3 without a port name gives "COM3".
        if (text.IsEmpty()) text = Key("COM%d", info.SerialPortNo);
        CopyField(info.SerialPort, sizeof info.SerialPort, text);
        info.SerialBaudRate = ReadInt(kPrinter, Key("Printer%dBaudRate", n), 9600);
        // Kept as it is, for the line to try; the staff see it as not set and choose the printer's own.
        const bool used = info.OrderSheetUse == 1 || info.PaymentUse == 1;
        if (used && info.PortType == E_PRINTER_TYPE_SERIAL && !IsOfferedBaudRate(info.SerialBaudRate))
            LOG_WARN("[%s] Printer%dBaudRate [%d] Is Not A Speed The Settings Offer... Shown As Not Set",
                     "CPrinterSetting::ReadFilePrintInfo", n, (int)info.SerialBaudRate);
        CopyField(info.LanIP, sizeof info.LanIP, ReadText(kPrinter, Key("Printer%dLanPrintIP", n), ""));
        info.LanPort = ReadInt(kPrinter, Key("Printer%dLanPrintPort", n), 0);
        CopyField(info.USBPrintName, sizeof info.USBPrintName, ReadText(kPrinter, Key("Printer%dUsbName", n), ""));
        info.LineFeed = ReadInt(kPrinter, Key("Printer%dLineFeed", n), 4);
    }
    // Both at once: a print request never sees printer 1 from the file and printer 2 from before.
    SetPrintInfoForAll(records);

    SetPrintCnt(ReadInt(kPrinter, "PrintCnt", 1));
    SetDeliveryPrintCnt(ReadInt(kPrinter, "DeliveryPrintCnt", 1));
    SetPickupPaymentPrintCnt(ReadInt(kPrinter, "PickupPaymentPrintCnt", 0));
    SetDeliveryPaymentPrintCnt(ReadInt(kPrinter, "DeliveryPaymentPrintCnt", 1));
    SetPrintOrigin(ReadInt(kPrinter, "PrintOrigin", 1));
    SetPrintOptiongroup(ReadInt(kPrinter, "PrintOptiongroup", 1));
    // The inner read supplies the default, so ReqCustomerSize wins when present, then
    // ReqCustomerSizeNormal, then 0. The deliverer size below follows the same rule.
    SetReqCustomerSize(ReadInt(kPrinter, "ReqCustomerSize", ReadInt(kPrinter, "ReqCustomerSizeNormal", 0)));
    SetReqDelivererSize(ReadInt(kPrinter, "ReqDelivererSize", ReadInt(kPrinter, "ReqDelivererSizeNormal", 0)));
    SetMenunameSize(ReadInt(kPrinter, "MenunameSize", 1));
    SetOriginSize(ReadInt(kPrinter, "OriginSize", 2));
}

// Returns 1 only when the keys of both sections were written. On a refusal the printer section is
// loaded again, so unsaved changes in memory are dropped and memory follows the file; the wait
// numbers in memory are left alone.
int CPrinterSetting::WriteFilePrintInfo()
{
    const char* const name = "CPrinterSetting::WriteFilePrintInfo";
    if (!CheckPath(name)) return 0;

    PRINT_INFO records[MAX_PRINTER_COUNT];
    // Copies both records under their lock, so they stem from the same moment and the lock is not
    // held during the slow file writes.
    GetPrintInfoForAll(records);
    CSectionWriter w(m_strConfigPath, kPrinter, name);
    for (int n = 1; n <= MAX_PRINTER_COUNT; ++n) {
        const PRINT_INFO& info = records[n - 1];
        w.Field(Key("Printer%dName", n), info.Name, sizeof info.Name);
        w.Int(Key("Printer%dUse", n), info.OrderSheetUse);
        w.Int(Key("Printer%dRcp", n), info.PaymentUse);
        // The three use flags are derived from PortType, so exactly one of them is 1. A socket
        // record is written as 0, 1, 0 and read back as a socket; a type that is neither serial
        // nor socket is saved as USB.
        w.Int(Key("Printer%dSerialUse", n), info.PortType == E_PRINTER_TYPE_SERIAL ? 1 : 0);
        w.Int(Key("Printer%dLanPrintUse", n), info.PortType == E_PRINTER_TYPE_SOCKET ? 1 : 0);
        w.Int(Key("Printer%dUsbUse", n),
              info.PortType != E_PRINTER_TYPE_SERIAL && info.PortType != E_PRINTER_TYPE_SOCKET ? 1 : 0);
        w.Int(Key("Printer%dPort", n), info.SerialPortNo);
        w.Field(Key("Printer%dPortname", n), info.SerialPort, sizeof info.SerialPort);
        w.Int(Key("Printer%dBaudRate", n), info.SerialBaudRate);
        w.Field(Key("Printer%dLanPrintIP", n), info.LanIP, sizeof info.LanIP);
        w.Int(Key("Printer%dLanPrintPort", n), info.LanPort);
        w.Field(Key("Printer%dUsbName", n), info.USBPrintName, sizeof info.USBPrintName);
        w.Int(Key("Printer%dLineFeed", n), info.LineFeed);
    }

    w.Int("PrintCnt", GetPrintCnt());
    w.Int("DeliveryPrintCnt", GetDeliveryPrintCnt());
    w.Int("PickupPaymentPrintCnt", GetPickupPaymentPrintCnt());
    w.Text("PaymentPrintCnt", nullptr);  // an old key: written without a value, so deleted
    w.Int("DeliveryPaymentPrintCnt", GetDeliveryPaymentPrintCnt());
    w.Int("PrintOrigin", GetPrintOrigin());
    w.Int("PrintOptiongroup", GetPrintOptiongroup());
    w.Int("ReqCustomerSize", GetReqCustomerSize());
    w.Int("ReqDelivererSize", GetReqDelivererSize());
    w.Int("MenunameSize", GetMenunameSize());
    w.Int("OriginSize", GetOriginSize());

    // The chain stops at the first failure: once a printer key was refused, the ORDER keys are not
    // tried.
    const bool written = w.Ok() && WriteFileOrderLastDate() && WriteFileOrderStartWaitNo() &&
                         WriteFileOrderCurrentWaitNo();
    if (written) return 1;
    // A failed write may leave a cached copy of the file behind: drop it, so the re-read sees the disk.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, m_strConfigPath);
    ReadPrinterSection();
    LOG_ERROR("[%s] Config.ini not saved: the printer settings are read back from it", name);
    return 0;
}

int CPrinterSetting::ReadFileOrderStartWaitNo()
{
    if (!CheckPathAndFile("CPrinterSetting::ReadFileOrderStartWaitNo")) return 0;
    int startNo = ReadInt(kOrder, "StartNo", 1);
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    // The current number is not moved here; a new start number takes effect on it at the next
    // UpdateCurrentWaitNo.
    m_nStartNo = startNo;
    return 1;
}

int CPrinterSetting::WriteFileOrderStartWaitNo()
{
    if (!CheckPath("CPrinterSetting::WriteFileOrderStartWaitNo")) return 0;
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    CString v;
    v.Format("%d", m_nStartNo);
    return WriteOrderValue("StartNo", v, "CPrinterSetting::WriteFileOrderStartWaitNo") ? 1 : 0;
}

int CPrinterSetting::ReadFileOrderCurrentWaitNo(int keepDate)
{
    if (!CheckPathAndFile("CPrinterSetting::ReadFileOrderCurrentWaitNo")) return 0;
    // LastNo is a proposal, not simply stored. A missing key counts as 0, which cannot pull
    // today's number down, and the number settled on is written back to the file.
    UpdateCurrentWaitNo(ReadInt(kOrder, "LastNo", 0), keepDate);
    return 1;
}

int CPrinterSetting::WriteFileOrderCurrentWaitNo()
{
    if (!CheckPath("CPrinterSetting::WriteFileOrderCurrentWaitNo")) return 0;
    // Under the lock, so the file never ends up with an older number than the store holds.
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    CString v;
    v.Format("%d", m_nCurrentWaitNo);
    return WriteOrderValue("LastNo", v, "CPrinterSetting::WriteFileOrderCurrentWaitNo") ? 1 : 0;
}

int CPrinterSetting::ReadFileOrderLastDate()
{
    if (!CheckPathAndFile("CPrinterSetting::ReadFileOrderLastDate")) return 0;
    CString date = ReadText(kOrder, "LastDate", "");
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    // A key deleted from the file (the watchdog's forced day run, a logout) does not make the
    // store forget which day its numbers belong to: that would restart the numbering mid-day.
    if (!date.IsEmpty() || m_strLastDate.IsEmpty()) m_strLastDate = date;
    return 1;
}

int CPrinterSetting::WriteFileOrderLastDate()
{
    if (!CheckPath("CPrinterSetting::WriteFileOrderLastDate")) return 0;
    // UpdateCurrentWaitNo and RestoreFileOrderLastDate call this with the lock already held, so
    // the lock has to admit the same thread again.
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    return WriteOrderValue("LastDate", m_strLastDate, "CPrinterSetting::WriteFileOrderLastDate") ? 1 : 0;
}

CString CPrinterSetting::GetOrderLastDate()
{
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    return m_strLastDate;
}

int CPrinterSetting::GetCurrentWaitNo() { return Get(m_lockWaitNo, m_nCurrentWaitNo); }
int CPrinterSetting::GetStartNo() { return Get(m_lockWaitNo, m_nStartNo); }

// Settles the current number for today. With start 1 and current 7, a waitNo of 5 leaves 7 and a
// waitNo of 9 gives 9; on another day the result is 1 whatever waitNo says. The return value is 1
// even if the file could not be written.
int CPrinterSetting::UpdateCurrentWaitNo(int waitNo, int keepDate)
{
    CString today = Today();
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    // An empty stored date also counts as another day.
    if (today.CompareNoCase(m_strLastDate) != 0) {
        m_nCurrentWaitNo = m_nStartNo;
        // With keepDate set the old date stays, so the next call again sees another day and
        // returns to the start number once more.
        if (!keepDate) {
            m_strLastDate = today;
            WriteFileOrderLastDate();
        }
    } else {
        // Within a day the number never goes back: a number below the current one may already be
        // on a ticket (a stale value from another thread, a LastNo reset in the file).
        m_nCurrentWaitNo = std::max(std::max(m_nStartNo, waitNo), m_nCurrentWaitNo);
    }
    WriteFileOrderCurrentWaitNo();
    return 1;
}

// Claims the numbers from first to first + count - 1, provided first is still the current number.
// With current 12, a call for 12 and 3 claims 12 to 14 and leaves 15. If another thread moved the
// number or the day has changed, nothing is altered and 0 tells the caller to read the number
// again.
int CPrinterSetting::ReserveWaitNo(int first, int count)
{
    CString today = Today();
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    if (today.CompareNoCase(m_strLastDate) != 0 || m_nCurrentWaitNo != first || count < 0) return 0;
    m_nCurrentWaitNo = first + count;
    WriteFileOrderCurrentWaitNo();
    return 1;
}

// Undoes a reservation only while it is the latest one. After 12 to 14 were claimed, current 15
// goes back to 12; if someone has since moved it to 16, it stays, because going back would hand
// out their number twice.
int CPrinterSetting::ReleaseWaitNo(int first, int count)
{
    CString today = Today();
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    if (today.CompareNoCase(m_strLastDate) != 0 || m_nCurrentWaitNo != first + count) return 0;
    m_nCurrentWaitNo = first;
    WriteFileOrderCurrentWaitNo();
    return 1;
}

bool CPrinterSetting::IsNumberingOfToday()
{
    CString today = Today();
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    return today.CompareNoCase(m_strLastDate) == 0;
}

void CPrinterSetting::RestartNumbering()
{
    // Without a path or a file the numbering starts at 1.
    const int startNo = CheckPathAndFile("CPrinterSetting::RestartNumbering") ? ReadInt(kOrder, "StartNo", 1) : 1;
    {
        CZRTCriticalAutoRelease hold(&m_lockWaitNo);
        m_nStartNo = startNo;
        m_nCurrentWaitNo = startNo;
        // With no date stored, ReserveWaitNo refuses and the next UpdateCurrentWaitNo treats today
        // as a new day, until a date is set again.
        m_strLastDate.Empty();
    }
    // Only LastNo goes to the file here; its LastDate is not touched.
    WriteFileOrderCurrentWaitNo();
}

int CPrinterSetting::RestoreFileOrderLastDate()
{
    if (!CheckPathAndFile("CPrinterSetting::RestoreFileOrderLastDate")) return 0;
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    // Success also means there was nothing to do: memory has no date to give, or the file still
    // holds one, even a different one.
    if (m_strLastDate.IsEmpty() || !ReadText(kOrder, "LastDate", "").IsEmpty()) return 1;
    LOG_WARN("[%s] [ORDER] LastDate [%s] written back", "CPrinterSetting::RestoreFileOrderLastDate",
             (LPCSTR)m_strLastDate);
    return WriteFileOrderLastDate();
}

int CPrinterSetting::GetPrintInfoForIndex(int index, PRINT_INFO* out)
{
    if (!CheckRecordArgs(out, index, "CPrinterSetting::GetPrintInfoForIndex")) return 0;
    // The caller gets its own copy, so a job keeps the record it started with while the settings
    // change, and edits need SetPrintInfoForIndex to take effect.
    CZRTCriticalAutoRelease hold(&m_lockPrintInfo);
    *out = m_PrintInfo[index];
    return 1;
}

int CPrinterSetting::SetPrintInfoForIndex(int index, const PRINT_INFO* in)
{
    if (!CheckRecordArgs(in, index, "CPrinterSetting::SetPrintInfoForIndex")) return 0;
    CZRTCriticalAutoRelease hold(&m_lockPrintInfo);
    // Changes memory only; WriteFilePrintInfo brings the record to the file.
    m_PrintInfo[index] = *in;
    return 1;
}

int CPrinterSetting::GetPrintInfoForAll(PRINT_INFO out[MAX_PRINTER_COUNT])
{
    if (!out) {
        LOG_ERROR("[%s] Input Param NULL", "CPrinterSetting::GetPrintInfoForAll");
        return 0;
    }
    CZRTCriticalAutoRelease hold(&m_lockPrintInfo);
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) out[i] = m_PrintInfo[i];
    return 1;
}

int CPrinterSetting::SetPrintInfoForAll(const PRINT_INFO in[MAX_PRINTER_COUNT])
{
    if (!in) {
        LOG_ERROR("[%s] Input Param NULL", "CPrinterSetting::SetPrintInfoForAll");
        return 0;
    }
    CZRTCriticalAutoRelease hold(&m_lockPrintInfo);
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) m_PrintInfo[i] = in[i];
    return 1;
}

int CPrinterSetting::GetLineLengthType() { return Get(m_lockLineType, m_nLineLengthType); }

// Only 1 means printed; any other value shows the text for not printed.
CString CPrinterSetting::GetPrintUseText(int use) { return use == 1 ? "출력" : "출력안함"; }

CString CPrinterSetting::GetPrintSizeText(int size)
{
    if (size == PRINT_SIZE_NORMAL) return "기본";
    if (size == PRINT_SIZE_SMALL) return "작게";
    // Every value other than normal and small is shown as large, including one the file held by
    // mistake.
    return "크게";
}

// Each option has its own lock, so a single value is read whole, but reading several in a row can
// mix values from before and after a change.
int CPrinterSetting::GetPrintOrigin() { return Get(m_lockPrintOrigin, m_nPrintOrigin); }
void CPrinterSetting::SetPrintOrigin(int v) { Set(m_lockPrintOrigin, m_nPrintOrigin, v); }
int CPrinterSetting::GetPrintOptiongroup() { return Get(m_lockPrintOptiongroup, m_nPrintOptiongroup); }
void CPrinterSetting::SetPrintOptiongroup(int v) { Set(m_lockPrintOptiongroup, m_nPrintOptiongroup, v); }
int CPrinterSetting::GetReqCustomerSize() { return Get(m_lockReqCustomerSize, m_nReqCustomerSize); }
void CPrinterSetting::SetReqCustomerSize(int v) { Set(m_lockReqCustomerSize, m_nReqCustomerSize, v); }
int CPrinterSetting::GetReqDelivererSize() { return Get(m_lockReqDelivererSize, m_nReqDelivererSize); }
void CPrinterSetting::SetReqDelivererSize(int v) { Set(m_lockReqDelivererSize, m_nReqDelivererSize, v); }
int CPrinterSetting::GetMenunameSize() { return Get(m_lockMenunameSize, m_nMenunameSize); }
void CPrinterSetting::SetMenunameSize(int v) { Set(m_lockMenunameSize, m_nMenunameSize, v); }
int CPrinterSetting::GetOriginSize() { return Get(m_lockOriginSize, m_nOriginSize); }
void CPrinterSetting::SetOriginSize(int v) { Set(m_lockOriginSize, m_nOriginSize, v); }
// Copy counts are stored as given, without a range check: a 0 or a negative number from the file
// reaches the caller unchanged.
int CPrinterSetting::GetPrintCnt() { return Get(m_lockPrintCnt, m_nPrintCnt); }
void CPrinterSetting::SetPrintCnt(int v) { Set(m_lockPrintCnt, m_nPrintCnt, v); }
int CPrinterSetting::GetDeliveryPrintCnt() { return Get(m_lockDeliveryPrintCnt, m_nDeliveryPrintCnt); }
void CPrinterSetting::SetDeliveryPrintCnt(int v) { Set(m_lockDeliveryPrintCnt, m_nDeliveryPrintCnt, v); }
int CPrinterSetting::GetPickupPaymentPrintCnt() { return Get(m_lockPickupPaymentPrintCnt, m_nPickupPaymentPrintCnt); }
void CPrinterSetting::SetPickupPaymentPrintCnt(int v) { Set(m_lockPickupPaymentPrintCnt, m_nPickupPaymentPrintCnt, v); }
int CPrinterSetting::GetDeliveryPaymentPrintCnt() { return Get(m_lockDeliveryPaymentPrintCnt, m_nDeliveryPaymentPrintCnt); }
void CPrinterSetting::SetDeliveryPaymentPrintCnt(int v) { Set(m_lockDeliveryPaymentPrintCnt, m_nDeliveryPaymentPrintCnt, v); }
