// CToastCtrlProcess: the report worker's thread, its shop information and the webhook report.
#include "CToastCtrlProcess.h"
#include "CMD5Checksum.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "EndpointSettings.h"
#include "FileUtil.h"
#include "KestoProcess.h"
#include "RequestControl.h"
#include <cstring>

namespace {
// Milliseconds passed to SSL_Request in SendReport, so worker reports and those of SendReportNow
// wait under the same limit.
const int kReceiveTimeoutMs = 10000;

// A missing file, section or key yields def. A value longer than 259 bytes is cut there, since the
// API keeps the last byte of buf for the terminator.
CString ReadShopValue(const char* file, const char* key, const char* def)
{
    char buf[260] = {};
    GetPrivateProfileStringA("COMMON", key, def, buf, sizeof buf, ProgramFilePath(file));
    return CString(buf);
}

// The type line of one printer record, "" for a port type it does not know.
CString PortTypeLine(const PRINT_INFO& info)
{
    // Stays empty for an unknown type, so the summary simply has no type line for that printer.
    CString line;
    switch (info.PortType) {
    case E_PRINTER_TYPE_SERIAL:
        // Each port type has its own sign of "no printer connected": a port number of 0 or less
        // here, an empty first character of the address or printer name below.
        if (info.SerialPortNo > 0)
            line.Format("type : SERIAL (comport : %s / boaudrate : %d)\r\n", info.SerialPort, (int)info.SerialBaudRate);
        else
            line = "type : SERIAL (연결된 프린터 없음)\r\n";
        break;
    case E_PRINTER_TYPE_SOCKET:
        if (info.LanIP[0])
            line.Format("type : LAN (IP : %s / PORT : %d)\r\n", info.LanIP, (int)info.LanPort);
        else
            line = "type : LAN (연결된 프린터 없음)\r\n";
        break;
    case E_PRINTER_TYPE_USB:
        if (info.USBPrintName[0])
            line.Format("type : USB (%s)\r\n", info.USBPrintName);
        else
            line = "type : USB (연결된 프린터 없음)\r\n";
        break;
    default:
        break;
    }
    return line;
}

// Only exactly 1 counts as in use; any other value, nonzero ones included, reads as unused.
const char* UseWord(int use) { return use == 1 ? "사용" : "미사용"; }

// The webhook settings of "KestoEndpoints.ini"; the hook paths are secrets and are never logged.
struct CWebhookSettings {
    CString baseUrl;
    CString hookPath;
    CString botIconUrl;
    // Also the go-ahead for sending: SendReport makes its request only while this is empty.
    CString missing;  // names of the keys that are missing, for the log
};

// test changes only which hook key is read; the base address and the icon are shared by both
// modes. An absent icon address is not listed in missing, so it does not hold a report back.
CWebhookSettings ReadWebhookSettings(bool test)
{
    CWebhookSettings s;
    const char* hookKey = test ? "TestHookPath" : "HookPath";
    s.baseUrl = GetEndpointSetting("WEBHOOK", "BaseUrl");
    s.baseUrl.Trim();
    s.baseUrl.TrimRight("/");
    s.hookPath = GetEndpointSetting("WEBHOOK", hookKey);
    s.hookPath.Trim();
    s.botIconUrl = GetEndpointSetting("WEBHOOK", "BotIconUrl");
    // The hook path travels only inside TLS: an address that is not https is not used.
    if (s.baseUrl.IsEmpty() || s.baseUrl.Left(8).CompareNoCase("https://") != 0 || s.baseUrl.GetLength() <= 8)
        s.missing = "BaseUrl";
    // Checked even when the base address has already failed, so one log line can name both keys,
    // as in "BaseUrl, TestHookPath".
    if (s.hookPath.IsEmpty() || s.hookPath[0] != '/') {
        if (!s.missing.IsEmpty()) s.missing += ", ";
        s.missing += hookKey;
    }
    return s;
}
}

CToastCtrlProcess::CToastCtrlProcess() : m_pRequestControl(new RequestControl), m_pShopState(new CShopState)
{
    // Comes after the initialiser list has made the client and the shop state, so whoever reaches
    // the worker through the registration finds both in place.
    SetReportWorker(this);
}

CToastCtrlProcess::~CToastCtrlProcess()
{
    // Reports from now on are refused rather than queued on a worker that is going away.
    ClearReportWorker(this);
    // The deletes below depend on this: the worker's thread uses the client and the shop state
    // while it handles a report.
    if (!StopCtrlProcess()) {
        // The thread may be inside a request: its client and shop fields stay for the process end.
        LOG_WARN("[%s] Thread still running, HTTPS client and shop information left to the process end",
                 "CToastCtrlProcess::~CToastCtrlProcess");
        return;
    }
    try {
        delete m_pRequestControl;
    } catch (...) {
    }
    m_pRequestControl = nullptr;
    delete m_pShopState;
    m_pShopState = nullptr;
}

int CToastCtrlProcess::StartCtrlProcess()
{
    return StartThread("CToastCtrlProcess::StartCtrlProcess", &CToastCtrlProcess::ThreadToastCtrlProcess);
}

