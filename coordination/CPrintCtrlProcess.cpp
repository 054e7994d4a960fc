// CPrintCtrlProcess: what each forwarded event asks to print and which printer prints which kind of
// sheet, and the failure toasts, reports and "SHOW_POPUP" jobs of a request (the loop and the passes are
// in CPrintCtrlProcessPasses.cpp).
#include "CPrintCtrlProcess.h"
#include "CPrintBase.h"
#include "CPrintData.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CWiltanDllMngr.h"
#include "CjsonCtrl.h"
#include "EventTypes.h"
#include "TextFormat.h"
#include "MarkupEscape.h"
#include "RequestInHand.h"
#include "ToastPush.h"
#include "ToastRequests.h"
#include <cstdlib>
#include <cstring>
#include <memory>

const char* const CPrintCtrlProcess::ORDER_NAME = "CPrintCtrlProcess::PrintOrderData";
const char* const CPrintCtrlProcess::SALES_NAME = "CPrintCtrlProcess::PrintSalesData";

namespace {
const char* const kOrderName = CPrintCtrlProcess::ORDER_NAME;
const char* const kSalesName = CPrintCtrlProcess::SALES_NAME;

// Sheets of a reprint that no printer is set for.
enum { MISSING_ORDER_SHEET = 1, MISSING_PAYMENT = 2 };

const char* const kOrderSheetMissing = "주문서 프린터 설정을 확인해주세요.";
const char* const kPaymentMissing = "영수증 프린터 설정을 확인해주세요.";

const int kReceiptBits = PRINT_TYPE_PAYMENT | PRINT_TYPE_PAYMENT_DELIVERY;

// The elements of the data's root as JSON texts, in order; empty when the data does not parse.
void ReadOrders(const CString* data, CStringArray& orders)
{
    if (!data) return;
    CjsonCtrl json;
    if (!json.SetRecvDataLocal(*data, 0, 1)) return;
    json.JsonValue("", "", JSON_TYPE_ROOTLIST, 0);
    json.GetRecvArray(orders);
}

// The order number ("no") of an order text, read as the order data reads it; "" when unreadable.
CString OrderNumber(const CString& order)
{
    CjsonCtrl json;
    if (!json.JsonReadData(order, 0, 1)) return CString();
    return json.JsonValue("", "no", JSON_TYPE_ROOT, JSON_VAL_STRING);
}

// Copies text into a field, cut on a character boundary so that the field stays zero-terminated.
void CopyMarkup(char* field, int size, const CString& text)
{
    int n = CutToCharBoundary(text, size - 1);
    memcpy(field, (LPCSTR)text, (size_t)n);
    field[n] = '\0';
}

// The numbers of the orders whose sheets are owed, joined for a report.
CString OwedNumbers(const CStringArray& numbers, const std::vector<int>& owed)
{
    CString list;
    for (size_t k = 0; k < owed.size(); ++k) {
        if (!owed[k]) continue;
        if (!list.IsEmpty()) list += ", ";
        list += numbers[(INT_PTR)k].IsEmpty() ? CString("확인불가") : numbers[(INT_PTR)k];
    }
    return list;
}

CString OneLine(const CString& text)
{
    CString line = text;
    line.Remove('\r');
    line.Remove('\n');
    return line;
}
}

CPrintCtrlProcess::CPrintCtrlProcess() : m_nOpenFailCount(0) {}

CPrintCtrlProcess::~CPrintCtrlProcess()
{
    // A thread left running may still use its lanes: they are left to the process end.
    if (!StopCtrlProcess())
        for (std::unique_ptr<CPrintLane>& lane : m_lanes) lane.release();
}

int CPrintCtrlProcess::StartCtrlProcess()
{
    return StartThread("CPrintCtrlProcess::StartCtrlProcess", &CPrintCtrlProcess::ThreadPrintCtrlProcess);
}

