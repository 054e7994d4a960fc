// CPrinterSetting: load and save of "Config.ini", the printer records, the option values and the wait numbers.
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "TextFormat.h"
#include <algorithm>
#include <cstring>

namespace {
const char kPrinter[] = "PRINTER";
const char kOrder[] = "ORDER";

CPrinterSetting::ClockFunction volatile g_clock = nullptr;

CString Today()
{
    SYSTEMTIME st;
    CPrinterSetting::ClockFunction clock = g_clock;
    if (clock) clock(&st);
    else GetLocalTime(&st);
    CString s;
    s.Format("%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
    return s;
}

CString Key(const char* format, int n)
{
    CString k;
    k.Format(format, n);
    return k;
}

// Copies a text into a fixed field, cut to the field and never inside a double-byte character.
void CopyField(char* field, size_t size, const char* text)
{
    const int n = CutToCharBoundary(text, (int)size - 1);
    memcpy(field, text, (size_t)n);
    field[n] = '\0';
}

// The argument checks of the record accessors; name: the accessor, for the log.
bool CheckRecordArgs(const void* record, int index, const char* name)
{
    if (!record) {
        LOG_ERROR("[%s] Input Param NULL", name);
        return false;
    }
    if (index < 0 || index >= MAX_PRINTER_COUNT) {
        LOG_ERROR("[%s] Print Count Error... [%d]", name, index);
        return false;
    }
    return true;
}
}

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
    if (!CheckPath(name)) return false;
    DWORD a = GetFileAttributesA(m_strConfigPath);
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return true;
    LOG_ERROR("[%s] ConfigFilePath Not Exist", name);
    return false;
}

int CPrinterSetting::ReadInt(const char* section, const char* key, int def) const
{
    return (int)GetPrivateProfileIntA(section, key, def, m_strConfigPath);
}

CString CPrinterSetting::ReadText(const char* section, const char* key, const char* def) const
{
    char buf[260] = {};
    GetPrivateProfileStringA(section, key, def, buf, sizeof buf, m_strConfigPath);
    return CString(buf);
}

void CPrinterSetting::WriteInt(const char* section, const char* key, int value) const
{
    CString v;
    v.Format("%d", value);
    WritePrivateProfileStringA(section, key, v, m_strConfigPath);
}

void CPrinterSetting::WriteText(const char* section, const char* key, const char* value) const
{
    WritePrivateProfileStringA(section, key, value, m_strConfigPath);
}

void CPrinterSetting::WriteField(const char* section, const char* key, const char* field, size_t size) const
{
    WriteText(section, key, FieldText(field, size));
}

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
    const char* const name = "CPrinterSetting::ReadFilePrintInfo";
    if (!CheckPath(name)) return 0;

    Set(m_lockLineType, m_nLineLengthType,
        ReadInt(kPrinter, "LINE", 42) == 48 ? LINE_LENGTH_TYPE_48 : LINE_LENGTH_TYPE_42);

    for (int n = 1; n <= MAX_PRINTER_COUNT; ++n) {
        PRINT_INFO info;
        memset(&info, 0, sizeof info);
        CString defName = Key("프린터%d", n);
        CString text = ReadText(kPrinter, Key("Printer%dName", n), defName);
        if (text.IsEmpty()) text = defName;
        CopyField(info.Name, sizeof info.Name, text);
        info.OrderSheetUse = ReadInt(kPrinter, Key("Printer%dUse", n), 0);
        info.PaymentUse = ReadInt(kPrinter, Key("Printer%dRcp", n), 0);
        ReadInt(kPrinter, Key("Printer%dSerialUse", n), 0);  // read, never used: the port kind follows the other two
        int lanUse = ReadInt(kPrinter, Key("Printer%dLanPrintUse", n), 0);
        int usbUse = ReadInt(kPrinter, Key("Printer%dUsbUse", n), 0);
        info.PortType = lanUse == 1 ? E_PRINTER_TYPE_SOCKET : usbUse == 1 ? E_PRINTER_TYPE_USB : E_PRINTER_TYPE_SERIAL;
        info.SerialPortNo = ReadInt(kPrinter, Key("Printer%dPort", n), 0);
        text = ReadText(kPrinter, Key("Printer%dPortname", n), "");
        if (text.IsEmpty()) text = Key("COM%d", info.SerialPortNo);
        CopyField(info.SerialPort, sizeof info.SerialPort, text);
        info.SerialBaudRate = ReadInt(kPrinter, Key("Printer%dBaudRate", n), 9600);
        CopyField(info.LanIP, sizeof info.LanIP, ReadText(kPrinter, Key("Printer%dLanPrintIP", n), ""));
        info.LanPort = ReadInt(kPrinter, Key("Printer%dLanPrintPort", n), 0);
        CopyField(info.USBPrintName, sizeof info.USBPrintName, ReadText(kPrinter, Key("Printer%dUsbName", n), ""));
        info.LineFeed = ReadInt(kPrinter, Key("Printer%dLineFeed", n), 4);
        if (!SetPrintInfoForIndex(n - 1, &info)) LOG_ERROR("[%s] SetPrintInfoForIndex [%d] Fail!!!", name, n - 1);
    }

    SetPrintCnt(ReadInt(kPrinter, "PrintCnt", 1));
    SetDeliveryPrintCnt(ReadInt(kPrinter, "DeliveryPrintCnt", 1));
    SetPickupPaymentPrintCnt(ReadInt(kPrinter, "PickupPaymentPrintCnt", 0));
    SetDeliveryPaymentPrintCnt(ReadInt(kPrinter, "DeliveryPaymentPrintCnt", 1));
    SetPrintOrigin(ReadInt(kPrinter, "PrintOrigin", 1));
    SetPrintOptiongroup(ReadInt(kPrinter, "PrintOptiongroup", 1));
    SetReqCustomerSize(ReadInt(kPrinter, "ReqCustomerSize", ReadInt(kPrinter, "ReqCustomerSizeNormal", 0)));
    SetReqDelivererSize(ReadInt(kPrinter, "ReqDelivererSize", ReadInt(kPrinter, "ReqDelivererSizeNormal", 0)));
    SetMenunameSize(ReadInt(kPrinter, "MenunameSize", 1));
    SetOriginSize(ReadInt(kPrinter, "OriginSize", 2));

    ReadFileOrderLastDate();
    ReadFileOrderStartWaitNo();
    ReadFileOrderCurrentWaitNo(keepDate);
    return 1;
}

