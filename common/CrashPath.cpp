// CrashPath: one crash from the filter to the process end.
//
// Once a crash has begun nothing here waits without end, starts a thread or loads a library: the
// crashed thread may hold any lock (the process heap's, inside HeapAlloc or HeapFree; the log's; the
// profile functions'), and another thread may hold the loader's lock for good (a library whose
// start-up never ends), which a new thread, a library load, a resource and even the executable's
// path need. So the threads are made, and the dump library loaded, at start-up:
// - the evidence helper writes the dump and its record. It first locks and unlocks every heap: while
//   the crashed thread holds one, it cannot, and the crashed thread writes the evidence itself once
//   kHelperTakeMs have passed (it may take again the locks it holds);
// - the notice helper shows the notice after a stack overflow, which leaves the crashed thread no
//   room for a window;
// - the guard ends the process when the way of the crash stops moving.
//
// The bounds, from the crash:
// - the record: once the dump has been written. A dump is tried only when the loader's lock comes
//   free within kLoaderWaitMs (2 s): the dump library takes it, and so does a thread that starts or
//   ends, which then waits for a heap the crashed thread holds; otherwise the record says at once that
//   the dump was not written. A dump still being written (its writer uses the processor or reports
//   progress) is waited for up to g_dumpEndMs (5 minutes) after the crash; a dump the crashed thread
//   writes itself is recorded as not written before it begins, and the guard ends the process at that
//   deadline; a helper's dump whose writer stands still for kStallMs (15 s) is taken as held up: the
//   record then names the dump file and says it was not written, at most kHelperTakeMs + kStallMs + 1 s
//   after the crash or after the writer last moved. Every record is written by the crash path's own
//   INI writer (CrashRecordFile), never through the profile functions, whose lock another thread may
//   hold while it waits for the crashed thread's heap;
// - the notice comes once the record is written, or after g_noticeWaitMs (60 s) of a dump still being
//   written, which is then on record as not written yet. Its report and crash log tool get
//   kNoticeStartMs (45 s) to make way for its message box, which is not tried while another thread
//   holds the loader's lock (its dialog is a resource) and gets kBoxShowMs (10 s) to come up; a notice
//   that cannot come up is given up. Once the box is up the process waits for the staff's answer. A
//   notice helper that stands still outside those steps is waited for kNoticeHelperStallMs (20 s);
// - the end: the system ends the process when the filter returns; if it has not done so within
//   g_systemEndMs (5 s), or if the crash path stands still for kGuardStallMs (30 s) anywhere else,
//   the guard ends it with the exception's code.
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