unsigned __stdcall CPrintCtrlProcess::ThreadPrintCtrlProcess(void* param)
{
    const char* const name = "CPrintCtrlProcess::ThreadPrintCtrlProcess";
    if (!param) {
        LOG_ERROR("[%s] Input Param(this) NULL", name);
        return 1;
    }
    static_cast<CPrintCtrlProcess*>(param)->RunPrintLoop(name);
    return 0;
}

int CPrintCtrlProcess::PrintProcess(COwedRequest& request)
{
    const char* const name = "CPrintCtrlProcess::PrintProcess";
    const int eventType = request.eventType;
    CString* data = &request.data;
    LOG_INFO("[%s] EventInfo [%d]", name, eventType);
    // The request as it came, on one line: support reads what a printer should have printed here.
    LOG_DEBUG("[%s] EventType [%d] Data [%s]", name, eventType, (LPCSTR)LogExcerpt(OneLine(*data)));
    int type = 0, mode = 0;
    switch (eventType) {
    case E_EVENT_TYPE_ORDER_ACCEPTED:
    case E_EVENT_TYPE_ORDER_ACCEPTED_AUTO:
        LOG_INFO("[%s] 주문 수락(or 자동 수락) 프린트!!!", name);
        type = PRINT_TYPE_ORDER_SHEET | PRINT_TYPE_PAYMENT | PRINT_TYPE_PAYMENT_DELIVERY;
        break;
    case E_EVENT_TYPE_ORDER_COMPLETED:
        LOG_INFO("[%s] 주문 완료 프린트 테이블,픽업,배달 모두 영수증 출력 안 함!!!", name);
        return 0;
    case E_EVENT_TYPE_ORDER_CANCELED:
    case E_EVENT_TYPE_PRINT_CANCEL: {
        int completed = IsIncludeStatusData(data, "COMPLETED");
        LOG_INFO("[%s] 주문 취소 프린트!!! [%d] : 0 : 취소 주문서, 1 : 취소 영수증", name, completed);
        type = completed == 1 ? kReceiptBits : PRINT_TYPE_ORDER_SHEET;
        mode = PRINT_MODE_CANCEL;
        break;
    }
    case E_EVENT_TYPE_PRINT_ORDER_SHEET: {
        int canceled = IsIncludeStatusData(data, "CANCELED");
        LOG_INFO("[%s] 주문서 프린트(재출력)!!! [%d] 0 : 재출력, 1 : 취소재출력", name, canceled);
        type = PRINT_TYPE_ORDER_SHEET;
        mode = canceled == 1 ? (PRINT_MODE_REPRINT | PRINT_MODE_CANCEL) : PRINT_MODE_REPRINT;
        break;
    }
    case E_EVENT_TYPE_PRINT_RECEIPT:
        LOG_INFO("[%s] 주문 영수증 프린트!!!", name);
        type = kReceiptBits;
        mode = PRINT_MODE_REPRINT;
        break;
    case E_EVENT_TYPE_PRINT_CANCEL_RECEIPT:
        LOG_INFO("[%s] 주문 취소 영수증 프린트!!!", name);
        type = kReceiptBits;
        mode = PRINT_MODE_REPRINT | PRINT_MODE_CANCEL;
        break;
    case E_EVENT_TYPE_PRINT_SALES:
        LOG_INFO("[%s] 매출 내역 프린트!!!", name);
        type = PRINT_TYPE_SALES;
        break;
    default: {
        CString what;
        what.Format("지원하지 않는 타입 [Event ID : %d] ", eventType);
        ToastPush(0, "[%s] %s (%s)", name, (LPCSTR)what, (LPCSTR)GetPrintRequestCaption(0, 0, nullptr));
        LOG_ERROR("[%s] EventID [%d] Not Support", name, eventType);
        return PRINT_RESULT_NOT_SUPPORTED;
    }
    }
    int r = (type & PRINT_TYPE_SALES) ? PrintSalesData(request, type, mode) : PrintOrderData(request, type, mode);
    if (r != 0) LOG_INFO("[%s] EventID [%d] PrintType [%d] Print Fail...", name, eventType, type);
    return r;
}

