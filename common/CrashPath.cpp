// CrashPath: the crashes of a process from the filter to the process end.
//
// Once a crash has begun nothing here waits without end, starts a thread or loads a library: the
// crashed thread may hold any lock (the process heap's, inside HeapAlloc or HeapFree; the log's; the
// profile functions'), and another thread may hold the loader's lock for good (a library whose
// start-up never ends), which a new thread, a library load, a resource and even the executable's
// path need. So the threads are made, and the dump library loaded, at start-up:
// - the evidence helper writes the dumps and their records, one crash after the other. Before each
//   it locks and unlocks every heap: while a crashed thread holds one, it cannot, and that thread
//   writes its evidence itself once kHelperTakeMs have passed (it may take again the locks it
//   holds), unless the helper is at work on another crash's evidence and keeps moving;
// - the notice helper shows the notice after a stack overflow, which leaves the crashed thread no
//   room for a window;
// - the guard ends the process when the way of a crash stops moving.
//
// One dump at a time: the dump library's functions are single-threaded, and a second dump beside the
// first faults inside it. A crash whose dump would start while another is being written waits while
// that one moves, up to its own deadline, and is recorded as not written when the bound passes. A
// fault on the crash path itself (inside the dump function, or on a helper) is no new crash: the crash
// in hand is recorded as not written, no other dump is started, and after a fault inside the dump
// function none is tried again.
//
// The bounds, from the crash:
// - the record: "not written" is on disk before any dump begins, whoever writes it, and is rewritten
//   once the dump is written. A dump is tried only when the loader's lock comes free within
//   kLoaderWaitMs (2 s): the dump library takes it, and so does a thread that starts or ends, which
//   then waits for a heap the crashed thread holds; otherwise the record says at once that the dump
//   was not written. A dump still being written (its writer uses the processor or reports progress)
//   is waited for up to g_dumpEndMs (5 minutes) after the crash; a dump the crashed thread writes
//   itself gets the guard's end of the process at that deadline; a helper's dump whose writer stands
//   still for kStallMs (15 s) is taken as held up: the record then names the dump file and says it was
//   not written, at most kHelperTakeMs + kStallMs + 1 s after the crash or after the writer last
//   moved. Every record is written by the crash path's own INI writer (CrashRecordFile), never
//   through the profile functions, whose lock another thread may hold while it waits for the crashed
//   thread's heap;
// - the notice comes once the record is written, or after g_noticeWaitMs (60 s) of a dump still being
//   written. Its report and crash log tool get kNoticeStartMs (45 s) to make way for its message box,
//   which is not tried while another thread holds the loader's lock (its dialog is a resource) and
//   gets kBoxShowMs (10 s) to come up; a notice that cannot come up is given up. Once the box is up
//   the process waits for the staff's answer. A notice helper that stands still outside those steps
//   is waited for kNoticeHelperStallMs (20 s). One notice per process: a later crash writes its own
//   dump and record, and then waits with the notice standing;
// - the end: a crash's filter returns once every crash in hand has its record and no notice stands;
//   the system then ends the process. If it has not done so within g_systemEndMs (5 s), or if a crash
//   path stands still for kGuardStallMs (30 s) anywhere else, the guard ends it with the exception's
//   code. The program's normal end waits for a crash in progress (AwaitCrashInProgress) and then ends
//   the process as the crash does, never as a healthy one.
#include "CrashPath.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "CrashRecordFile.h"
#include "CrashThread.h"
#include <dbghelp.h>
#include <cstdio>
#include <cstring>

namespace {
typedef BOOL(WINAPI* MiniDumpWriteDumpFunction)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                 PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                                 PMINIDUMP_CALLBACK_INFORMATION);

const char kFilterName[] = "CSelfDump::CbTopLevelExceptionFilter";
const char kEndName[] = "CSelfDump::AwaitCrashInProgress";
const DWORD kPollMs = 20;
const DWORD kHelperTakeMs = 3000;
const DWORD kStallMs = 15000;
const DWORD kNoticeWaitMs = 60000;
const DWORD kDumpEndMs = 300000;
const DWORD kNoticeStartMs = 45000;
const DWORD kBoxShowMs = 10000;
const DWORD kSystemEndMs = 5000;
const DWORD kGuardStallMs = 30000;
const DWORD kGuardLookMs = 100;
// How long a notice helper that stands still outside its deadlines is waited for (below the guard's).
const DWORD kNoticeHelperStallMs = 20000;
// How long a dump waits for the loader's lock to come free before it is given up.
const DWORD kLoaderWaitMs = 2000;

DWORD g_noticeWaitMs = kNoticeWaitMs;  // set by tests only, before any crash
DWORD g_dumpEndMs = kDumpEndMs;
DWORD g_systemEndMs = kSystemEndMs;

MiniDumpWriteDumpFunction g_writeDump = nullptr;

// What the guard watches of each crash. The stage's deadline is a tick (0: none); the beat moves
// whenever a crash path does something; the thread that does the work in hand counts as moving while
// it uses the processor.
enum E_STAGE {
    STAGE_IDLE = 0,      // not on its way (yet, or its filter has returned in a process that goes on)
    STAGE_EVIDENCE = 1,  // dump and record; the notice before its box; the waits after the notice
    STAGE_NOTICE = 2,    // the notice before its box
    STAGE_BOX = 3,       // the box called, not up yet
    STAGE_BOX_UP = 4,    // the box up: the staff's answer is waited for
    STAGE_WAITING = 5,   // done, waiting for the other crashes in hand (their own stages are watched)
    STAGE_ENDING = 6,    // the filter has returned: the system ends the process
};