unsigned __stdcall CToastCtrlProcess::ThreadToastCtrlProcess(void* param)
{
    const char* const name = "CToastCtrlProcess::ThreadToastCtrlProcess";
    if (!param) {
        LOG_ERROR("[%s] Input Param(this) NULL", name);
        return 1;
    }
    static_cast<CToastCtrlProcess*>(param)->RunToastLoop(name, "Set Thread Exit Event... End Thread");
    return 0;
}

// The result is only logged; a report that fails is not queued again here. An empty text counts as
// a failure too.
void CToastCtrlProcess::HandleReport(int type, const CString& text)
{
    const char* const name = "CToastCtrlProcess::ThreadToastCtrlProcess";
    if (ToastRequest_Blocked(type, text) == 1)
        LOG_INFO("[%s] ToastRequest_Blocked Success", name);
    else
        LOG_ERROR("[%s] ToastRequest_Blocked FAIL", name);
}

// Reads the files afresh and touches no shared state, so it needs no lock. ENV_MODE falls back to
// "R", so the test hook is used only when the file asks for it.
CReportShop CToastCtrlProcess::ReadShopInfo()
{
    CReportShop shop;
    shop.shopname = ReadShopValue("WILTAN_SHOPINFO.ini", "shopname", "");
    shop.registernumber = ReadShopValue("WILTAN_SHOPINFO.ini", "registernumber", "");
    shop.posid = ReadShopValue("WILTAN_SHOPINFO.ini", "posid", "");
    shop.shopid = ReadShopValue("WILTAN_SHOPINFO.ini", "shopid", "");
    shop.ENV_MODE = ReadShopValue("WILTAN_ENV.INI", "ENV_MODE", "R");
    return shop;
}

void CToastCtrlProcess::LoadShopInfo()
{
    // The files are read before the lock is taken, so GetShopInfo waits at most for the copy and
    // never for the disk.
    CReportShop shop = ReadShopInfo();
    CZRTCriticalAutoRelease hold(&m_pShopState->lock);
    m_pShopState->shop = shop;
}

void CToastCtrlProcess::ReloadReportWorkerShopInfo()
{
    // The cast holds because the constructor of this class registers itself as the report worker;
    // registering another type there would break it.
    WithReportWorker([](CBaseCtrlProcess* worker) { static_cast<CToastCtrlProcess*>(worker)->LoadShopInfo(); });
}

CReportShop CToastCtrlProcess::GetShopInfo()
{
    CZRTCriticalAutoRelease hold(&m_pShopState->lock);
    // The returned copy is complete before hold releases the lock, so a caller never sees fields
    // from two loads mixed.
    return m_pShopState->shop;
}

CString CToastCtrlProcess::GetShopName() { return GetShopInfo().shopname; }

CString CToastCtrlProcess::GetEnvMode() { return GetShopInfo().ENV_MODE; }

// Levels outside 0 to 2, negative ones included, are blue, so the color is never empty.
CString CToastCtrlProcess::GetLevelColor(int level)
{
    switch (level) {
    case 0: return "red";
    case 1: return "orange";
    case 2: return "green";
    default: return "blue";
    }
}

CString CToastCtrlProcess::MakeSettingsSummary(const CString& registernumber, const CString& posid)
{
    CPrinterSetting& s = g_PrinterSetting;
    CString out;
    out.AppendFormat(" - %s / %s\r\n", (LPCSTR)registernumber, (LPCSTR)posid);
    out.AppendFormat(" - %s (%s)\r\n", "KestoOrder.exe", (LPCSTR)GetModuleFileVersion("KestoOrder.exe"));
    out.AppendFormat(" - 배달주문서 : %d장, 배달영수증 : %d장\r\n", s.GetDeliveryPrintCnt(), s.GetDeliveryPaymentPrintCnt());
    out.AppendFormat(" - 픽업주문서 : %d장, 픽업영수증 : %d장\r\n", s.GetPrintCnt(), s.GetPickupPaymentPrintCnt());
    out.AppendFormat(" - 고객요청사항 : %s, 기사님전달사항 : %s, 메뉴명 : %s\r\n",
                     (LPCSTR)CPrinterSetting::GetPrintSizeText(s.GetReqCustomerSize()),
                     (LPCSTR)CPrinterSetting::GetPrintSizeText(s.GetReqDelivererSize()),
                     (LPCSTR)CPrinterSetting::GetPrintSizeText(s.GetMenunameSize()));
    out.AppendFormat(" - 원산지정보 : %s(%s), 옵션그룹명 : %s \r\n", (LPCSTR)CPrinterSetting::GetPrintUseText(s.GetPrintOrigin()),
                     (LPCSTR)CPrinterSetting::GetPrintSizeText(s.GetOriginSize()),
                     (LPCSTR)CPrinterSetting::GetPrintUseText(s.GetPrintOptiongroup()));
    // A printer whose record cannot be read is logged and skipped; the report still goes out with
    // the others.
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        PRINT_INFO info;
        // Fields left unfilled then read as zero or empty, which PortTypeLine shows as no printer
        // connected. PRINT_INFO must stay plain data for this.
        memset(&info, 0, sizeof info);
        if (!s.GetPrintInfoForIndex(i, &info)) {
            LOG_ERROR("[%s] GetPrintInfoForIndex Error... Index [%d]", "CToastCtrlProcess::ToastRequest_Blocked", i);
            continue;
        }
        // The %s formats read up to a terminator, so a text that fills its whole array needs one
        // forced in. This must precede PortTypeLine, which prints three of these arrays.
        info.Name[sizeof info.Name - 1] = '\0';
        info.SerialPort[sizeof info.SerialPort - 1] = '\0';
        info.LanIP[sizeof info.LanIP - 1] = '\0';
        info.USBPrintName[sizeof info.USBPrintName - 1] = '\0';
        out.AppendFormat("[%s]\r\n", info.Name);
        out += PortTypeLine(info);
        out.AppendFormat("주문서프린트사용 : %s, 영수증프린트사용 : %s\r\n", UseWord(info.OrderSheetUse), UseWord(info.PaymentUse));
        out.AppendFormat("하단 줄바꿈 : %d칸\r\n", (int)info.LineFeed);
    }
    return out;
}

