// RunPrintJob: one order's sheets or one sales summary on one printer, with the reports and log lines
// of its failures; the end of a job that was left to run beside the next one.
#include "PrintJob.h"
#include "CPrintBase.h"
#include "CPrintData.h"
#include "CPrintOrderSheet.h"
#include "CPrintPayment.h"
#include "CPrintPaymentDelivery.h"
#include "CPrintSales.h"
#include "CPrintSalesData.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "PrintType.h"
#include "ToastPush.h"
#include <cstring>

namespace {
const char* const kOrderName = "CPrintCtrlProcess::PrintOrderData";
const char* const kSalesName = "CPrintCtrlProcess::PrintSalesData";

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

// The root element texts come from the JSON writer: an object's text starts with its brace.
bool IsOrderObject(const CString& order)
{
    CString text = order;
    text.TrimLeft();
    return !text.IsEmpty() && text[0] == '{';
}

const char* NameOf(const CPrintJob& job) { return job.sales ? kSalesName : kOrderName; }

// A report of the job: the sales summary's without the order's number.
void Report(const CPrintJob& job, const char* what)
{
    const CString printer = PrinterNameOf(job.info);
    if (job.sales)
        ToastPush(0, "[%s] %s %s (%s)", NameOf(job), (LPCSTR)printer, what, (LPCSTR)job.caption);
    else
        ToastPush(0, "[%s] %s %s (%s)\r\nNo : %s", NameOf(job), (LPCSTR)printer, what, (LPCSTR)job.caption,
                  (LPCSTR)job.number);
}

// The job did not print whole: it is reported, and printed again on a later pass.
void FailPrint(CPrintJob& job, const char* what)
{
    job.flags |= CPrintJob::PRINT_FAIL;
    Report(job, what);
}

// The job's end answers for every write of the job: a sheet with a hole is not printed, and the
// printer's turn ends with it.
void FailEnd(CPrintJob& job)
{
    FailPrint(job, "Printer_Send_End 실패");
    LOG_ERROR("[%s] PrinterCommunicate Printer_Send_End", NameOf(job));
    job.portFailed = true;
}

bool OpenPrinter(CPrintJob& job, CPrinterCommunicate& printer, const std::function<bool()>& endsRunning)
{
    if (printer.PrinterOpen(&job.info) == 0) return true;
    // A printer that serves one connection at a time may refuse this one while the last job still ends.
    if (endsRunning && endsRunning()) {
        LOG_INFO("[%s] Printer(%d) opened again after the end of its last job", NameOf(job), job.printer + 1);
        if (printer.PrinterOpen(&job.info) == 0) return true;
    }
    LOG_ERROR("[%s] 프린터(%d) 오픈 실패. 포트 타입(%d) ;0=시리얼, 1=네트워크, 2=USB", NameOf(job), job.printer + 1,
              (int)job.info.PortType);
    job.flags |= CPrintJob::OPEN_FAIL;
    job.portFailed = true;
    return false;
}

// The job's last bytes; the wait for the printer's end of it is left to StepPrintJobEnd when it may run
// beside the next job.
void SendLast(CPrintJob& job, std::unique_ptr<CPrinterCommunicate> printer)
{
    if (job.endApart && printer->CanEndJobApart()) {
        if (printer->Printer_Send_Last() == 0) job.ending = std::move(printer);
        else FailEnd(job);
        return;
    }
    if (printer->Printer_Send_End() != 0) FailEnd(job);
}

void RunOrderJob(CPrintJob& job, const std::function<bool()>& endsRunning)
{
    const char* const name = kOrderName;
    CString order = job.text;
    CPrintData data;
    // An element that is not an order object would print as an empty sheet.
    int r = IsOrderObject(order) ? data.SetJsonData(&order) : 2;
    if (r != 0) {
        FailPrint(job, "Jsondata 세팅 실패");
        LOG_ERROR("[%s] SetJsonData Fail ErrorValue [%d] Data [%s]", name, r, (LPCSTR)LogExcerpt(order));
        return;
    }
    std::unique_ptr<CPrinterCommunicate> printer(new CPrinterCommunicate);
    if (!OpenPrinter(job, *printer, endsRunning)) return;
    for (const OrderLayout& kind : kOrderLayouts) {
        if (!(job.sheets & kind.bit)) continue;
        std::unique_ptr<CPrintBase> layout = NewOrderLayout(kind.bit);
        if (!layout) {
            LOG_ERROR("[%s] %s No Layout Type [%d]", name, kind.logName, kind.bit);
            continue;
        }
        // A sheet whose data the layout refuses, or that fails to print, does not hold up the order's
        // other sheets; a layout's failure does not say whether the data or the port failed: the job's
        // end does.
        const char* step = "SetPrintData";
        const char* what = "데이터 세팅 실패";
        r = layout->SetPrintData(printer.get(), &data, &g_PrinterSetting, job.mode, job.info.LineFeed);
        if (r == 0) {
            step = "StartPrintData";
            what = "출력 실패";
            r = layout->StartPrintData();
        }
        if (r != 0) {
            FailPrint(job, what);
            LOG_ERROR("[%s] %s %s Type [%d] Fail [%d] Data [%s]", name, kind.logName, step, job.planned, r,
                      (LPCSTR)LogExcerpt(order));
            continue;
        }
        job.sent |= kind.bit;
    }
    SendLast(job, std::move(printer));
}

void RunSalesJob(CPrintJob& job, const std::function<bool()>& endsRunning)
{
    const char* const name = kSalesName;
    std::unique_ptr<CPrinterCommunicate> printer(new CPrinterCommunicate);
    if (!OpenPrinter(job, *printer, endsRunning)) return;
    CString data = job.text;
    CPrintSalesData sales;
    int r = sales.SetJsonData(&data);
    if (r != 0) {
        FailPrint(job, "Jsondata 세팅 실패");
        LOG_ERROR("[%s] SetJsonData Fail ErrorValue [%d] Data [%s]", name, r, (LPCSTR)LogExcerpt(job.text));
    } else {
        CPrintSales sheet;
        r = sheet.SetPrintData(printer.get(), &sales, g_PrinterSetting.GetLineLengthType(), job.info.LineFeed);
        if (r != 0) {
            FailPrint(job, "데이터 세팅 실패");
            LOG_ERROR("[%s] PrintPayment SetPrintData Fail [%d] Data [%s]", name, r, (LPCSTR)LogExcerpt(job.text));
        } else if ((r = sheet.StartPrintData()) != 0) {
            FailPrint(job, "출력 실패");
            LOG_ERROR("[%s] PrintPayment StartPrintData Fail [%d] Data [%s]", name, r, (LPCSTR)LogExcerpt(job.text));
        } else {
            job.sent = PRINT_TYPE_SALES;
        }
    }
    SendLast(job, std::move(printer));
}
}

CString PrinterNameOf(const PRINT_INFO& info) { return CString(info.Name, (int)strnlen(info.Name, sizeof info.Name)); }

void RunPrintJob(CPrintJob& job, const std::function<bool()>& endsRunning)
{
    if (job.sales) RunSalesJob(job, endsRunning);
    else RunOrderJob(job, endsRunning);
}

bool StepPrintJobEnd(CPrintJob& job, DWORD* waitMs, HANDLE* event)
{
    *waitMs = 0;
    *event = nullptr;
    if (!job.ending) return true;
    int r = 0;
    if (!job.ending->Printer_Step_End(waitMs, &r)) {
        *event = job.ending->Printer_End_Event();
        return false;
    }
    if (r != 0) FailEnd(job);
    job.ending.reset();
    return true;
}