// One crash in hand. Kept in static storage: a helper still busy when the crashed thread stops
// waiting for it must not find it gone. Crashes beyond the slots are handled on their own thread.
const size_t kDumpPathSize = 1400;
struct CCrash {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;               // of the crashed thread
    HANDLE volatile thread;       // the crashed thread, opened by the filter (its processor time), until it returns
    SYSTEMTIME time;              // read first thing by the filter
    ULONGLONG tick;               // GetTickCount64 at the same moment
    volatile LONG ready;          // 1 once the fields above are filled: the helper may take it
    volatile LONG dumpTaken;      // 1 once a thread has taken the dump
    volatile LONG takenByHelper;  // 1 when that thread is the evidence helper
    volatile LONG recordDue;      // 1 once the dump folder was found: the crash gets its record
    volatile LONG recordForced;   // 1 once the crashed thread has written it in place of a held-up helper
    volatile LONG recordDone;     // 1 once the record is final (the dump's outcome known), or none is due
    volatile LONG recordFailed;   // 1 when the final record could not be written: the guard tries it again
    volatile LONG recordWanted;   // 1: the crashed thread has no stack left to write it; the guard writes it
    volatile LONG dumpWritten;    // 1 once the dump function has said it wrote the dump
    volatile LONG dumpHeldUp;     // 1 when the dump was not tried: another thread held the loader's lock
    volatile LONG dumpTurnLost;   // 1 when the dump was not tried: another crash's dump held the library too long
    volatile LONG noticeTaken;    // 1 once a thread has taken the crash's notice step
    volatile LONG noticeDone;     // 1 once that step has ended: the notice shown, skipped or cut short
    volatile LONG filterDone;     // 1 once the filter has returned
    volatile LONG dumpNamed;      // 1 once dumpPath and fileTime name the dump file
    volatile LONG progress;       // moved by the dump's callbacks, and while its wait for the library moves
    volatile LONG stage;          // E_STAGE
    volatile LONGLONG deadline;   // the stage's, a tick; 0: none
    char* dumpPath;               // kDumpPathSize bytes
    SYSTEMTIME fileTime;
    SYSTEMTIME recordTime;        // names its record's section; under the record writers' turn
    volatile LONG recordNamed;    // 0: no record yet; 1: named by the crash's time; 2: by the dump file's
};
const LONG kSlots = 16;
CCrash g_crashes[kSlots];
char g_dumpPaths[kSlots][kDumpPathSize];
char g_spareDumpPath[kDumpPathSize];  // crashes beyond the slots share it
volatile LONG g_nCrashes = 0;  // slots handed out

// The helpers, made once.
volatile LONG g_prepared = 0;
HANDLE g_evidenceWake = nullptr;   // auto-reset: a crash waits for the evidence helper
HANDLE g_noticeWake = nullptr;     // auto-reset: a crash's notice waits for the notice helper
HANDLE g_guardWake = nullptr;      // manual: a crash is on its way
HANDLE g_evidenceThread = nullptr;
DWORD g_evidenceId = 0, g_noticeId = 0, g_guardId = 0;
// Further threads that exist only for the crash path (the notice's report sender), by id.
const LONG kMaxPathThreads = 4;
volatile DWORD g_pathThreads[kMaxPathThreads];
volatile LONG g_nPathThreads = 0;
volatile LONG g_guardRunning = 0;  // the guard thread was made: it writes the records no other thread can
volatile LONG g_helperGone = 0;    // the evidence helper faulted: it takes no more crashes
CCrash* volatile g_helperCrash = nullptr;    // the crash whose evidence the helper is writing
CCrash* volatile g_noticeHandOff = nullptr;  // the crash whose notice the notice helper is to show
CCrash* volatile g_noticeOwner = nullptr;    // the crash whose notice runs (the process's one)

volatile LONGLONG g_beat = 0;
volatile DWORD g_exitCode = EXCEPTION_NONCONTINUABLE_EXCEPTION;

// The dump library's one user at a time, by thread id (0: none), the crash it writes for, and the
// thread inside the dump function itself.
volatile LONG g_dumpOwner = 0;
CCrash* volatile g_dumpCrash = nullptr;
volatile LONG g_inDumpFunction = 0;
volatile LONG g_dumpBroken = 0;  // the dump function faulted: no dump is tried again
// Held by a crashed thread through its own dump; under the dump's turn, so one is enough. Made at
// start-up and never destroyed: the process's exit must not let go of a lock a crashed thread holds.
CCrashLoaderLock* g_dumpLoader = nullptr;

bool Take(volatile LONG* taken) { return InterlockedCompareExchange(taken, 1, 0) == 0; }

void Beat() { InterlockedExchange64(&g_beat, (LONGLONG)GetTickCount64()); }

LONG SlotsInUse() { return g_nCrashes < kSlots ? g_nCrashes : kSlots; }

void EnterStage(CCrash* crash, E_STAGE stage, DWORD deadlineMs)
{
    InterlockedExchange64(&crash->deadline, deadlineMs == INFINITE ? 0 : (LONGLONG)(GetTickCount64() + deadlineMs));
    InterlockedExchange(&crash->stage, stage);
    Beat();
}