int CToastCtrlProcess::ToastRequest_Blocked(int level, CString text)
{
    const char* const name = "CToastCtrlProcess::ToastRequest_Blocked";
    LOG_INFO("[%s] nLevel : %d strMsg : %s ", name, level, (LPCSTR)text);
    if (text.IsEmpty()) return 0;
    // While no shop name is held, the files are read again for each report; once there is one, the
    // held values are used.
    if (GetShopName().IsEmpty()) LoadShopInfo();
    // One copy serves the whole report, so a reload meanwhile cannot pair one shop's name with
    // another's id.
    return SendReport(*m_pRequestControl, GetShopInfo(), level, text, name);
}

// Uses its own client and freshly read shop values rather than the worker's members, and sends on
// the calling thread, which waits for the outcome.
int CToastCtrlProcess::SendReportNow(int level, const CString& text)
{
    const char* const name = "CToastCtrlProcess::SendReportNow";
    LOG_INFO("[%s] nLevel : %d strMsg : %s ", name, level, (LPCSTR)text);
    if (text.IsEmpty()) return 0;
    RequestControl client;
    return SendReport(client, ReadShopInfo(), level, text, name);
}

int CToastCtrlProcess::SendReport(RequestControl& client, const CReportShop& shop, int level, const CString& text,
                                  const char* logName)
{
    // An exact match: "t" or an empty value selects the ordinary hook.
    const bool test = shop.ENV_MODE == "T";
    CWebhookSettings hook = ReadWebhookSettings(test);

    CjsonCtrl json;
    json.SetSendData("botName", shop.shopname, JSON_SET_STRING);
    json.SetSendData("botIconImage", hook.botIconUrl, JSON_SET_STRING);
    CString body = text;
    // Matches anywhere in the text, but with this exact case. Such a report also carries the
    // program's MD5, telling which build crashed, or the path looked at when the file is not
    // there.
    if (text.Find("App crash") >= 0) {
        CString exe = ProgramFilePath("KestoOrder.exe");
        if (FileExists(exe)) {
            CString digest;
            CMD5Checksum::GetFileMD5(exe, digest);
            body.AppendFormat("\r\nHash : %s", (LPCSTR)digest);
        } else {
            body.AppendFormat("\r\nPath : %s", (LPCSTR)exe);
        }
    }
    json.SetSendData("text", body, JSON_SET_STRING);
    CString title;
    // Shop name "A" with id "12" gives "A(12)"; with neither known the title is "()".
    title.Format("%s(%s)", (LPCSTR)shop.shopname, (LPCSTR)shop.shopid);
    json.SetSendSubData("title", title, JSON_SET_STRING);
    json.SetSendSubData("color", GetLevelColor(level), JSON_SET_STRING);
    json.SetSendSubData("text", MakeSettingsSummary(shop.registernumber, shop.posid), JSON_SET_STRING);
    // Must follow the title, color and text set as sub data, and precede GetSendData, or the
    // document would go out without them.
    json.AppendSendSubToSendData("attachments");
    CString document = json.GetSendData();

    // Nothing is sent unless both settings passed; the log names the keys, not their values.
    if (!hook.missing.IsEmpty()) {
        LOG_ERROR("[%s] Report not sent: webhook setting missing or not https in KestoEndpoints.ini [WEBHOOK] (%s)",
                  logName, (LPCSTR)hook.missing);
        return 0;
    }
    CString url;
    url.Format("%s%s", (LPCSTR)hook.baseUrl, (LPCSTR)hook.hookPath);
    CString response;
    if (client.SSL_Request(url, hook.hookPath, document, "", response, kReceiveTimeoutMs)) {
        LOG_INFO("[%s] SSL_Request returned : SUCCESS, Res : %s", logName, (LPCSTR)response);
        return 1;
    }
    LOG_ERROR("[%s] SSL_Request returned : FAIL, Res : %s", logName, (LPCSTR)response);
    return 0;
}