int CPrintCtrlProcess::IsIncludeStatusData(CString* data, const char* status)
{
    const char* const name = "CPrintCtrlProcess::IsIncludeStatusData";
    CStringArray orders;
    ReadOrders(data, orders);
    if (orders.IsEmpty()) {
        LOG_ERROR("[%s] Paring 실패, Array Size 0", name);
        return 0;
    }
    for (INT_PTR i = 0; i < orders.GetSize(); ++i) {
        CjsonCtrl order;
        if (!order.SetRecvDataLocal(orders[i], 0, 1)) {
            LOG_ERROR("[%s] SetRecvDataLocal [%s]", name, (LPCSTR)LogExcerpt(orders[i]));
            return 0;
        }
        CString value = order.JsonValue("", "status", JSON_TYPE_ROOT, JSON_VAL_STRING);
        if (value.CompareNoCase(status ? status : "") == 0) return 1;
    }
    return 0;
}

int CPrintCtrlProcess::IsSetPrinterData(const PRINT_INFO* info)
{
    const char* const name = "CPrintCtrlProcess::IsSetPrinterData";
    if (!info) return 0;
    bool complete = false;
    switch (info->PortType) {
    case E_PRINTER_TYPE_SERIAL:
        complete = info->SerialPortNo > 0 && info->SerialBaudRate >= 9600;
        break;
    case E_PRINTER_TYPE_SOCKET:
        complete = info->LanIP[0] != '\0' && info->LanPort > 0;
        break;
    case E_PRINTER_TYPE_USB:
        complete = info->USBPrintName[0] != '\0';
        break;
    default:
        LOG_ERROR("[%s] Not Support PrintType [%d]", name, (int)info->PortType);
        return 0;
    }
    if (!complete) return 0;
    // The cut still feeds its default count, so such a record can print.
    if (info->LineFeed <= 0) LOG_INFO("[%s] nLineFeed : %d", name, (int)info->LineFeed);
    return 1;
}

int CPrintCtrlProcess::GetRealUsePrintType(int type, const PRINT_INFO* info, int mode, int anyOrderSheet,
                                           int anyPayment)
{
    if (!info) {
        LOG_ERROR("[%s] Input Param pstPrintInfo NULL", "CPrintCtrlProcess::GetRealUsePrintType");
        return 0;
    }
    bool sheet = info->OrderSheetUse == 1;
    bool receipt = info->PaymentUse == 1;
    // A reprint nobody set a printer for goes to any printer that can print.
    if (mode & PRINT_MODE_REPRINT) {
        if (!anyOrderSheet && IsSetPrinterData(info)) sheet = true;
        if (!anyPayment && IsSetPrinterData(info)) receipt = true;
    }
    int bits = 0;
    if (sheet) bits |= type & PRINT_TYPE_ORDER_SHEET;
    if (receipt) bits |= type & kReceiptBits;
    return bits;
}

CString CPrintCtrlProcess::GetPrintRequestCaption(int type, int mode, CString* out)
{
    CString caption;
    if (type & PRINT_TYPE_SALES) {
        caption = "매출 내역";
    } else {
        if (type & PRINT_TYPE_ORDER_SHEET) caption += "주문서";
        if (type & kReceiptBits) {
            if (!caption.IsEmpty()) caption += "/";
            caption += "영수증";
        }
        if (type & PRINT_TYPE_TEST_PAGE) {
            if (!caption.IsEmpty()) caption += "/";
            caption += "테스트";
        }
        caption += " 프린트 요청";
        if (mode != 0) {
            caption += " [";
            if (mode & PRINT_MODE_CANCEL) caption += "취소";
            if (mode & PRINT_MODE_REPRINT) caption += "재출력";
            caption += "] ";
        }
    }
    if (out) *out = caption;
    return caption;
}

void CPrintCtrlProcess::RequestShowPopup(const char* name, const char* message)
{
    CjsonCtrl json;
    json.SetSendData("message", message, JSON_SET_STRING);
    json.SetSendData("type", "", JSON_SET_STRING);
    CString text = json.GetSendData();
    int r = g_WiltanDllMngr.Call_RequestJob("SHOW_POPUP", text);
    if (r != 1) LOG_ERROR("[%s] NOTIFY_MESSAGE RequestJob Fail... Error [%d]", name, r);
}

