// The print worker: takes the events the event worker forwards and prints them on the configured printers.
#pragma once

#include "CBaseCtrlProcess.h"
#include "COwedPrintWork.h"
#include "PrintInfo.h"
#include "PrintType.h"
#include <vector>

// How long the stop waits for the job in progress; the program's is 20 s (its own file, so that a test
// build can shorten it).
extern const DWORD g_dwPrintStopWaitMs;
// At the program's end, how much longer a job that outlasted that wait is given to end and record
// itself before the process ends; not at the session's end, which the system keeps short.
extern const DWORD g_dwPrintLateEndWaitMs;

class CPrintCtrlProcess : public CBaseCtrlProcess {
public:
    // Every this many failing passes with an open failure send one report instead of one each.
    enum { OPEN_FAIL_REPORT_COUNT = 5 };
    // Result of PrintProcess for an event id it does not know.
    enum { PRINT_RESULT_NOT_SUPPORTED = 6 };
    // Result of PrintOrderData when the data holds no order.
    enum { PRINT_RESULT_NO_ORDER = 8 };
    // A printer's turn in a round: after this, the requests it has not reached wait for the next round.
    enum { PASS_SLICE_MS = 500 };
    // A printer that lost its turn to a test page is tried again after this.
    enum { TURN_RETRY_MS = 200 };

    CPrintCtrlProcess();
    ~CPrintCtrlProcess() override;

    int StartCtrlProcess() override;
    static unsigned __stdcall ThreadPrintCtrlProcess(void* param);

    // Sets one forwarded request up for its passes (what it asks to print, and on which printer):
    // 0, the set-up's result, or 6 for an unknown event id. Only a request set up with 0 and with
    // something owed goes on to printing.
    int PrintProcess(COwedRequest& request);
    // 0 set up (also when nothing is to print), 8 no order in the data, 1 no printer records.
    int PrintOrderData(COwedRequest& request, int type, int mode);
    // 0 set up or answered with "SHOW_POPUP", or 1 when the printer records cannot be copied.
    int PrintSalesData(COwedRequest& request, int type, int mode);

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
    // Acknowledged orders that will not print (their request could not be queued or set up): one
    // report naming them and the failure toast of the first. name: the caller's log name.
    void ReportOrdersNotPrinted(const char* name, int eventType, const CString& data);

protected:
    // The stop waits for the job in progress, which ends within the ports' own time-outs.
    DWORD StopWaitMs() const override { return g_dwPrintStopWaitMs; }

private:
    // The worker's loop: new requests are set up, the printers that owe something due are given a
    // pass, and between rounds the thread waits for a request, the next due pass or the exit request.
    void RunPrintLoop(const char* logName);
    void StartRequest(std::unique_ptr<COwedRequest> request, ULONGLONG now, std::vector<COwedRequest*>& fresh);
    // One pass of every printer that owes something due, then the round's toast and counts.
    void RunRound(ULONGLONG now, const std::vector<COwedRequest*>& fresh);
    // One pass on printer index over due, oldest first, one job per order, until a port failure
    // (*failedAt: the first request the failure left owed, due.size() when none) or the end of its turn
    // (*reached: the requests the pass got to, due.size() when all). The printer's flags (0, 1 or 3);
    // failing: the requests whose sheets did not all print.
    int PrintOnPrinter(int index, const PRINT_INFO& info, const std::vector<COwedRequest*>& due, size_t* failedAt,
                       size_t* reached, std::vector<COwedRequest*>& failing);
    int PrintSalesOnPrinter(int index, const PRINT_INFO& info, COwedRequest& request);
    // Printer index's lock was busy before request i of its pass: the pass reached only the requests
    // before it (*reached), and the printer's next turn is put off a little, with no pass counted.
    void LoseTurn(int index, size_t i, size_t* reached);
    // After the last pass: what printer index still owed of the request is reported by the orders'
    // numbers.
    void ReportGivenUp(int index, const PRINT_INFO& info, const COwedRequest& request);
    // Requests a printer's backlog gave up beyond its ceiling; reached: the first since it last worked.
    void ReportBacklogCut(int index, const std::vector<COwedRequest*>& cut, bool reached);
    // The numbers of the orders printer index still owes sheets of.
    static CString LeftNumbers(int index, const COwedRequest& request);
    // After a pass that failed: the open-failure count and its report every fifth time.
    void CountOpenFailure(const char* name, const CString& caption, const CString* orderNo);
    // The "SHOW_POPUP" job for the agent program.
    static void RequestShowPopup(const char* name, const char* message);

    static void WakePrintWorker();

    int m_nOpenFailCount;  // failing passes with an open failure since the last clean pass or report; worker thread only
};

extern CPrintCtrlProcess g_PrintCtrlProcess;