bool HelperUsable() { return g_evidenceThread && !g_helperGone; }

bool FolderExists(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// How long a thread at work has stood still: neither its processor time nor a progress count moved.
class CMoveWatch {
public:
    CMoveWatch() : m_lastMove(GetTickCount64()), m_lastCpu(0), m_lastProgress(0) {}
    ULONGLONG StillFor(HANDLE thread, LONG progress)
    {
        const ULONGLONG now = GetTickCount64();
        const ULONGLONG cpu = CrashThreadCpuTime(thread);
        if (cpu != m_lastCpu || progress != m_lastProgress) {
            m_lastCpu = cpu;
            m_lastProgress = progress;
            m_lastMove = now;
        }
        return now - m_lastMove;
    }

private:
    ULONGLONG m_lastMove;
    ULONGLONG m_lastCpu;
    LONG m_lastProgress;
};

// The thread that writes a crash's dump: the helper's, or the crashed thread's own.
HANDLE WriterOf(const CCrash* crash)
{
    if (!crash) return nullptr;
    return crash->takenByHelper ? g_evidenceThread : crash->thread;
}

// Leaves the stack of a helper that writes the dump out of it: it has no part in the crash, and
// some systems put its whole stack reservation in (megabytes, where the dumps of a day get one in
// all). Every callback moves the crash's progress: a dump that calls back is being written.
struct CDumpCallbackState {
    DWORD writer;
    CCrash* crash;
};
BOOL CALLBACK DumpCallback(PVOID param, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output)
{
    const CDumpCallbackState* state = static_cast<const CDumpCallbackState*>(param);
    InterlockedIncrement(&state->crash->progress);
    if (!input || !output) return FALSE;
    switch (input->CallbackType) {
    case ThreadCallback:
    case ThreadExCallback:
        if (input->Thread.ThreadId == state->writer && state->writer != state->crash->threadId)
            output->ThreadWriteFlags &= ~ThreadWriteStack;
        return TRUE;
    case IncludeThreadCallback:
    case IncludeModuleCallback:
    case ModuleCallback: return TRUE;
    default: return FALSE;
    }
}

// One writer of the records at a time, so that a record is never left older than what is known: the
// wait is bounded, since the other writer may be held up by a lock the crashed thread holds.
volatile LONG g_recordBusy = 0;
const DWORD kRecordBusyMs = 5000;
// How long a crashed thread without stack waits for the guard to write its record.
const DWORD kRecordWantedMs = 10000;

bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wSecond == b.wSecond && a.wMinute == b.wMinute && a.wHour == b.wHour && a.wDay == b.wDay &&
           a.wMonth == b.wMonth && a.wYear == b.wYear;
}

bool SameMillisecond(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wMilliseconds == b.wMilliseconds && SameSecond(a, b);
}

// The time that names a crash's section: the dump file's (or, without one, the crash's), moved on by a
// millisecond within its second while another crash's record has it, so that two crashes of the same
// moment never write one section.
SYSTEMTIME SectionTime(const CCrash* crash, SYSTEMTIME time)
{
    for (int tries = 0; tries < 1000; ++tries) {
        bool taken = false;
        const LONG count = SlotsInUse();
        for (LONG i = 0; i < count && !taken; ++i) {
            const CCrash* other = &g_crashes[i];
            taken = other != crash && other->recordNamed && SameMillisecond(other->recordTime, time);
        }
        if (!taken) break;
        time.wMilliseconds = (WORD)((time.wMilliseconds + 1) % 1000);
    }
    return time;
}

// The crash's record, one section rewritten as more becomes known: whether the dump was written is
// read under the writers' turn, so the last write says what is true. final: the dump has its outcome
// (or was never tried); a provisional record (the dump may never end) says it is not written and
// is skipped once a final one is there.
void WriteRecord(CCrash* crash, bool final, bool lastResort = false)
{
    CCrashTurn turn(&g_recordBusy, kRecordBusyMs, kPollMs);
    if (!final && crash->recordDone) return;
    const LONG named = crash->dumpNamed ? 2 : 1;
    if (crash->recordNamed != named) {
        crash->recordTime = SectionTime(crash, named == 2 ? crash->fileTime : crash->time);
        InterlockedExchange(&crash->recordNamed, named);
    }
    const BOOL written = CSelfDump::WriteCrashDumpLog(named == 2 ? crash->dumpPath : "", &crash->recordTime,
                                                      named == 2 && crash->dumpWritten != 0, lastResort);
    if (final) {
        InterlockedExchange(&crash->recordFailed, written ? 0 : 1);
        InterlockedExchange(&crash->recordDone, 1);
    }
    Beat();
}

// What is left of the time a crash's dump gets: until g_dumpEndMs after the crash.
DWORD DumpTimeLeft(const CCrash* crash)
{
    if (g_dumpEndMs == INFINITE) return INFINITE;
    const ULONGLONG passed = GetTickCount64() - crash->tick;
    return passed >= g_dumpEndMs ? 1 : (DWORD)(g_dumpEndMs - passed);
}