void CPrintCtrlProcess::CountOpenFailure(const char* name, const CString& caption, const CString* orderNo)
{
    ++m_nOpenFailCount;
    LOG_ERROR("[%s] Print Open Fail... FailCount [%d]", name, m_nOpenFailCount);
    if (m_nOpenFailCount < OPEN_FAIL_REPORT_COUNT) return;
    m_nOpenFailCount = 0;
    if (orderNo)
        ToastPush(1, "[%s] 프린터 포트 오픈 실패 (%s)\r\nNo : %s", name, (LPCSTR)caption, (LPCSTR)*orderNo);
    else
        ToastPush(1, "[%s] 프린터 포트 오픈 실패 (%s)\r\n", name, (LPCSTR)caption);
}

// A printer that already printed some sheets of the request and failed on others owes only the
// others: printed[k] holds the sheets of order k this printer has printed, and a retry pass
// prints what is missing, so no sheet comes out twice because another one failed, and none is
// dropped because it went into a connection that broke afterwards.
int CPrintCtrlProcess::PrintOrderData(COwedRequest& request, int type, int mode)
{
    const char* const name = kOrderName;
    ReadOrders(&request.data, request.orders);
    const int count = (int)request.orders.GetSize();
    if (count == 0) {
        LOG_ERROR("[%s] Parsing 실패, Array Size 0", name);
        return PRINT_RESULT_NO_ORDER;
    }
    PRINT_INFO infos[MAX_PRINTER_COUNT];
    if (!g_PrinterSetting.GetPrintInfoForAll(infos)) {
        LOG_ERROR("[%s] GetPrintInfoForAll Error... MAX_PRINTER_COUNT", name);
        return 1;
    }
    int anyOrderSheet = 0, anyPayment = 0, anyValid = 0;
    for (const PRINT_INFO& info : infos) {
        if (info.OrderSheetUse == 1) anyOrderSheet = 1;
        if (info.PaymentUse == 1) anyPayment = 1;
        if (IsSetPrinterData(&info)) anyValid = 1;
    }
    request.type = type;
    request.mode = mode;
    request.caption = GetPrintRequestCaption(type, mode, nullptr);
    for (int k = 0; k < count; ++k) request.numbers.Add(OrderNumber(request.orders[k]));
    // What each printer prints of the request by today's settings; it is planned again whenever they change.
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        const PRINT_INFO& info = infos[p];
        int bits = GetRealUsePrintType(type, &info, mode, anyOrderSheet, anyPayment);
        if (!anyValid && (mode & PRINT_MODE_REPRINT)) {
            if (!anyOrderSheet && (type & PRINT_TYPE_ORDER_SHEET) && !(bits & PRINT_TYPE_ORDER_SHEET))
                request.missing |= MISSING_ORDER_SHEET;
            else if (!anyPayment && (type & kReceiptBits & ~bits))
                request.missing |= MISSING_PAYMENT;
        }
        request.jobs[p].sheets = bits;
        if (bits == 0) {
            LOG_INFO("[%s] 프린터(%d) 출력 할게 없음... 주문서출력설정(%d) 영수증출력설정(%d), 요청Type(%08x) / "
                     "출력Type(%08x), AnyUse(%d:%d)   ;Type(1=주방주문서, 2=영수증, 4=배달영수증, 100=매출 내역)",
                     name, p + 1, (int)info.OrderSheetUse, (int)info.PaymentUse, type, bits, anyOrderSheet,
                     anyPayment);
            LOG_DEBUG("[%s] Printer(%d) Delete Try List", name, p + 1);
        }
    }
    return 0;
}

