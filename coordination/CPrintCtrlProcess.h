// The print worker: takes the events the event worker forwards and prints them on the configured printers.
#pragma once

#include "CBaseCtrlProcess.h"
#include "PrintInfo.h"
#include "PrintType.h"
#include <vector>

class CPrintCtrlProcess : public CBaseCtrlProcess {
public:
    // Passes of one request over the printers still to be tried.
    enum { MAX_PRINT_PASSES = 4 };
    // Every this many failing passes with an open failure send one report instead of one each.
    enum { OPEN_FAIL_REPORT_COUNT = 5 };
    // Result of PrintProcess for an event id it does not know.
    enum { PRINT_RESULT_NOT_SUPPORTED = 6 };
    // Result of PrintOrderData when the data holds no order.
    enum { PRINT_RESULT_NO_ORDER = 8 };

    CPrintCtrlProcess();
    ~CPrintCtrlProcess() override;

    int StartCtrlProcess() override;
    static unsigned __stdcall ThreadPrintCtrlProcess(void* param);

    // One forwarded event: 0, the print operation's result, or 6 for an unknown event id.
    int PrintProcess(int eventType, CString* data);
    // 0 carried out (also when printing failed), 8 no order in the data, 1 no printer records.
    int PrintOrderData(CString* data, int type, int mode);
    // 0, or 1 when the printer records cannot be copied.
    int PrintSalesData(CString* data, int type, int mode);

    // 1 when an element of the JSON array has "status" equal to status (case ignored).
    static int IsIncludeStatusData(CString* data, const char* status);
    // The PRINT_TYPE bits this printer prints of a request.
    static int GetRealUsePrintType(int type, const PRINT_INFO* info, int mode, int anyOrderSheet, int anyPayment);
    // 1 when the record names a complete port for its port type.
    static int IsSetPrinterData(const PRINT_INFO* info);
    // The request's caption for reports; also stored in *out when out is given.
    static CString GetPrintRequestCaption(int type, int mode, CString* out);
    // Posts the toast of a failed print to the main window and returns at once.
    void ShowPrintFailToast(int type, CString orderText);
    // Acknowledged orders that will not print (their request could not be queued): one report
    // naming them and the failure toast of the first. name: the caller's log name.
    void ReportOrdersNotPrinted(const char* name, int eventType, const CString& data);

protected:
    void HandleEvent(int eventType, CString& data) override;

private:
    // Prints what is still owed on one printer in one pass, one job per order; the printer's flags
    // (0, 1 or 3). printed[k]: the sheets of order k this printer has printed in this request.
    int PrintOrdersOnPrinter(int index, const PRINT_INFO& info, int bits, int mode, const CString& caption,
                             const CStringArray& orders, const CStringArray& numbers, std::vector<int>& printed);
    int PrintSalesOnPrinter(int index, const PRINT_INFO& info, CString* data, const CString& caption);
    // After the last pass: what printer index still owed (owed[k]: the sheets of order k) is
    // reported by the orders' numbers.
    void ReportGivenUp(int index, const PRINT_INFO& info, const CString& caption, const CStringArray& numbers,
                       const std::vector<int>& owed);
    // After a pass that failed: the open-failure count and its report every fifth time.
    void CountOpenFailure(const char* name, const CString& caption, const CString* orderNo);
    // The "SHOW_POPUP" job for the agent program.
    static void RequestShowPopup(const char* name, const char* message);

    int m_nOpenFailCount;  // failing passes with an open failure since the last clean pass or report; worker thread only
};

extern CPrintCtrlProcess g_PrintCtrlProcess;