// The dump library for one crash's dump. A dump in progress is waited for while it moves (and the
// wait moves this crash's progress, so that whoever watches this writer sees it at work); not once it
// has stood still for kStallMs, nor past this crash's own deadline.
class CDumpTurn {
public:
    explicit CDumpTurn(CCrash* crash) : m_held(false)
    {
        const LONG self = (LONG)GetCurrentThreadId();
        CMoveWatch holder;
        const CCrash* seen = nullptr;
        for (;;) {
            if (g_dumpBroken) return;
            if (InterlockedCompareExchange(&g_dumpOwner, self, 0) == 0) {
                g_dumpCrash = crash;
                m_held = true;
                return;
            }
            const CCrash* in = g_dumpCrash;
            if (in != seen) {
                seen = in;
                holder = CMoveWatch();
            }
            if (holder.StillFor(WriterOf(in), in ? in->progress : 0) >= kStallMs || DumpTimeLeft(crash) <= 1) return;
            InterlockedIncrement(&crash->progress);
            Beat();
            Sleep(kPollMs);
        }
    }
    ~CDumpTurn()
    {
        if (!m_held) return;
        g_dumpCrash = nullptr;
        InterlockedExchange(&g_dumpOwner, 0);
    }
    CDumpTurn(const CDumpTurn&) = delete;
    CDumpTurn& operator=(const CDumpTurn&) = delete;
    bool IsHeld() const { return m_held; }

private:
    bool m_held;
};

// The dump file's name. Names have whole seconds: a dump named in the second of the one before it
// waits for the next, so that it never takes an earlier dump's file. One namer at a time, with a
// bounded wait: the other may be held up by a lock a crashed thread holds.
volatile LONG g_nameBusy = 0;
SYSTEMTIME g_lastDumpTime;  // under the namers' turn: the second that named the last dump
void NameDump(CCrash* crash)
{
    CCrashTurn turn(&g_nameBusy, kRecordBusyMs, kPollMs);
    for (DWORD waited = 0;; waited += kPollMs) {
        CSelfDump::MakeDumpFileName(crash->dumpPath, kDumpPathSize, &crash->fileTime);
        if (!SameSecond(crash->fileTime, g_lastDumpTime) || waited > 1500) break;
        Sleep(kPollMs);
    }
    g_lastDumpTime = crash->fileTime;
    InterlockedExchange(&crash->dumpNamed, 1);
}

// The dump of the crash and its record, in a dump folder that exists: on record as not written before
// the dump begins (before it waits for another crash's dump, too), and again once it is written. A
// dump cut short (the process ends, its writer faults, it never ends and the guard ends the process
// at its deadline) still leaves its record.
void WriteDump(CCrash* crash)
{
    InterlockedExchange(&crash->recordDue, 1);
    if (!g_writeDump || g_dumpBroken) {
        WriteRecord(crash, true);
        return;
    }
    NameDump(crash);
    CScopedHandle file(CreateFileA(crash->dumpPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        WriteRecord(crash, true);
        return;
    }
    WriteRecord(crash, false);
    CDumpTurn turn(crash);
    if (!turn.IsHeld()) {
        InterlockedExchange(&crash->dumpTurnLost, g_dumpBroken ? 0 : 1);
        WriteRecord(crash, true);
        return;
    }
    CSelfDump::DeleteOldDumpFiles();
    const bool crashed = GetCurrentThreadId() == crash->threadId;
    // The helper only looks whether the loader's lock is free, so that the notice's window can still
    // be made while its dump goes on; the crashed thread keeps it through its dump, so that no thread
    // that starts meanwhile takes it and then waits for a heap this thread holds.
    if (!g_dumpLoader->Take(kLoaderWaitMs)) {
        InterlockedExchange(&crash->dumpHeldUp, 1);
        WriteRecord(crash, true);
        return;
    }
    if (!crashed) g_dumpLoader->Release();
    MINIDUMP_EXCEPTION_INFORMATION info;
    info.ThreadId = crash->threadId;
    info.ExceptionPointers = crash->exception;
    info.ClientPointers = FALSE;  // this process's own memory
    CDumpCallbackState state = { GetCurrentThreadId(), crash };
    MINIDUMP_CALLBACK_INFORMATION callback = { &DumpCallback, &state };
    // Nothing else watches this thread's own dump: one that never ends (a spin in a corrupt heap)
    // ends with the process at its deadline, its record already written.
    if (crashed) EnterStage(crash, STAGE_EVIDENCE, DumpTimeLeft(crash));
    InterlockedExchange(&g_inDumpFunction, (LONG)GetCurrentThreadId());
    BOOL written = g_writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal,
                               crash->exception ? &info : nullptr, nullptr, &callback);
    InterlockedExchange(&g_inDumpFunction, 0);
    if (crashed) EnterStage(crash, STAGE_EVIDENCE, INFINITE);
    g_dumpLoader->Release();
    if (written) InterlockedExchange(&crash->dumpWritten, 1);
    WriteRecord(crash, true);
}

// Whether the crash gets a record: only when its dump folder exists.
bool HasDumpFolder()
{
    if (CSelfDump::GetVariant() == SELFDUMP_LAUNCHER) return FolderExists(CSelfDump::GetDumpFolder());
    // The main program runs for days: the dump goes to the crash day's folder, which the daily log
    // creates when it opens that day's file.
    return CSelfDump::UpdateDumpFolder() == 0 && FolderExists(CSelfDump::GetDumpFolder());
}

