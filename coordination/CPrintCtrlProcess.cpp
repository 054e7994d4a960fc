// CPrintCtrlProcess: what each forwarded event asks to print, the passes over both printers, and the
// failure toasts, reports and "SHOW_POPUP" jobs of a request.
#include "CPrintCtrlProcess.h"
#include "CPrintBase.h"
#include "CPrintData.h"
#include "CPrintOrderSheet.h"
#include "CPrintPayment.h"
#include "CPrintPaymentDelivery.h"
#include "CPrintSales.h"
#include "CPrintSalesData.h"
#include "CPrinterCommunicate.h"
#include "CPrinterLock.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CWiltanDllMngr.h"
#include "CjsonCtrl.h"
#include "EventTypes.h"
#include "KestoMessages.h"
#include "KestoProcess.h"
#include "TextFormat.h"
#include "MarkupEscape.h"
#include "RequestInHand.h"
#include "ToastPush.h"
#include "ToastRequests.h"
#include "WaitUtil.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
const char* const kOrderName = "CPrintCtrlProcess::PrintOrderData";
const char* const kSalesName = "CPrintCtrlProcess::PrintSalesData";

// Outcome of one printer in one pass; a lost turn is none of the flags: nothing was tried.
enum { PRINTER_DONE = 0, PRINTER_PRINT_FAIL = 1, PRINTER_OPEN_FAIL = 3, PRINTER_TURN_LOST = 4 };
// Sheets of a reprint that no printer is set for.
enum { MISSING_ORDER_SHEET = 1, MISSING_PAYMENT = 2 };

const char* const kOrderSheetMissing = "주문서 프린터 설정을 확인해주세요.";
const char* const kPaymentMissing = "영수증 프린터 설정을 확인해주세요.";

const int kReceiptBits = PRINT_TYPE_PAYMENT | PRINT_TYPE_PAYMENT_DELIVERY;

// The sheets of one order, in the order they print, with their names in the log.
struct OrderLayout {
    int bit;
    const char* logName;
};
const OrderLayout kOrderLayouts[] = {
    {PRINT_TYPE_ORDER_SHEET, "PrintOrderSheet"},
    {PRINT_TYPE_PAYMENT, "PrintPayment"},
    {PRINT_TYPE_PAYMENT_DELIVERY, "PrintOrderSheetDelivery"},
};

std::unique_ptr<CPrintBase> NewOrderLayout(int bit)
{
    switch (bit) {
    case PRINT_TYPE_ORDER_SHEET: return std::unique_ptr<CPrintBase>(new CPrintOrderSheet());
    case PRINT_TYPE_PAYMENT: return std::unique_ptr<CPrintBase>(new CPrintPayment());
    case PRINT_TYPE_PAYMENT_DELIVERY: return std::unique_ptr<CPrintBase>(new CPrintPaymentDelivery());
    default: return nullptr;
    }
}

// The record's name up to its field's end.
CString PrinterName(const PRINT_INFO& info) { return CString(info.Name, (int)strnlen(info.Name, sizeof info.Name)); }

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