int CPrintCtrlProcess::PrintSalesData(COwedRequest& request, int type, int mode)
{
    const char* const name = kSalesName;
    PRINT_INFO infos[MAX_PRINTER_COUNT];
    if (!g_PrinterSetting.GetPrintInfoForAll(infos)) {
        LOG_ERROR("[%s] GetPrintInfoForAll Error... MAX_PRINTER_COUNT", name);
        return 1;
    }
    int anyPayment = 0, anyValid = 0;
    for (const PRINT_INFO& info : infos) {
        if (info.PaymentUse == 1) anyPayment = 1;
        if (IsSetPrinterData(&info)) anyValid = 1;
    }
    CString caption = GetPrintRequestCaption(type, mode, nullptr);
    if (!anyValid || !anyPayment) {
        LOG_INFO("[%s] NOTIFY_MESSAGE RequestJob Type [%d] Start", name, (int)MISSING_PAYMENT);
        RequestShowPopup(name, kPaymentMissing);
        CountOpenFailure(name, caption, nullptr);
        return 0;
    }
    request.type = type;
    request.mode = mode;
    request.caption = caption;
    request.orders.Add(request.data);
    request.numbers.Add(CString());
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        const PRINT_INFO& info = infos[p];
        if (info.PaymentUse != 1) {
            LOG_INFO("[%s] 프린터(%d) 출력 할게 없음... 영수증출력설정(%d), 요청Type(%08x)  ;Type(1=주방주문서, "
                     "2=영수증, 4=배달영수증, 100=매출 내역)",
                     name, p + 1, (int)info.PaymentUse, type);
            LOG_DEBUG("[%s] Printer(%d) Delete Try List", name, p + 1);
            continue;
        }
        request.jobs[p].sheets = PRINT_TYPE_SALES;
    }
    return 0;
}

// A printer still failing after its last pass is given up; the orders it owes are named, so an
// acknowledged order never goes unprinted without a word.
void CPrintCtrlProcess::ReportGivenUp(int index, const PRINT_INFO& info, const COwedRequest& request)
{
    const bool sales = (request.type & PRINT_TYPE_SALES) != 0;
    const char* const name = sales ? kSalesName : kOrderName;
    if (sales) {
        LOG_ERROR("[%s] 프린터(%d) %d회 출력 실패, 출력 중단...", name, index + 1, (int)COwedPrintWork::MAX_PASSES);
        ToastPush(0, "[%s] %s %d회 출력 실패, 출력 중단 (%s)", name, (LPCSTR)PrinterNameOf(info),
                  (int)COwedPrintWork::MAX_PASSES, (LPCSTR)request.caption);
        return;
    }
    const CString list = LeftNumbers(index, request);
    if (list.IsEmpty()) return;
    LOG_ERROR("[%s] 프린터(%d) %d회 출력 실패, 출력 중단... No [%s]", name, index + 1, (int)COwedPrintWork::MAX_PASSES,
              (LPCSTR)list);
    ToastPush(0, "[%s] %s %d회 출력 실패, 출력 중단 (%s)\r\nNo : %s", name, (LPCSTR)PrinterNameOf(info),
              (int)COwedPrintWork::MAX_PASSES, (LPCSTR)request.caption, (LPCSTR)list);
}

CString CPrintCtrlProcess::LeftNumbers(int index, const COwedRequest& request)
{
    const int count = (int)request.orders.GetSize();
    std::vector<int> left((size_t)count, 0);
    for (int k = 0; k < count; ++k) left[(size_t)k] = request.Owes(index, k);
    return OwedNumbers(request.numbers, left);
}

// Given up for room, not for its passes: the orders are named in the log one request at a time, and
// the report goes out once each time a printer's backlog reaches its ceiling while the printer fails.
void CPrintCtrlProcess::ReportBacklogCut(int index, const std::vector<COwedRequest*>& cut, bool reached)
{
    PRINT_INFO info = {};
    if (!g_PrinterSetting.GetPrintInfoForIndex(index, &info))
        LOG_ERROR("[%s] GetPrintInfoForIndex Error... Index [%d]", kOrderName, index);
    for (const COwedRequest* r : cut)
        LOG_ERROR("[%s] 프린터(%d) 미출력 %d건 초과, 출력 중단... No [%s]",
                  (r->type & PRINT_TYPE_SALES) ? kSalesName : kOrderName, index + 1,
                  (int)COwedPrintWork::MAX_BACKLOG_REQUESTS, (LPCSTR)LeftNumbers(index, *r));
    if (!reached) return;
    const COwedRequest& first = *cut.front();
    ToastPush(0, "[%s] %s 미출력 %d건 초과, 오래된 출력부터 중단 (%s)\r\nNo : %s", kOrderName,
              (LPCSTR)PrinterNameOf(info), (int)COwedPrintWork::MAX_BACKLOG_REQUESTS, (LPCSTR)first.caption,
              (LPCSTR)LeftNumbers(index, first));
}