// One crash in hand. Kept in static storage: a helper still busy when the crashed thread stops
// waiting for it must not find it gone. Crashes beyond the slots are handled on their own thread.
const size_t kDumpPathSize = 1400;
struct CCrash {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;               // of the crashed thread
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
    volatile LONG noticeTaken;    // 1 once a thread has taken the notice
    volatile LONG noticeDone;     // 1 once the notice has ended
    volatile LONG dumpNamed;      // 1 once dumpPath and fileTime name the dump file
    volatile LONG progress;       // moved by the dump's callbacks
    char* dumpPath;               // kDumpPathSize bytes
    SYSTEMTIME fileTime;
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
volatile LONG g_guardRunning = 0;  // the guard thread was made: it writes the records no other thread can
CCrash* volatile g_noticeCrash = nullptr;

// What the guard watches. The stage's deadline is a tick (0: none); the beat moves whenever the
// crash path does something; the thread that does the work in hand counts as moving while it uses
// the processor.
enum E_STAGE {
    STAGE_IDLE = 0,      // no crash on its way
    STAGE_EVIDENCE = 1,  // dump and record; the notice before its box; the waits after the notice
    STAGE_NOTICE = 2,    // the notice before its box
    STAGE_BOX = 3,       // the box called, not up yet
    STAGE_BOX_UP = 4,    // the box up: the staff's answer is waited for
    STAGE_ENDING = 5,    // the filter has returned: the system ends the process
};
volatile LONG g_stage = STAGE_IDLE;
volatile LONGLONG g_stageDeadline = 0;
volatile LONGLONG g_beat = 0;
volatile DWORD g_exitCode = EXCEPTION_NONCONTINUABLE_EXCEPTION;
HANDLE volatile g_crashedThread = nullptr;  // the thread of the crash in hand, opened by the filter

bool Take(volatile LONG* taken) { return InterlockedCompareExchange(taken, 1, 0) == 0; }

void Beat() { InterlockedExchange64(&g_beat, (LONGLONG)GetTickCount64()); }

void EnterStage(E_STAGE stage, DWORD deadlineMs)
{
    InterlockedExchange64(&g_stageDeadline, deadlineMs == INFINITE ? 0 : (LONGLONG)(GetTickCount64() + deadlineMs));
    InterlockedExchange(&g_stage, stage);
    Beat();
}

bool FolderExists(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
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

// The crash's record, one section rewritten as more becomes known: whether the dump was written is
// read under the writers' turn, so the last write says what is true. final: the dump has its outcome
// (or was never tried); a provisional record (the dump may never end) says it is not written and
// is skipped once a final one is there.
void WriteRecord(CCrash* crash, bool final, bool lastResort = false)
{
    CCrashTurn turn(&g_recordBusy, kRecordBusyMs, kPollMs);
    if (!final && crash->recordDone) return;
    const BOOL written = crash->dumpNamed
                             ? CSelfDump::WriteCrashDumpLog(crash->dumpPath, &crash->fileTime, crash->dumpWritten != 0,
                                                            lastResort)
                             : CSelfDump::WriteCrashDumpLog("", &crash->time, FALSE, lastResort);
    if (final) {
        InterlockedExchange(&crash->recordFailed, written ? 0 : 1);
        InterlockedExchange(&crash->recordDone, 1);
    }
    Beat();
}

// What is left of the time a dump written by the crashed thread itself gets: until g_dumpEndMs after
// the crash.
DWORD DumpTimeLeft(const CCrash* crash)
{
    if (g_dumpEndMs == INFINITE) return INFINITE;
    const ULONGLONG passed = GetTickCount64() - crash->tick;
    return passed >= g_dumpEndMs ? 1 : (DWORD)(g_dumpEndMs - passed);
}

// The dump of the crashed thread and its record, in a dump folder that exists. On the crashed thread
// (its helper is held up) the record is written before the dump, saying it is not written, and
// again once it is: a dump that hangs there still leaves its record, and the guard ends the process
// g_dumpEndMs after the crash.
void WriteDump(CCrash* crash)
{
    InterlockedExchange(&crash->recordDue, 1);
    if (!g_writeDump) {
        WriteRecord(crash, true);
        return;
    }
    CSelfDump::MakeDumpFileName(crash->dumpPath, kDumpPathSize, &crash->fileTime);
    InterlockedExchange(&crash->dumpNamed, 1);
    CScopedHandle file(CreateFileA(crash->dumpPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        WriteRecord(crash, true);
        return;
    }
    CSelfDump::DeleteOldDumpFiles();
    const bool crashed = GetCurrentThreadId() == crash->threadId;
    if (crashed) WriteRecord(crash, false);
    Beat();
    // The helper only looks whether the loader's lock is free, so that the notice's window can still
    // be made while its dump goes on; the crashed thread keeps it through its dump, so that no thread
    // that starts meanwhile takes it and then waits for a heap this thread holds.
    CCrashLoaderLock loader;
    if (!loader.Take(kLoaderWaitMs)) {
        InterlockedExchange(&crash->dumpHeldUp, 1);
        WriteRecord(crash, true);
        return;
    }
    if (!crashed) loader.Release();
    MINIDUMP_EXCEPTION_INFORMATION info;
    info.ThreadId = crash->threadId;
    info.ExceptionPointers = crash->exception;
    info.ClientPointers = FALSE;  // this process's own memory
    CDumpCallbackState state = { GetCurrentThreadId(), crash };
    MINIDUMP_CALLBACK_INFORMATION callback = { &DumpCallback, &state };
    // Nothing else watches this thread's own dump: one that never ends (a spin in a corrupt heap)
    // ends with the process at its deadline, its record already written.
    if (crashed) EnterStage(STAGE_EVIDENCE, DumpTimeLeft(crash));
    BOOL written = g_writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal,
                               crash->exception ? &info : nullptr, nullptr, &callback);
    if (crashed) EnterStage(STAGE_EVIDENCE, INFINITE);
    loader.Release();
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

// The notice, shown by the first crash of the process only.
void FinishCrash(CCrash* crash)
{
    if (!CSelfDump::TakeCustomizeFunction()) {
        LOG_INFO("[%s] KestoOrder App crash occured. Skipped customize function.", kFilterName);
    } else {
        EnterStage(STAGE_NOTICE, kNoticeStartMs);
        if (CSelfDump::CrashNoticeFunction notice = CSelfDump::GetCrashNotice()) notice();
        EnterStage(STAGE_EVIDENCE, INFINITE);
        LOG_INFO("[%s] ErrorMessageBox End...", kFilterName);
    }
    InterlockedExchange(&crash->noticeDone, 1);
    Beat();
}

DWORD WINAPI EvidenceHelper(void*)
{
    for (;;) {
        WaitForSingleObject(g_evidenceWake, INFINITE);
        CrashProbeHeaps();
        const LONG count = g_nCrashes < kSlots ? g_nCrashes : kSlots;
        for (LONG i = 0; i < count; ++i) {
            CCrash* crash = &g_crashes[i];
            // A slot counted but not filled yet: its crash wakes this thread again once it is.
            if (!crash->ready || !Take(&crash->dumpTaken)) continue;
            InterlockedExchange(&crash->takenByHelper, 1);
            WriteEvidence(crash);
        }
    }
}

DWORD WINAPI NoticeHelper(void*)
{
    for (;;) {
        WaitForSingleObject(g_noticeWake, INFINITE);
        CCrash* crash = g_noticeCrash;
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
    const LONG count = g_nCrashes < kSlots ? g_nCrashes : kSlots;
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

DWORD WINAPI Guard(void*)
{
    ULONGLONG lastMove = 0, lastCpu = 0;
    LONGLONG lastBeat = 0;
    for (;;) {
        if (g_stage == STAGE_IDLE) {
            WaitForSingleObject(g_guardWake, INFINITE);
            lastMove = GetTickCount64();
            continue;
        }
        Sleep(kGuardLookMs);
        GuardRecords(false);
        const ULONGLONG now = GetTickCount64();
        const LONG stage = g_stage;
        const LONGLONG deadline = g_stageDeadline;
        if (stage == STAGE_IDLE) continue;
        if (deadline != 0 && (LONGLONG)now >= deadline) EndProcess();
        // The staff's answer, and the notice's report and tool within their deadline, take what they take.
        if (stage != STAGE_EVIDENCE) {
            lastMove = now;
            continue;
        }
        const ULONGLONG cpu = CrashThreadCpuTime(g_crashedThread) + CrashThreadCpuTime(g_evidenceThread);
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
    ULONGLONG lastMove = GetTickCount64();
    ULONGLONG lastCpu = CrashThreadCpuTime(g_evidenceThread);
    LONG lastProgress = crash->progress;
    // A thread whose stack is used up writes no dump itself, and no log line.
    const bool overflow = CSelfDump::IsStackOverflow(crash->exception) != FALSE;
    for (;;) {
        if (crash->recordDone) return true;
        Beat();
        const ULONGLONG now = GetTickCount64();
        if (!crash->dumpTaken) {
            // The helper has not come through the heaps, or was never made: this thread holds what
            // it needs, or no helper will come.
            if ((now - crash->tick >= kHelperTakeMs || !g_evidenceThread) && Take(&crash->dumpTaken)) {
                if (overflow) ForceRecord(crash, nullptr);
                else WriteEvidence(crash);
                continue;
            }
        } else if (crash->takenByHelper) {
            const ULONGLONG cpu = CrashThreadCpuTime(g_evidenceThread);
            const LONG progress = crash->progress;
            if (cpu != lastCpu || progress != lastProgress) {
                lastCpu = cpu;
                lastProgress = progress;
                lastMove = now;
            } else if (now - lastMove >= kStallMs) {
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
        if (g_beat != seen || g_stage != STAGE_EVIDENCE) {
            seen = g_beat;
            since = now;
        } else if (now - since >= kNoticeHelperStallMs) {
            return;
        }
        Sleep(kPollMs);
    }
}

// True when thread is already on the crash path of an earlier crash.
bool IsCrashedThread(DWORD thread)
{
    const LONG count = g_nCrashes < kSlots ? g_nCrashes : kSlots;
    for (LONG i = 0; i < count; ++i)
        if (g_crashes[i].ready && g_crashes[i].threadId == thread) return true;
    return false;
}

VOID CALLBACK NoticeBoxUp(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    if (g_stage == STAGE_BOX) EnterStage(STAGE_BOX_UP, INFINITE);
}
}

void CrashPath::Prepare(HMODULE dbghelp)
{
    if (InterlockedExchange(&g_prepared, 1)) return;
    CCrashLoaderLock::Prepare();
    PrepareCrashRecordFile();
    if (dbghelp)
        g_writeDump = reinterpret_cast<MiniDumpWriteDumpFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    g_evidenceWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_noticeWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_guardWake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Left running for the life of the process; they only wait until a crash comes.
    if (g_evidenceWake) g_evidenceThread = CreateThread(nullptr, 0, &EvidenceHelper, nullptr, 0, nullptr);
    if (g_noticeWake) {
        if (HANDLE t = CreateThread(nullptr, 0, &NoticeHelper, nullptr, 0, nullptr)) CloseHandle(t);
        else {
            CloseHandle(g_noticeWake);
            g_noticeWake = nullptr;
        }
    }
    if (g_guardWake) {
        if (HANDLE t = CreateThread(nullptr, 0, &Guard, nullptr, 0, nullptr)) {
            CloseHandle(t);
            InterlockedExchange(&g_guardRunning, 1);
        }
    }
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
    const LONG before = g_stage;
    UINT_PTR timer = 0;
    if (before != STAGE_IDLE) {
        CCrashLoaderLock loader;
        if (!loader.Take(kLoaderWaitMs)) {
            LOG_ERROR("[%s] Crash notice not shown: another thread holds the loader's lock", kFilterName);
            return IDOK;
        }
        loader.Release();
        EnterStage(STAGE_BOX, kBoxShowMs);
        timer = SetTimer(nullptr, 0, 10, &NoticeBoxUp);
        if (!timer) EnterStage(STAGE_BOX_UP, INFINITE);
    }
    int r = MessageBoxA(GetActiveWindow(), text, caption, type);
    if (timer) KillTimer(nullptr, timer);
    if (before != STAGE_IDLE) EnterStage(STAGE_NOTICE, kNoticeStartMs);
    return r;
}

LONG CrashPath::HandleCrash(EXCEPTION_POINTERS* exception)
{
    SYSTEMTIME crashTime;
    GetLocalTime(&crashTime);
    const ULONGLONG crashTick = GetTickCount64();
    // From here on no thread waits for the log's lock without end: this thread may hold it.
    g_Log.SetCrashPath();
    // A fault inside this thread's own crash path is no new crash of what it had in hand.
    const bool again = IsCrashedThread(GetCurrentThreadId());
    const LONG slot = InterlockedIncrement(&g_nCrashes) - 1;
    // Little on this stack: after a stack overflow the system leaves the filter a few kilobytes.
    CCrash spare = {};
    const bool inSlot = slot < kSlots;
    CCrash* crash = inSlot ? &g_crashes[slot] : &spare;
    crash->dumpPath = inSlot ? g_dumpPaths[slot] : g_spareDumpPath;
    crash->exception = exception;
    crash->threadId = GetCurrentThreadId();
    crash->time = crashTime;
    crash->tick = crashTick;
    InterlockedExchange(&crash->ready, 1);
    if (exception && exception->ExceptionRecord) g_exitCode = exception->ExceptionRecord->ExceptionCode;
    CScopedHandle self(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId()));
    g_crashedThread = self.Get();
    EnterStage(STAGE_EVIDENCE, INFINITE);
    if (g_guardWake) SetEvent(g_guardWake);
    if (CSelfDump::CrashRecorderFunction recorder = CSelfDump::GetCrashRecorder())
        if (!again) recorder(GetCurrentThreadId());

    // A crash beyond the slots is handled on this thread alone (its record lives on this stack).
    if (inSlot && g_evidenceWake && g_evidenceThread) {
        SetEvent(g_evidenceWake);
    } else {
        InterlockedExchange(&crash->dumpTaken, 1);
        WriteEvidence(crash);
    }

    if (CSelfDump::GetVariant() != SELFDUMP_LAUNCHER) {
        // The notice comes while the dump is still being written: the crash is on record meanwhile,
        // should the notice be cut short.
        if (!AwaitEvidence(crash, g_noticeWaitMs) && crash->dumpNamed) WriteRecord(crash, false);
        // After a stack overflow this thread has no room for a window, nor for a log line: the
        // notice helper shows it, and the process ends only once the staff have answered it.
        if (CSelfDump::IsStackOverflow(exception) && inSlot && g_noticeWake) {
            g_noticeCrash = crash;
            SetEvent(g_noticeWake);
            AwaitNoticeHelper(crash);
        } else {
            InterlockedExchange(&crash->noticeTaken, 1);
            FinishCrash(crash);
        }
    }
    FinishRecord(crash);
    if (crash->dumpHeldUp && !CSelfDump::IsStackOverflow(exception))
        LOG_ERROR("[%s] Dump not written: another thread holds the loader's lock", kFilterName);
    g_crashedThread = nullptr;
    // The system's default handling ends the process now; should it not, the guard does.
    EnterStage(g_systemEndMs == INFINITE ? STAGE_IDLE : STAGE_ENDING, g_systemEndMs);
    if (g_guardWake && g_systemEndMs == INFINITE) ResetEvent(g_guardWake);
    return EXCEPTION_CONTINUE_SEARCH;
}