// The root element texts come from the JSON writer: an object's text starts with its brace.
bool IsOrderObject(const CString& order)
{
    CString text = order;
    text.TrimLeft();
    return !text.IsEmpty() && text[0] == '{';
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
    StopCtrlProcess();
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

void CPrintCtrlProcess::WakePrintWorker() { g_PrintCtrlProcess.WakeThread(); }

void CPrintCtrlProcess::RunPrintLoop(const char* logName)
{
    g_OwedPrintWork.SetPrintWorker(&CPrintCtrlProcess::WakePrintWorker);
    while (m_exitRequest != 1) {
        bool worked = false;
        std::vector<COwedRequest*> fresh;
        const ULONGLONG now = GetTickCountCompat();
        while (m_exitRequest != 1) {
            std::unique_ptr<COwedRequest> request = g_OwedPrintWork.TakeRequest();
            if (!request) break;
            worked = true;
            // A request lost here gives its place back as it is freed; its journal entry stays owed.
            try {
                StartRequest(std::move(request), now, fresh);
            } catch (...) {
                LOG_ERROR("[%s] Unknown Exception Occured !!! EventType", logName);
            }
        }
        if (m_exitRequest == 1) break;
        if (!g_OwedPrintWork.IsEmpty()) {
            worked = true;
            try {
                RunRound(now, fresh);
            } catch (...) {
                LOG_ERROR("[%s] Unknown Exception Occured !!! Round", logName);
            }
        }
        if (m_exitRequest == 1) break;
        g_OwedPrintWork.CloseFinished();
        if (worked && g_OwedPrintWork.IsEmpty()) LOG_DEBUG("[%s] Nothing owed", logName);
        WaitForWork(g_OwedPrintWork.MsUntilDue(GetTickCountCompat()));
    }
    // Stopped between two orders: what is left is in the journal and prints at the next start.
    if (!g_OwedPrintWork.IsEmpty())
        LOG_INFO("[%s] Stopped with requests owed, kept for the next start [%s]", logName,
                 (LPCSTR)g_OwedPrintWork.DescribeActive());
    SignalEnded(logName, "Set Exit Event");
}

void CPrintCtrlProcess::StartRequest(std::unique_ptr<COwedRequest> request, ULONGLONG now,
                                     std::vector<COwedRequest*>& fresh)
{
    const char* const name = "CPrintCtrlProcess::ThreadPrintCtrlProcess";
    COwedRequest* r = request.get();
    // One bad request must not end the worker or hold up the requests behind it.
    try {
        // Published for the crash handler: the set-up may ask the agent library, which may crash.
        CRequestInHand hand(r->id);
        if (PrintProcess(*r) != 0) LOG_ERROR("[%s] Print Fail... EventType [%d]", name, r->eventType);
    } catch (...) {
        LOG_ERROR("[%s] Unknown Exception Occured !!! EventType [%d]", name, r->eventType);
        for (COwedPrinterJob& job : r->jobs) job.sheets = 0;
        r->missing = 0;
        if (r->eventType == E_EVENT_TYPE_ORDER_ACCEPTED || r->eventType == E_EVENT_TYPE_ORDER_ACCEPTED_AUTO)
            ReportOrdersNotPrinted(name, r->eventType, r->data);
    }
    // Set up or not, the request joins the owed ones; one that owes nothing closes after this round,
    // which gives its place and its journal entry back.
    g_OwedPrintWork.Begin(std::move(request), now);
    if (r->missing != 0 || r->type != 0) fresh.push_back(r);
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
    // What each printer prints of the request is settled here; the printers' passes follow in rounds.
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

// One round: every printer that owes something due gets one pass over what it owes, oldest first.
// A failing round (any printer's data, layout or port failure) shows one toast and counts one open
// failure when a port failed; a clean round resets the count once no printer is failing. The passes
// of a failing printer are put off, never waited out here, so the other printer and later requests
// go on meanwhile.
void CPrintCtrlProcess::RunRound(ULONGLONG now, const std::vector<COwedRequest*>& fresh)
{
    std::vector<COwedRequest*> touched = fresh;
    std::vector<COwedRequest*> failing;
    int roundFlags = 0;
    bool ranPass = false;
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        std::vector<COwedRequest*> due = g_OwedPrintWork.DueOn(p, now);
        if (due.empty()) continue;
        ranPass = true;
        PRINT_INFO info = {};
        if (!g_PrinterSetting.GetPrintInfoForIndex(p, &info))
            LOG_ERROR("[%s] GetPrintInfoForIndex Error... Index [%d]", kOrderName, p);
        size_t failedAt = due.size(), reached = due.size();
        const int flags = PrintOnPrinter(p, info, due, &failedAt, &reached, failing);
        // Stopped between two orders: the journal holds what is left, and no pass is counted.
        if (m_exitRequest == 1) return;
        // What the pass did not reach is still due, in the next round.
        due.resize(reached);
        failedAt = std::min(failedAt, reached);
        for (COwedRequest* r : due)
            if (std::find(touched.begin(), touched.end(), r) == touched.end()) touched.push_back(r);
        roundFlags |= flags;
        const std::vector<COwedRequest*> lost = g_OwedPrintWork.EndPass(p, due, failedAt, now);
        for (COwedRequest* r : due) {
            const bool sales = (r->type & PRINT_TYPE_SALES) != 0;
            if (std::find(lost.begin(), lost.end(), r) != lost.end())
                ReportGivenUp(p, info, *r);
            else if (!r->jobs[p].open)
                LOG_DEBUG("[%s] Printer(%d) Success. Delete Try List", sales ? kSalesName : kOrderName, p + 1);
        }
    }
    // Beyond its ceiling, a failing printer's backlog gives up its oldest requests.
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        bool reached = false;
        const std::vector<COwedRequest*> cut = g_OwedPrintWork.TrimBacklog(p, &reached);
        if (!cut.empty()) ReportBacklogCut(p, cut, reached);
    }
    // A requested sheet without any printer: the agent shows the pop-up, once a round for each
    // request, and the round counts as an open failure without a toast for that request.
    for (COwedRequest* r : touched) {
        if (r->missing == 0) continue;
        LOG_INFO("[%s] NOTIFY_MESSAGE RequestJob Type [%d] Start", kOrderName, r->missing);
        roundFlags |= PRINTER_OPEN_FAIL;
        CRequestInHand hand(r->id);
        RequestShowPopup(kOrderName, (r->missing & MISSING_ORDER_SHEET) ? kOrderSheetMissing : kPaymentMissing);
        if (std::find(failing.begin(), failing.end(), r) == failing.end()) failing.push_back(r);
    }
    if ((roundFlags & PRINTER_PRINT_FAIL) && !failing.empty()) {
        const COwedRequest& first = *failing.front();
        const bool sales = (first.type & PRINT_TYPE_SALES) != 0;
        if (roundFlags & 0x2)
            CountOpenFailure(sales ? kSalesName : kOrderName, first.caption,
                             sales || first.numbers.IsEmpty() ? nullptr : &first.numbers[0]);
        // The toast tells of the first order still owed, not of one that has printed.
        for (COwedRequest* r : failing) {
            if (r->missing != 0) continue;
            if (r->type & PRINT_TYPE_SALES) {
                ShowPrintFailToast(r->type, CString());
            } else {
                const int count = (int)r->orders.GetSize();
                int k = 0;
                while (k + 1 < count && !r->Owed(0, k) && !r->Owed(1, k)) ++k;
                ShowPrintFailToast(r->type, count > 0 ? r->orders[k] : CString());
            }
            break;
        }
    } else if ((ranPass || !touched.empty()) && !g_OwedPrintWork.IsAnyPrinterFailing(now)) {
        // Clean only while no printer waits out a failure: another printer's clean pass meanwhile
        // does not end the failing one's count.
        m_nOpenFailCount = 0;
    }
}