void CPrintCtrlProcess::ReportOrdersNotPrinted(const char* name, int eventType, const CString& data)
{
    CStringArray orders;
    ReadOrders(&data, orders);
    CStringArray numbers;
    for (INT_PTR k = 0; k < orders.GetSize(); ++k) numbers.Add(OrderNumber(orders[k]));
    const CString list = OwedNumbers(numbers, std::vector<int>((size_t)numbers.GetSize(), 1));
    const int type = PRINT_TYPE_ORDER_SHEET | kReceiptBits;
    const CString caption = GetPrintRequestCaption(type, 0, nullptr);
    LOG_ERROR("[%s] Print request failed, EventType [%d] No [%s]", name, eventType, (LPCSTR)list);
    ToastPush(0, "[%s] 출력 요청 실패 (%s)\r\nNo : %s", name, (LPCSTR)caption, (LPCSTR)list);
    ShowPrintFailToast(type, orders.IsEmpty() ? CString() : orders[0]);
}

// The same rule as the set-up's, with today's records: a reprint nobody set a printer for goes to any
// printer that can print.
void CPrintCtrlProcess::WantedSheets(const COwedRequest& request, const PRINT_INFO infos[MAX_PRINTER_COUNT],
                                     int want[MAX_PRINTER_COUNT])
{
    int anyOrderSheet = 0, anyPayment = 0;
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        if (infos[p].OrderSheetUse == 1) anyOrderSheet = 1;
        if (infos[p].PaymentUse == 1) anyPayment = 1;
    }
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        if (request.type & PRINT_TYPE_SALES)
            want[p] = infos[p].PaymentUse == 1 ? PRINT_TYPE_SALES : 0;
        else
            want[p] = GetRealUsePrintType(request.type, &infos[p], request.mode, anyOrderSheet, anyPayment);
    }
}

// Never given up silently: the orders are named in the log and the agent shows the pop-up of a sheet
// without a printer.
void CPrintCtrlProcess::SayNoPrinter(const COwedRequest& request, int closed, const std::vector<int>& byOrder)
{
    const bool sales = (request.type & PRINT_TYPE_SALES) != 0;
    const char* const name = sales ? kSalesName : kOrderName;
    CRequestInHand hand(request.id);
    if (sales)
        LOG_ERROR("[%s] 출력할 프린터 없음, 출력 중단... Type(%08x) (%s)", name, closed, (LPCSTR)request.caption);
    else
        LOG_ERROR("[%s] 출력할 프린터 없음, 출력 중단... Type(%08x) (%s) No [%s]", name, closed,
                  (LPCSTR)request.caption, (LPCSTR)OwedNumbers(request.numbers, byOrder));
    if (closed & PRINT_TYPE_ORDER_SHEET) {
        LOG_INFO("[%s] NOTIFY_MESSAGE RequestJob Type [%d] Start", name, (int)MISSING_ORDER_SHEET);
        RequestShowPopup(name, kOrderSheetMissing);
    }
    if (closed & (kReceiptBits | PRINT_TYPE_SALES)) {
        LOG_INFO("[%s] NOTIFY_MESSAGE RequestJob Type [%d] Start", name, (int)MISSING_PAYMENT);
        RequestShowPopup(name, kPaymentMissing);
    }
}