// The dump and its record, for whichever program's filter. Without the dump folder no record is
// due, and the crash's evidence is done.
void WriteEvidence(CCrash* crash)
{
    if (HasDumpFolder()) WriteDump(crash);
    InterlockedExchange(&crash->recordDone, 1);
    Beat();
}

// The record written by the crashed thread in place of a helper that is held up in the dump: it names
// the dump file (if it was made) and says whether the dump was written; a dump not finished was not.
// Should the helper's dump still end, its record then says so in the same section. why: the log
// line's reason, or null for none (a thread whose stack is used up).
void ForceRecord(CCrash* crash, const char* why)
{
    if (crash->recordDone || !Take(&crash->recordForced)) return;
    // After a stack overflow this thread has no room for the writing: the guard does it.
    if (CSelfDump::IsStackOverflow(crash->exception) && g_guardRunning) {
        InterlockedExchange(&crash->recordWanted, 1);
        for (DWORD waited = 0; !crash->recordDone && waited < kRecordWantedMs; waited += kPollMs) Sleep(kPollMs);
        return;
    }
    if (!crash->recordDue && !HasDumpFolder()) {
        InterlockedExchange(&crash->recordDone, 1);
        return;
    }
    WriteRecord(crash, true);
    if (why && !crash->dumpWritten) LOG_ERROR("[%s] %s: recorded as not written", kFilterName, why);
}

// The notice, shown by the first crash of the process only; a crash that comes later, or while it
// stands, only says it skipped it (and waits with it before its filter returns).
void FinishCrash(CCrash* crash)
{
    if (!CSelfDump::TakeCustomizeFunction()) {
        LOG_INFO("[%s] KestoOrder App crash occured. Skipped customize function.", kFilterName);
    } else {
        g_noticeOwner = crash;
        EnterStage(crash, STAGE_NOTICE, kNoticeStartMs);
        if (CSelfDump::CrashNoticeFunction notice = CSelfDump::GetCrashNotice()) notice();
        EnterStage(crash, STAGE_EVIDENCE, INFINITE);
        LOG_INFO("[%s] ErrorMessageBox End...", kFilterName);
    }
    InterlockedExchange(&crash->noticeDone, 1);
    Beat();
}

// The next crash no thread has taken the evidence of yet, taken by the helper.
CCrash* TakeNextForHelper()
{
    const LONG count = SlotsInUse();
    for (LONG i = 0; i < count; ++i) {
        CCrash* crash = &g_crashes[i];
        // A slot counted but not filled yet: its crash wakes this thread again once it is.
        if (crash->ready && Take(&crash->dumpTaken)) return crash;
    }
    return nullptr;
}

DWORD WINAPI EvidenceHelper(void*)
{
    for (;;) {
        WaitForSingleObject(g_evidenceWake, INFINITE);
        // Through the heaps before each crash: one that came meanwhile may hold one.
        for (;;) {
            CrashProbeHeaps();
            CCrash* crash = TakeNextForHelper();
            if (!crash) break;
            InterlockedExchange(&crash->takenByHelper, 1);
            g_helperCrash = crash;
            WriteEvidence(crash);
            g_helperCrash = nullptr;
        }
    }
}

DWORD WINAPI NoticeHelper(void*)
{
    for (;;) {
        WaitForSingleObject(g_noticeWake, INFINITE);
        CCrash* crash = g_noticeHandOff;
        if (crash && Take(&crash->noticeTaken)) FinishCrash(crash);
    }
}

// The record of a crash that has none yet (or whose writing failed), by the guard: after a stack
// overflow the crashed thread has no room for it, and a helper may be held up for good. Allocates
// nothing and takes no lock for longer than its bounded turn. With no dump folder, none is written.
void GuardRecord(CCrash* crash)
{
    if (crash->recordDone && !crash->recordFailed) return;
    if (!crash->recordDue && CSelfDump::GetVariant() != SELFDUMP_LAUNCHER) CSelfDump::UpdateDumpFolder();
    WriteRecord(crash, true, true);
}

void GuardRecords(bool all)
{
    const LONG count = SlotsInUse();
    for (LONG i = 0; i < count; ++i) {
        CCrash* crash = &g_crashes[i];
        if (crash->ready && (all || InterlockedExchange(&crash->recordWanted, 0))) GuardRecord(crash);
    }
}

// Ends the process the way an unhandled exception does, once every crash has its record; nothing
// here waits for more than the records' bounded turn.
void EndProcess()
{
    GuardRecords(true);
    TerminateProcess(GetCurrentProcess(), g_exitCode);
}

bool AnyCrashOnItsWay()
{
    const LONG count = SlotsInUse();
    for (LONG i = 0; i < count; ++i)
        if (g_crashes[i].ready && g_crashes[i].stage != STAGE_IDLE) return true;
    return false;
}