int CPrinterSetting::WriteFilePrintInfo()
{
    const char* const name = "CPrinterSetting::WriteFilePrintInfo";
    if (!CheckPath(name)) return 0;

    for (int n = 1; n <= MAX_PRINTER_COUNT; ++n) {
        PRINT_INFO info;
        if (!GetPrintInfoForIndex(n - 1, &info)) {
            LOG_ERROR("[%s] GetPrintInfoForIndex [%d] Fail!!!", name, n - 1);
            continue;
        }
        WriteField(kPrinter, Key("Printer%dName", n), info.Name, sizeof info.Name);
        WriteInt(kPrinter, Key("Printer%dUse", n), info.OrderSheetUse);
        WriteInt(kPrinter, Key("Printer%dRcp", n), info.PaymentUse);
        WriteInt(kPrinter, Key("Printer%dSerialUse", n), info.PortType == E_PRINTER_TYPE_SERIAL ? 1 : 0);
        WriteInt(kPrinter, Key("Printer%dLanPrintUse", n), info.PortType == E_PRINTER_TYPE_SOCKET ? 1 : 0);
        WriteInt(kPrinter, Key("Printer%dUsbUse", n),
                 info.PortType != E_PRINTER_TYPE_SERIAL && info.PortType != E_PRINTER_TYPE_SOCKET ? 1 : 0);
        WriteInt(kPrinter, Key("Printer%dPort", n), info.SerialPortNo);
        WriteField(kPrinter, Key("Printer%dPortname", n), info.SerialPort, sizeof info.SerialPort);
        WriteInt(kPrinter, Key("Printer%dBaudRate", n), info.SerialBaudRate);
        WriteField(kPrinter, Key("Printer%dLanPrintIP", n), info.LanIP, sizeof info.LanIP);
        WriteInt(kPrinter, Key("Printer%dLanPrintPort", n), info.LanPort);
        WriteField(kPrinter, Key("Printer%dUsbName", n), info.USBPrintName, sizeof info.USBPrintName);
        WriteInt(kPrinter, Key("Printer%dLineFeed", n), info.LineFeed);
    }

    WriteInt(kPrinter, "PrintCnt", GetPrintCnt());
    WriteInt(kPrinter, "DeliveryPrintCnt", GetDeliveryPrintCnt());
    WriteInt(kPrinter, "PickupPaymentPrintCnt", GetPickupPaymentPrintCnt());
    WriteText(kPrinter, "PaymentPrintCnt", nullptr);  // an old key: written without a value, so deleted
    WriteInt(kPrinter, "DeliveryPaymentPrintCnt", GetDeliveryPaymentPrintCnt());
    WriteInt(kPrinter, "PrintOrigin", GetPrintOrigin());
    WriteInt(kPrinter, "PrintOptiongroup", GetPrintOptiongroup());
    WriteInt(kPrinter, "ReqCustomerSize", GetReqCustomerSize());
    WriteInt(kPrinter, "ReqDelivererSize", GetReqDelivererSize());
    WriteInt(kPrinter, "MenunameSize", GetMenunameSize());
    WriteInt(kPrinter, "OriginSize", GetOriginSize());

    WriteFileOrderLastDate();
    WriteFileOrderStartWaitNo();
    WriteFileOrderCurrentWaitNo();
    return 1;
}