void CPrintCtrlProcess::SayMissing(const COwedRequest& request)
{
    if (request.missing == 0) return;
    LOG_INFO("[%s] NOTIFY_MESSAGE RequestJob Type [%d] Start", kOrderName, request.missing);
    CRequestInHand hand(request.id);
    RequestShowPopup(kOrderName, (request.missing & MISSING_ORDER_SHEET) ? kOrderSheetMissing : kPaymentMissing);
}

void CPrintCtrlProcess::ShowPrintFailToast(int type, CString orderText, bool givenUp)
{
    const char* const name = "CPrintCtrlProcess::ShowPrintFailToast";
    CToastRequest toast(NewToastRequest());
    if (!toast) {
        LOG_ERROR("[%s] ToastNotifyInfo Memory Malloc Fail", name);
        return;
    }
    CopyMarkup(toast->title, sizeof toast->title,
               "<b><font face=\"verdana\" size=\"10\" weight=\"900\" color=\"#2F76DE\">케스토오더</font></b>");
    if ((type & PRINT_TYPE_SALES) && givenUp) {
        CString body;
        body.Format("<font face=\"verdana\" size=\"7\" color=\"#000000\">매출전표 출력 실패<br>%d회 실패하여 출력을 "
                    "중단했습니다.<br>프린터 확인 후 다시 요청해주세요.</font>",
                    (int)COwedPrintWork::MAX_PASSES);
        CopyMarkup(toast->body, sizeof toast->body, body);
    } else if (type & PRINT_TYPE_SALES) {
        CopyMarkup(toast->body, sizeof toast->body,
                   "<font face=\"verdana\" size=\"7\" color=\"#000000\">매출전표 출력 실패<br>잠시 후 다시 시도해주세요."
                   "</font>");
    } else {
        // Every field of the order reaches the markup escaped: an order can add no tag, link,
        // picture or table to the toast.
        CString method = "확인불가", menu = "확인불가", time = "확인불가", number;
        CPrintData data;
        if (data.SetJsonData(&orderText) == 0) {
            // The number the sheets and the customer know the order by, cut so that the body
            // always fits its field whole.
            number = data.GetWaitNo().IsEmpty() ? data.GetNo() : data.GetWaitNo();
            const int kNumberBytes = 40;
            if (number.GetLength() > kNumberBytes) number = number.Left(CutToCharBoundary(number, kNumberBytes)) + "...";
            const CString service = data.GetServiceType();
            if (service == "PICKUP") method = "픽업주문";
            else if (service == "TABLE") method = "테이블주문";
            else if (service == "DELIVERY") method = "배달주문";
            const CString hms = data.GetHms();
            if (hms.GetLength() >= 6)
                time.Format("%02d:%02d", atoi(hms.Left(2)), atoi(hms.Mid(2, 2)));
            const CString desc = data.GetDesc();
            if (!desc.IsEmpty())
                menu = EscapeMarkupText(GetLastCharIndex(desc) + 1 <= 12 ? desc : CutMbcsText(desc) + "...");
        }
        CString failed = "주문서 출력 실패";
        if (!number.IsEmpty()) failed += " (주문번호 " + EscapeMarkupText(number) + ")";
        CString body;
        body.Format("<font face=\"verdana\" size=\"7\" color=\"#000000\">%s<br><br><b>주문방식 </b>%s<br>"
                    "<b>주문메뉴 </b>%s<br><b>주문시간 </b>%s</font><br><br><font face=\"verdana\" size=\"7\" "
                    "color=\"#666666\">※자동접수 시 다른 주문도 확인 필요</font>",
                    (LPCSTR)failed, (LPCSTR)method, (LPCSTR)menu, (LPCSTR)time);
        CopyMarkup(toast->body, sizeof toast->body, body);
    }
    toast->autoCloseSeconds = 5;
    LOG_INFO("[%s] Toast Request Title [%s] Body [%s] AutoClose [%d]", name, toast->title, toast->body,
             (int)toast->autoCloseSeconds);
    // Posted: this thread never waits on the UI thread. The main window owns the record from here.
    PostToastRequest(std::move(toast), name);
}
