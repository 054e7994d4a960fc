// One job of a printer's lane: one order's owed kinds of sheet, or one sales summary, on one printer.
#pragma once

#include "CPrinterCommunicate.h"
#include "PrintInfo.h"
#include "afxstr.h"
#include <functional>
#include <memory>

struct COwedRequest;

// Everything the job needs is copied in when the print worker hands it out, so the lane's threads read
// nothing the print worker changes; the results go back with it.
struct CPrintJob {
    // Outcome, as a pass counts it; a lost turn is none of the flags: nothing was tried.
    enum { DONE = 0, PRINT_FAIL = 1, OPEN_FAIL = 3, TURN_LOST = 4 };

    int printer = 0;                  // index
    PRINT_INFO info = {};             // the printer's record when the job was planned
    COwedRequest* request = nullptr;  // the print worker's own; the lane never reads it
    int requestId = 0;                // journal id, published while the job is in hand
    int order = 0;                    // index of the order in the request
    bool sales = false;
    CString text;                     // the order's element, or the whole summary
    CString number;                   // the order's "no"
    CString caption;
    int mode = 0;
    int planned = 0;                  // what the printer prints of the request, for the log
    int sheets = 0;                   // the kinds this job prints
    bool endApart = false;            // its end may run beside the next job

    int flags = DONE;
    int sent = 0;                     // kinds that went out whole; they count once the job ended well
    bool portFailed = false;          // the open or the job's end failed: the printer's pass ends
    std::unique_ptr<CPrinterCommunicate> ending;  // the printer, while the job's end runs apart
};

// The record's name up to its field's end.
CString PrinterNameOf(const PRINT_INFO& info);

// Prints the job on its printer: opens the port, runs its layouts and sends the job's last bytes. A job
// that may end apart, on a port that can, comes back with its printer in job.ending for StepPrintJobEnd;
// otherwise it has ended. endsRunning: waits for this printer's jobs still ending and says whether any
// was, so that a printer that takes one connection at a time is opened once more before it fails.
void RunPrintJob(CPrintJob& job, const std::function<bool()>& endsRunning);
// One step of the end of a job that RunPrintJob left ending, which never waits: false while the end
// waits on the printer, with in waitMs the time until its next step at the latest and in event what is
// set sooner (NULL: only the time); true once it has ended and its printer is closed.
bool StepPrintJobEnd(CPrintJob& job, DWORD* waitMs, HANDLE* event);