DWORD WINAPI Guard(void*)
{
    ULONGLONG lastMove = 0, lastCpu = 0;
    LONGLONG lastBeat = 0;
    for (;;) {
        if (!AnyCrashOnItsWay()) {
            WaitForSingleObject(g_guardWake, INFINITE);
            lastMove = GetTickCount64();
            continue;
        }
        Sleep(kGuardLookMs);
        GuardRecords(false);
        const ULONGLONG now = GetTickCount64();
        // Each crash's stage has its deadline. The staff's answer, and the notice's report and tool
        // within their deadline, take what they take; a crash waiting for the others is watched
        // through theirs. The evidence of every crash at it must keep moving.
        bool evidence = false;
        ULONGLONG cpu = CrashThreadCpuTime(g_evidenceThread);
        const LONG count = SlotsInUse();
        for (LONG i = 0; i < count; ++i) {
            CCrash* crash = &g_crashes[i];
            if (!crash->ready || crash->stage == STAGE_IDLE) continue;
            const LONGLONG deadline = crash->deadline;
            if (deadline != 0 && (LONGLONG)now >= deadline) EndProcess();
            if (crash->stage == STAGE_EVIDENCE) {
                evidence = true;
                cpu += CrashThreadCpuTime(crash->thread);
            }
        }
        if (!evidence) {
            lastMove = now;
            continue;
        }
        if (g_beat != lastBeat || cpu != lastCpu) {
            lastBeat = g_beat;
            lastCpu = cpu;
            lastMove = now;
        } else if (now - lastMove >= kGuardStallMs) {
            EndProcess();
        }
    }
}

// Waits until the crash has its record (true), taking over what the evidence helper cannot do; false
// once untilMs after the crash have passed with the dump still being written.
bool AwaitEvidence(CCrash* crash, DWORD untilMs)
{
    CMoveWatch dump, helper;
    // A thread whose stack is used up writes no dump itself, and no log line.
    const bool overflow = CSelfDump::IsStackOverflow(crash->exception) != FALSE;
    for (;;) {
        if (crash->recordDone) return true;
        Beat();
        const ULONGLONG now = GetTickCount64();
        if (!crash->dumpTaken) {
            // The helper has not come through the heaps (this thread holds what it needs), is gone, or
            // is at work on another crash's evidence: while that moves, it is waited for.
            const CCrash* other = g_helperCrash;
            const bool helperAtWork = HelperUsable() && other && other != crash &&
                                      helper.StillFor(g_evidenceThread, other->progress) < kStallMs;
            if ((!HelperUsable() || (now - crash->tick >= kHelperTakeMs && !helperAtWork)) &&
                Take(&crash->dumpTaken)) {
                if (overflow) ForceRecord(crash, nullptr);
                else WriteEvidence(crash);
                continue;
            }
        } else if (crash->takenByHelper) {
            if (dump.StillFor(g_evidenceThread, crash->progress) >= kStallMs) {
                ForceRecord(crash, overflow ? nullptr : "Dump held up, its writer stands still");
                continue;
            }
        }
        if (untilMs != INFINITE && now - crash->tick >= untilMs) return false;
        Sleep(kPollMs);
    }
}

// Before the process ends: the dump gets until g_dumpEndMs after the crash to end with its record;
// then the record is written without it, so a crash never goes unrecorded.
void FinishRecord(CCrash* crash)
{
    if (AwaitEvidence(crash, g_dumpEndMs)) return;
    char why[96];
    snprintf(why, sizeof why, "Dump not finished %lu s after the crash", (unsigned long)(g_dumpEndMs / 1000));
    ForceRecord(crash, CSelfDump::IsStackOverflow(crash->exception) ? nullptr : why);
}

// Waits for the notice helper to end the notice. Its box and the steps before it have their own
// deadlines; outside them the helper must keep moving (it may wait for a heap the crashed thread
// holds, for one): once nothing of the crash path has moved for kNoticeHelperStallMs, it is not
// waited for, and this thread goes on to the record well before the guard would end the process.
void AwaitNoticeHelper(const CCrash* crash)
{
    LONGLONG seen = g_beat;
    ULONGLONG since = GetTickCount64();
    while (!crash->noticeDone) {
        const ULONGLONG now = GetTickCount64();
        if (g_beat != seen || crash->stage != STAGE_EVIDENCE) {
            seen = g_beat;
            since = now;
        } else if (now - since >= kNoticeHelperStallMs) {
            return;
        }
        Sleep(kPollMs);
    }
}

// True while another crash of the process is on its way and still owes its record or its notice
// step: the process must not end under it.
bool OthersInHand(const CCrash* crash)
{
    const LONG count = SlotsInUse();
    for (LONG i = 0; i < count; ++i) {
        const CCrash* other = &g_crashes[i];
        if (other == crash || !other->ready || other->filterDone) continue;
        if (!other->recordDone || !other->noticeDone) return true;
    }
    return false;
}

// Waits until every other crash in hand has its record and no notice stands; each of them is bounded
// by its own stages, which the guard watches.
void AwaitOtherCrashes(CCrash* crash)
{
    if (!OthersInHand(crash)) return;
    EnterStage(crash, STAGE_WAITING, INFINITE);
    while (OthersInHand(crash)) Sleep(kPollMs);
    EnterStage(crash, STAGE_EVIDENCE, INFINITE);
}