int CPrinterSetting::ReadFileOrderStartWaitNo()
{
    if (!CheckPathAndFile("CPrinterSetting::ReadFileOrderStartWaitNo")) return 0;
    int startNo = ReadInt(kOrder, "StartNo", 1);
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    m_nStartNo = startNo;
    return 1;
}

int CPrinterSetting::WriteFileOrderStartWaitNo()
{
    if (!CheckPath("CPrinterSetting::WriteFileOrderStartWaitNo")) return 0;
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    WriteInt(kOrder, "StartNo", m_nStartNo);
    return 1;
}

int CPrinterSetting::ReadFileOrderCurrentWaitNo(int keepDate)
{
    if (!CheckPathAndFile("CPrinterSetting::ReadFileOrderCurrentWaitNo")) return 0;
    UpdateCurrentWaitNo(ReadInt(kOrder, "LastNo", 0), keepDate);
    return 1;
}

int CPrinterSetting::WriteFileOrderCurrentWaitNo()
{
    if (!CheckPath("CPrinterSetting::WriteFileOrderCurrentWaitNo")) return 0;
    // Under the lock, so the file never ends up with an older number than the store holds.
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    WriteInt(kOrder, "LastNo", m_nCurrentWaitNo);
    return 1;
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
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    WriteText(kOrder, "LastDate", m_strLastDate);
    return 1;
}

CString CPrinterSetting::GetOrderLastDate()
{
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    return m_strLastDate;
}

int CPrinterSetting::GetCurrentWaitNo() { return Get(m_lockWaitNo, m_nCurrentWaitNo); }
int CPrinterSetting::GetStartNo() { return Get(m_lockWaitNo, m_nStartNo); }

int CPrinterSetting::UpdateCurrentWaitNo(int waitNo, int keepDate)
{
    CString today = Today();
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    if (today.CompareNoCase(m_strLastDate) != 0) {
        m_nCurrentWaitNo = m_nStartNo;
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

int CPrinterSetting::ReserveWaitNo(int first, int count)
{
    CString today = Today();
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    if (today.CompareNoCase(m_strLastDate) != 0 || m_nCurrentWaitNo != first || count < 0) return 0;
    m_nCurrentWaitNo = first + count;
    WriteFileOrderCurrentWaitNo();
    return 1;
}

int CPrinterSetting::ReleaseWaitNo(int first, int count)
{
    CString today = Today();
    CZRTCriticalAutoRelease hold(&m_lockWaitNo);
    if (today.CompareNoCase(m_strLastDate) != 0 || m_nCurrentWaitNo != first + count) return 0;
    m_nCurrentWaitNo = first;
    WriteFileOrderCurrentWaitNo();
    return 1;
}

int CPrinterSetting::GetPrintInfoForIndex(int index, PRINT_INFO* out)
{
    if (!CheckRecordArgs(out, index, "CPrinterSetting::GetPrintInfoForIndex")) return 0;
    CZRTCriticalAutoRelease hold(&m_lockPrintInfo);
    *out = m_PrintInfo[index];
    return 1;
}

int CPrinterSetting::SetPrintInfoForIndex(int index, const PRINT_INFO* in)
{
    if (!CheckRecordArgs(in, index, "CPrinterSetting::SetPrintInfoForIndex")) return 0;
    CZRTCriticalAutoRelease hold(&m_lockPrintInfo);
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

int CPrinterSetting::GetLineLengthType() { return Get(m_lockLineType, m_nLineLengthType); }

CString CPrinterSetting::GetPrintUseText(int use) { return use == 1 ? "출력" : "출력안함"; }

CString CPrinterSetting::GetPrintSizeText(int size)
{
    if (size == PRINT_SIZE_NORMAL) return "기본";
    if (size == PRINT_SIZE_SMALL) return "작게";
    return "크게";
}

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
int CPrinterSetting::GetPrintCnt() { return Get(m_lockPrintCnt, m_nPrintCnt); }
void CPrinterSetting::SetPrintCnt(int v) { Set(m_lockPrintCnt, m_nPrintCnt, v); }
int CPrinterSetting::GetDeliveryPrintCnt() { return Get(m_lockDeliveryPrintCnt, m_nDeliveryPrintCnt); }
void CPrinterSetting::SetDeliveryPrintCnt(int v) { Set(m_lockDeliveryPrintCnt, m_nDeliveryPrintCnt, v); }
int CPrinterSetting::GetPickupPaymentPrintCnt() { return Get(m_lockPickupPaymentPrintCnt, m_nPickupPaymentPrintCnt); }
void CPrinterSetting::SetPickupPaymentPrintCnt(int v) { Set(m_lockPickupPaymentPrintCnt, m_nPickupPaymentPrintCnt, v); }
int CPrinterSetting::GetDeliveryPaymentPrintCnt() { return Get(m_lockDeliveryPaymentPrintCnt, m_nDeliveryPaymentPrintCnt); }
void CPrinterSetting::SetDeliveryPaymentPrintCnt(int v) { Set(m_lockDeliveryPaymentPrintCnt, m_nDeliveryPaymentPrintCnt, v); }