// A printer still failing after its last pass is given up; the orders it owes are named, so an
// acknowledged order never goes unprinted without a word.
void CPrintCtrlProcess::ReportGivenUp(int index, const PRINT_INFO& info, const COwedRequest& request)
{
    const bool sales = (request.type & PRINT_TYPE_SALES) != 0;
    const char* const name = sales ? kSalesName : kOrderName;
    if (sales) {
        LOG_ERROR("[%s] 프린터(%d) %d회 출력 실패, 출력 중단...", name, index + 1, (int)COwedPrintWork::MAX_PASSES);
        return;
    }
    const CString list = LeftNumbers(index, request);
    if (list.IsEmpty()) return;
    LOG_ERROR("[%s] 프린터(%d) %d회 출력 실패, 출력 중단... No [%s]", name, index + 1, (int)COwedPrintWork::MAX_PASSES,
              (LPCSTR)list);
    ToastPush(0, "[%s] %s %d회 출력 실패, 출력 중단 (%s)\r\nNo : %s", name, (LPCSTR)PrinterName(info),
              (int)COwedPrintWork::MAX_PASSES, (LPCSTR)request.caption, (LPCSTR)list);
}

CString CPrintCtrlProcess::LeftNumbers(int index, const COwedRequest& request)
{
    const int count = (int)request.orders.GetSize();
    std::vector<int> left((size_t)count, 0);
    const COwedPrinterJob& job = request.jobs[index];
    for (int k = 0; k < count && (size_t)k < job.printed.size(); ++k)
        left[(size_t)k] = job.sheets & ~job.printed[(size_t)k];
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
              (LPCSTR)PrinterName(info), (int)COwedPrintWork::MAX_BACKLOG_REQUESTS, (LPCSTR)first.caption,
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

// Each order goes out as a job of its own: only a job that ended well (the printer took all of it)
// proves its sheets printed. A port that accepted the bytes proves nothing: a printer that resets
// the connection a moment later has lost them. So a sheet counts as printed only after its job's
// clean end, and a failing job leaves its order owed to the next pass while the orders before it
// stay printed. The printer's lock is held for each job: the settings window's test print takes
// turns with it. The worker never waits for that lock: a printer busy with a test page loses its turn
// before the request it was to print, and the other printer goes on.
int CPrintCtrlProcess::PrintOnPrinter(int index, const PRINT_INFO& info, const std::vector<COwedRequest*>& due,
                                      size_t* failedAt, size_t* reached, std::vector<COwedRequest*>& failing)
{
    const char* const name = kOrderName;
    const CString printerName = PrinterName(info);
    int flags = PRINTER_DONE;
    *failedAt = due.size();
    *reached = due.size();
    const ULONGLONG sliceEnd = GetTickCountCompat() + PASS_SLICE_MS;
    auto fail = [&](COwedRequest* r) {
        if (std::find(failing.begin(), failing.end(), r) == failing.end()) failing.push_back(r);
    };
    for (size_t i = 0; i < due.size(); ++i) {
        COwedRequest& request = *due[i];
        CRequestInHand hand(request.id);
        if (m_exitRequest == 1) return flags;
        // A printer that catches up on what it owes takes turns with the other and with new requests.
        if (i > 0 && GetTickCountCompat() >= sliceEnd) {
            *reached = i;
            LOG_DEBUG("[%s] Printer(%d) turn ends after [%d] of [%d] requests", name, index + 1, (int)i,
                      (int)due.size());
            return flags;
        }
        if (request.type & PRINT_TYPE_SALES) {
            LOG_INFO("[%s] 프린터(%d) 출력 요청... 영수증출력설정(%d), 요청Type(%08x) ;Type(1=주방주문서, 2=영수증, "
                     "4=배달영수증, 100=매출 내역)",
                     kSalesName, index + 1, (int)info.PaymentUse, request.type);
            const int sales = PrintSalesOnPrinter(index, info, request);
            if (sales == PRINTER_TURN_LOST) {
                LoseTurn(index, i, reached);
                return flags;
            }
            flags |= sales;
            if (sales != PRINTER_DONE) fail(&request);
            if (sales == PRINTER_OPEN_FAIL) {
                *failedAt = i;
                for (size_t j = i; j < due.size(); ++j) fail(due[j]);
                return flags;
            }
            continue;
        }
        LOG_INFO("[%s] 프린터(%d) 출력 요청... 주문서출력설정(%d) 영수증출력설정(%d), 요청Type(%08x) / 출력Type(%08x)"
                 "   ;Type(1=주방주문서, 2=영수증, 4=배달영수증, 100=매출 내역)",
                 name, index + 1, (int)info.OrderSheetUse, (int)info.PaymentUse, request.type,
                 request.jobs[index].sheets);
        const int count = (int)request.orders.GetSize();
        for (int k = 0; k < count; ++k) {
            const int owed = request.Owed(index, k);
            if (owed == 0) continue;
            // The stop comes between two orders, never inside a job.
            if (m_exitRequest == 1) return flags;
            CString order = request.orders[k];
            const CString& number = request.numbers[k];
            CPrintData data;
            // An element that is not an order object would print as an empty sheet.
            int r = IsOrderObject(order) ? data.SetJsonData(&order) : 2;
            if (r != 0) {
                flags |= PRINTER_PRINT_FAIL;
                fail(&request);
                ToastPush(0, "[%s] %s Jsondata 세팅 실패 (%s)\r\nNo : %s", name, (LPCSTR)printerName,
                          (LPCSTR)request.caption, (LPCSTR)number);
                LOG_ERROR("[%s] SetJsonData Fail ErrorValue [%d] Data [%s]", name, r, (LPCSTR)LogExcerpt(order));
                continue;
            }
            CPrinterLockHold turn(index, 0, &m_exitRequest);
            if (!turn.IsHeld()) {
                LoseTurn(index, i, reached);
                return flags;
            }
            CPrinterCommunicate printer;
            if (printer.PrinterOpen(&info) != 0) {
                LOG_ERROR("[%s] 프린터(%d) 오픈 실패. 포트 타입(%d) ;0=시리얼, 1=네트워크, 2=USB", name, index + 1,
                          (int)info.PortType);
                flags |= PRINTER_OPEN_FAIL;
                *failedAt = i;
                for (size_t j = i; j < due.size(); ++j) fail(due[j]);
                return flags;
            }
            int sent = 0;
            for (const OrderLayout& kind : kOrderLayouts) {
                if (!(owed & kind.bit)) continue;
                std::unique_ptr<CPrintBase> layout = NewOrderLayout(kind.bit);
                if (!layout) {
                    LOG_ERROR("[%s] %s No Layout Type [%d]", name, kind.logName, kind.bit);
                    continue;
                }
                // A sheet whose data the layout refuses does not hold up the order's other sheets.
                r = layout->SetPrintData(&printer, &data, &g_PrinterSetting, request.mode, info.LineFeed);
                if (r != 0) {
                    flags |= PRINTER_PRINT_FAIL;
                    fail(&request);
                    ToastPush(0, "[%s] %s 데이터 세팅 실패 (%s)\r\nNo : %s", name, (LPCSTR)printerName,
                              (LPCSTR)request.caption, (LPCSTR)number);
                    LOG_ERROR("[%s] %s SetPrintData Type [%d] Fail [%d] Data [%s]", name, kind.logName,
                              request.jobs[index].sheets, r, (LPCSTR)LogExcerpt(order));
                    continue;
                }
                r = layout->StartPrintData();
                if (r != 0) {
                    flags |= PRINTER_PRINT_FAIL;
                    fail(&request);
                    ToastPush(0, "[%s] %s 출력 실패 (%s)\r\nNo : %s", name, (LPCSTR)printerName,
                              (LPCSTR)request.caption, (LPCSTR)number);
                    LOG_ERROR("[%s] %s StartPrintData Type [%d] Fail [%d] Data [%s]", name, kind.logName,
                              request.jobs[index].sheets, r, (LPCSTR)LogExcerpt(order));
                    // A layout's failure does not say whether the data or the port failed; the job's
                    // end below does.
                    continue;
                }
                sent |= kind.bit;
            }
            if (printer.Printer_Send_End() != 0) {
                ToastPush(0, "[%s] %s Printer_Send_End 실패 (%s)\r\nNo : %s", name, (LPCSTR)printerName,
                          (LPCSTR)request.caption, (LPCSTR)number);
                LOG_ERROR("[%s] PrinterCommunicate Printer_Send_End", name);
                flags |= PRINTER_PRINT_FAIL;
                // Only a port failure ends the printer's turn: the orders after a failed job wait
                // for the next pass instead of a printer that just failed.
                *failedAt = i;
                for (size_t j = i; j < due.size(); ++j) fail(due[j]);
                return flags;
            }
            // The printer took the whole job: a sheet that failed failed on its own data, and the
            // orders after it still print in this pass.
            if (sent != 0) g_OwedPrintWork.Printed(request, index, k, sent);
        }
    }
    return flags;
}

// What the pass printed of request i is recorded already: the request stays due for the rest.
void CPrintCtrlProcess::LoseTurn(int index, size_t i, size_t* reached)
{
    *reached = i;
    // The stop, not a test page, ended the wait: the round ends with it.
    if (m_exitRequest == 1) return;
    g_OwedPrintWork.LostTurn(index, GetTickCountCompat() + TURN_RETRY_MS);
    LOG_INFO("[%s] Printer(%d) busy with a test print, its turn comes again in [%d] ms", kOrderName, index + 1,
             (int)TURN_RETRY_MS);
}

int CPrintCtrlProcess::PrintSalesOnPrinter(int index, const PRINT_INFO& info, COwedRequest& request)
{
    const char* const name = kSalesName;
    CPrinterLockHold turn(index, 0, &m_exitRequest);
    if (!turn.IsHeld()) return PRINTER_TURN_LOST;
    CPrinterCommunicate printer;
    if (printer.PrinterOpen(&info) != 0) {
        LOG_ERROR("[%s] 프린터(%d) 오픈 실패. 포트 타입(%d) ;0=시리얼, 1=네트워크, 2=USB", name, index + 1,
                  (int)info.PortType);
        return PRINTER_OPEN_FAIL;
    }
    const CString printerName = PrinterName(info);
    const CString& caption = request.caption;
    CString* data = &request.data;
    const CString text = *data;
    int flags = PRINTER_DONE;
    CPrintSalesData sales;
    int r = sales.SetJsonData(data);
    if (r != 0) {
        flags = PRINTER_PRINT_FAIL;
        ToastPush(0, "[%s] %s Jsondata 세팅 실패 (%s)", name, (LPCSTR)printerName, (LPCSTR)caption);
        LOG_ERROR("[%s] SetJsonData Fail ErrorValue [%d] Data [%s]", name, r, (LPCSTR)LogExcerpt(text));
    } else {
        CPrintSales sheet;
        r = sheet.SetPrintData(&printer, &sales, g_PrinterSetting.GetLineLengthType(), info.LineFeed);
        if (r != 0) {
            flags = PRINTER_PRINT_FAIL;
            ToastPush(0, "[%s] %s 데이터 세팅 실패 (%s)", name, (LPCSTR)printerName, (LPCSTR)caption);
            LOG_ERROR("[%s] PrintPayment SetPrintData Fail [%d] Data [%s]", name, r, (LPCSTR)LogExcerpt(text));
        } else if ((r = sheet.StartPrintData()) != 0) {
            flags = PRINTER_PRINT_FAIL;
            ToastPush(0, "[%s] %s 출력 실패 (%s)", name, (LPCSTR)printerName, (LPCSTR)caption);
            LOG_ERROR("[%s] PrintPayment StartPrintData Fail [%d] Data [%s]", name, r, (LPCSTR)LogExcerpt(text));
        }
    }
    // The job's end answers for every write of the job: a summary with a hole is not printed.
    if (printer.Printer_Send_End() != 0) {
        ToastPush(0, "[%s] %s Printer_Send_End 실패 (%s)", name, (LPCSTR)printerName, (LPCSTR)caption);
        LOG_ERROR("[%s] PrinterCommunicate Printer_Send_End", name);
        flags = PRINTER_PRINT_FAIL;
    }
    if (flags == PRINTER_DONE) g_OwedPrintWork.Printed(request, index, 0, PRINT_TYPE_SALES);
    return flags;
}

void CPrintCtrlProcess::ShowPrintFailToast(int type, CString orderText)
{
    const char* const name = "CPrintCtrlProcess::ShowPrintFailToast";
    CToastRequest toast(NewToastRequest());
    if (!toast) {
        LOG_ERROR("[%s] ToastNotifyInfo Memory Malloc Fail", name);
        return;
    }
    CopyMarkup(toast->title, sizeof toast->title,
               "<b><font face=\"verdana\" size=\"10\" weight=\"900\" color=\"#2F76DE\">케스토오더</font></b>");
    if (type & PRINT_TYPE_SALES) {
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