// The rest of a crash's way once its evidence has begun: the notice, the record made final, the other
// crashes in hand, the end.
LONG FinishWay(CCrash* crash, bool inSlot)
{
    if (CSelfDump::GetVariant() != SELFDUMP_LAUNCHER) {
        // The notice comes while the dump is still being written: the crash is on record meanwhile.
        AwaitEvidence(crash, g_noticeWaitMs);
        // After a stack overflow this thread has no room for a window, nor for a log line: the
        // notice helper shows it, and the process ends only once the staff have answered it.
        if (CSelfDump::IsStackOverflow(crash->exception) && inSlot && g_noticeWake) {
            g_noticeHandOff = crash;
            SetEvent(g_noticeWake);
            AwaitNoticeHelper(crash);
        } else if (Take(&crash->noticeTaken)) {
            FinishCrash(crash);
        }
    }
    InterlockedExchange(&crash->noticeDone, 1);
    FinishRecord(crash);
    const bool quiet = CSelfDump::IsStackOverflow(crash->exception) != FALSE;
    if (crash->dumpHeldUp && !quiet)
        LOG_ERROR("[%s] Dump not written: another thread holds the loader's lock", kFilterName);
    if (crash->dumpTurnLost && !quiet)
        LOG_ERROR("[%s] Dump not written: another crash's dump held the dump library past its bound", kFilterName);
    AwaitOtherCrashes(crash);
    CScopedHandle self(InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&crash->thread), nullptr));
    InterlockedExchange(&crash->filterDone, 1);
    // The system's default handling ends the process now; should it not, the guard does.
    EnterStage(crash, g_systemEndMs == INFINITE ? STAGE_IDLE : STAGE_ENDING, g_systemEndMs);
    if (g_guardWake && g_systemEndMs == INFINITE && !AnyCrashOnItsWay()) ResetEvent(g_guardWake);
    return EXCEPTION_CONTINUE_SEARCH;
}

bool IsPathThread(DWORD thread)
{
    if (thread == g_evidenceId || thread == g_noticeId || thread == g_guardId) return thread != 0;
    const LONG count = g_nPathThreads < kMaxPathThreads ? g_nPathThreads : kMaxPathThreads;
    for (LONG i = 0; i < count; ++i)
        if (g_pathThreads[i] == thread) return true;
    return false;
}

// The crash whose way this thread is on: its own, while its filter runs, or the one a helper works for.
CCrash* CrashInHand(DWORD thread)
{
    for (LONG i = SlotsInUse() - 1; i >= 0; --i) {
        CCrash* crash = &g_crashes[i];
        if (crash->ready && crash->threadId == thread && !crash->filterDone) return crash;
    }
    if (thread == g_evidenceId) return g_helperCrash;
    if (thread == g_noticeId) return g_noticeHandOff;
    return nullptr;
}

// A fault on the crash path itself: inside the dump function, or anywhere on a crash path's thread.
// The crash in hand is recorded as not written (unless its record is final), and no other dump is
// started. The crashed thread goes on with the rest of its way from here; a helper cannot go back to
// what it was doing and is left waiting, since its filter's return would end the process.
LONG CrashPathFault(CCrash* inHand)
{
    const LONG self = (LONG)GetCurrentThreadId();
    const bool inDump = g_inDumpFunction == self;
    if (inDump) {
        InterlockedExchange(&g_dumpBroken, 1);
        InterlockedExchange(&g_inDumpFunction, 0);
    }
    if (g_dumpOwner == self) {
        if (g_dumpLoader) g_dumpLoader->Release();
        g_dumpCrash = nullptr;
        InterlockedExchange(&g_dumpOwner, 0);
    }
    if (inHand && !inHand->recordDone) {
        if (inHand->recordDue || HasDumpFolder()) WriteRecord(inHand, true);
        InterlockedExchange(&inHand->recordDone, 1);
    }
    LOG_ERROR("[%s] Fault on the crash path%s: no other dump started", kFilterName,
              inDump ? " inside the dump function" : "");
    // A fault inside the crashed thread's own notice ends the notice; one before it leaves it to come.
    if (inHand && inHand->threadId == (DWORD)self) return FinishWay(inHand, true);
    if ((DWORD)self == g_evidenceId) {
        InterlockedExchange(&g_helperGone, 1);
        g_helperCrash = nullptr;
    }
    if ((DWORD)self == g_noticeId && inHand) InterlockedExchange(&inHand->noticeDone, 1);
    if ((DWORD)self == g_guardId) InterlockedExchange(&g_guardRunning, 0);
    for (;;) Sleep(INFINITE);
}

VOID CALLBACK NoticeBoxUp(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    CCrash* owner = g_noticeOwner;
    if (owner && owner->stage == STAGE_BOX) EnterStage(owner, STAGE_BOX_UP, INFINITE);
}

bool AnyFilterRunning()
{
    const LONG count = SlotsInUse();
    for (LONG i = 0; i < count; ++i)
        if (g_crashes[i].ready && !g_crashes[i].filterDone) return true;
    return false;
}
}

void CrashPath::Prepare(HMODULE dbghelp)
{
    if (InterlockedExchange(&g_prepared, 1)) return;
    CCrashLoaderLock::Prepare();
    PrepareCrashRecordFile();
    g_dumpLoader = new CCrashLoaderLock;
    if (dbghelp)
        g_writeDump = reinterpret_cast<MiniDumpWriteDumpFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    g_evidenceWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_noticeWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_guardWake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Left running for the life of the process; they only wait until a crash comes.
    DWORD id = 0;
    if (g_evidenceWake) g_evidenceThread = CreateThread(nullptr, 0, &EvidenceHelper, nullptr, 0, &id);
    if (g_evidenceThread) g_evidenceId = id;
    if (g_noticeWake) {
        if (HANDLE t = CreateThread(nullptr, 0, &NoticeHelper, nullptr, 0, &id)) {
            g_noticeId = id;
            CloseHandle(t);
        } else {
            CloseHandle(g_noticeWake);
            g_noticeWake = nullptr;
        }
    }
    if (g_guardWake) {
        if (HANDLE t = CreateThread(nullptr, 0, &Guard, nullptr, 0, &id)) {
            g_guardId = id;
            CloseHandle(t);
            InterlockedExchange(&g_guardRunning, 1);
        }
    }
}

