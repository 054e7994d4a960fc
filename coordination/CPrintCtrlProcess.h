// The print worker: takes the events the event worker forwards and prints them on the configured printers.
#pragma once

#include "CBaseCtrlProcess.h"
#include "COwedPrintWork.h"
#include "CPrintLane.h"
#include "PrintInfo.h"
#include "PrintType.h"
#include <memory>
#include <set>
#include <utility>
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
    // A printer that lost its turn to a test page is tried again after this.
    enum { TURN_RETRY_MS = 200 };
    // The log names of the order and the sales summary printing.
    static const char* const ORDER_NAME;
    static const char* const SALES_NAME;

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
    // Posts the toast of a failed print to the main window and returns at once. givenUp: the last pass
    // of a sales summary failed, and it is not tried again.
    void ShowPrintFailToast(int type, CString orderText, bool givenUp = false);
    // Acknowledged orders that will not print (their request could not be queued or set up): one
    // report naming them and the failure toast of the first. name: the caller's log name.
    void ReportOrdersNotPrinted(const char* name, int eventType, const CString& data);

protected:
    // The stop waits for the job in progress, which ends within the ports' own time-outs.
    DWORD StopWaitMs() const override { return g_dwPrintStopWaitMs; }

private:
    // What the print worker knows of one printer's pass: it starts with what is due on the printer,
    // oldest first, takes in what falls due while it runs, and ends once its last job has come back
    // after a port failure, a lost turn or the end of what is owed.
    struct CPrinterPass {
        bool open = false;
        std::vector<COwedRequest*> due;   // pinned while the pass holds them
        std::set<std::pair<const COwedRequest*, int>> handed;  // (request, order) jobs of this pass
        std::set<const COwedRequest*> announced;  // requests whose start on the printer is logged
        std::vector<COwedRequest*> failing;       // requests whose sheets did not all print, in order
        int flags = 0;          // CPrintJob flags of the pass
        int inFlight = 0;       // jobs handed whose results have not come
        size_t failedAt = 0;    // index in due of the first port failure, due.size() when none
        size_t lostAt = 0;      // index in due of a turn lost to a test page, due.size() when none
        bool stopping = false;  // no job is handed any more
    };

    // The worker's loop: new requests are set up, the lanes' results recorded, the owed work planned
    // again from today's settings, each free lane handed its next job; between turns the thread waits
    // for a request, a result, the next due pass or the exit request.
    void RunPrintLoop(const char* logName);
    void StartRequest(std::unique_ptr<COwedRequest> request, ULONGLONG now);
    // What each printer prints of every owed request by today's settings (when they changed, or when
    // force); a kind no printer prints any more is said and closed (true then).
    bool Plan(const PRINT_INFO infos[MAX_PRINTER_COUNT], bool force);
    static void WantedSheets(const COwedRequest& request, const PRINT_INFO infos[MAX_PRINTER_COUNT],
                             int want[MAX_PRINTER_COUNT]);
    void SayNoPrinter(const COwedRequest& request, int closed, const std::vector<int>& byOrder);
    // A reprint's sheet without any printer: the agent shows the pop-up.
    static void SayMissing(const COwedRequest& request);
    // The next job of printer index's pass, when its lane is free; a pass without jobs left ends. true
    // when it handed a job, or opened or ended the pass.
    bool Dispatch(int index, const PRINT_INFO& info, ULONGLONG now);
    // The lanes' results: recorded, and a pass whose last result came is ended.
    bool TakeResults(ULONGLONG now);
    void OnResult(int index, std::unique_ptr<CPrintJob> job, ULONGLONG now);
    void EndPrinterPass(int index, ULONGLONG now);
    // After a pass on printer index: its toast and its count of open failures.
    void ShowPassOutcome(int index, int flags, const std::vector<COwedRequest*>& failing,
                         const std::vector<COwedRequest*>& givenUp, ULONGLONG now);
    // At the stop: no job is handed any more, the jobs out come back and are recorded, the lanes end.
    void FinishLanes();
    bool IsAnyPassOpen() const;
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
    // the print worker's thread only
    std::unique_ptr<CPrintLane> m_lanes[MAX_PRINTER_COUNT];
    CPrinterPass m_passes[MAX_PRINTER_COUNT];
    PRINT_INFO m_planned[MAX_PRINTER_COUNT];  // the records the owed work was last planned with
    // The next turn plans again: nothing is planned yet, or a job came back with kinds unprinted.
    bool m_replanDue = true;
    // When each printer's failing pass last showed its toast and counted its open failure (0: never).
    ULONGLONG m_toastedAt[MAX_PRINTER_COUNT] = {};
    ULONGLONG m_countedAt[MAX_PRINTER_COUNT] = {};
    // The requests of each printer's last failing pass, by serial: one of them may have been freed since.
    std::vector<LONG> m_shownFor[MAX_PRINTER_COUNT];
};

extern CPrintCtrlProcess g_PrintCtrlProcess;