void CrashPath::AddPathThread(DWORD threadId)
{
    const LONG slot = InterlockedIncrement(&g_nPathThreads) - 1;
    if (slot < kMaxPathThreads) g_pathThreads[slot] = threadId;
}

void CrashPath::SetWaits(DWORD noticeWaitMs, DWORD dumpEndMs)
{
    g_noticeWaitMs = noticeWaitMs;
    g_dumpEndMs = dumpEndMs;
}

void CrashPath::SetSystemEndWait(DWORD ms) { g_systemEndMs = ms; }

bool CrashPath::IsCrashing() { return g_nCrashes > 0; }

int CrashPath::ShowNoticeBox(const char* text, const char* caption, UINT type)
{
    // The first message the box's own loop hands out says that it is up; a box whose window cannot
    // be made never says so, and is given up. Its dialog comes from a resource, which needs the
    // loader's lock: while another thread holds it, no box is tried.
    CCrash* owner = g_noticeOwner;
    const bool onCrash = owner && owner->noticeTaken && !owner->noticeDone;
    UINT_PTR timer = 0;
    if (onCrash) {
        CCrashLoaderLock loader;
        if (!loader.Take(kLoaderWaitMs)) {
            LOG_ERROR("[%s] Crash notice not shown: another thread holds the loader's lock", kFilterName);
            return IDOK;
        }
        loader.Release();
        EnterStage(owner, STAGE_BOX, kBoxShowMs);
        timer = SetTimer(nullptr, 0, 10, &NoticeBoxUp);
        if (!timer) EnterStage(owner, STAGE_BOX_UP, INFINITE);
    }
    int r = MessageBoxA(GetActiveWindow(), text, caption, type);
    if (timer) KillTimer(nullptr, timer);
    if (onCrash) EnterStage(owner, STAGE_NOTICE, kNoticeStartMs);
    return r;
}

LONG CrashPath::HandleCrash(EXCEPTION_POINTERS* exception, const char* cause)
{
    SYSTEMTIME crashTime;
    GetLocalTime(&crashTime);
    const ULONGLONG crashTick = GetTickCount64();
    // From here on no thread waits for the log's lock without end: this thread may hold it.
    g_Log.SetCrashPath();
    const DWORD self = GetCurrentThreadId();
    // A fault inside a crash's own way, or on a thread of the crash path, is no new crash.
    CCrash* inHand = CrashInHand(self);
    if (inHand || IsPathThread(self)) return CrashPathFault(inHand);
    const LONG slot = InterlockedIncrement(&g_nCrashes) - 1;
    // Little on this stack: after a stack overflow the system leaves the filter a few kilobytes.
    CCrash spare = {};
    const bool inSlot = slot < kSlots;
    CCrash* crash = inSlot ? &g_crashes[slot] : &spare;
    crash->dumpPath = inSlot ? g_dumpPaths[slot] : g_spareDumpPath;
    crash->exception = exception;
    crash->threadId = self;
    crash->time = crashTime;
    crash->tick = crashTick;
    crash->thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, self);
    EnterStage(crash, STAGE_EVIDENCE, INFINITE);
    InterlockedExchange(&crash->ready, 1);
    if (exception && exception->ExceptionRecord) g_exitCode = exception->ExceptionRecord->ExceptionCode;
    if (g_guardWake) SetEvent(g_guardWake);
    if (cause) LOG_ERROR("[%s] %s", kFilterName, cause);
    if (CSelfDump::CrashRecorderFunction recorder = CSelfDump::GetCrashRecorder()) recorder(self);

    // A crash beyond the slots is handled on this thread alone (its record lives on this stack).
    if (inSlot && HelperUsable() && g_evidenceWake) {
        SetEvent(g_evidenceWake);
    } else {
        InterlockedExchange(&crash->dumpTaken, 1);
        WriteEvidence(crash);
    }
    return FinishWay(crash, inSlot);
}

void CrashPath::AwaitCrashInProgress()
{
    if (!g_nCrashes) return;
    const DWORD self = GetCurrentThreadId();
    if (CrashInHand(self) || IsPathThread(self)) return;
    // Tests that call the filter themselves go on once it has returned.
    if (g_systemEndMs == INFINITE && !AnyFilterRunning()) return;
    LOG_WARN("[%s] The program's end waits for the crash in progress", kEndName);
    // Each crash's way is bounded by its own stages and by the guard; without the guard, this wait
    // has a bound of its own.
    const ULONGLONG start = GetTickCount64();
    while (AnyFilterRunning()) {
        if (!g_guardRunning && GetTickCount64() - start >= (ULONGLONG)g_dumpEndMs + kGuardStallMs) break;
        Sleep(kPollMs);
    }
    if (g_systemEndMs == INFINITE) return;
    // The system ends the process once the filters have returned; should it not, the process ends as
    // the crash ends it.
    Sleep(g_systemEndMs);
    EndProcess();
}
