// CSelfDump: minidump through DbgHelp, its "CrashDmp.log" record, old dumps pruned, the one crash notice.
#include "CSelfDump.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "CrashThread.h"
#include <dbghelp.h>
#include <cstdio>
#include <cstring>

namespace {
struct CLibraryTraits {
    static HMODULE Empty() { return nullptr; }
    static bool IsValid(HMODULE m) { return m != nullptr; }
    static bool Close(HMODULE m) { return FreeLibrary(m) != FALSE; }
};
typedef CScopedResource<HMODULE, CLibraryTraits> CLibraryHandle;

struct CFindTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool Close(HANDLE h) { return FindClose(h) != FALSE; }
};
typedef CScopedResource<HANDLE, CFindTraits> CFindHandle;

typedef BOOL(WINAPI* MiniDumpWriteDumpFunction)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                 PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                                 PMINIDUMP_CALLBACK_INFORMATION);

const char kFilterName[] = "CSelfDump::CbTopLevelExceptionFilter";
const DWORD kDumpBudgetBytes = 1048576;
const int kPrunePasses = 32;
// A helper that has not taken its work by then cannot start (the crashed thread holds the loader's
// lock, which a starting thread needs): the crashed thread does the work itself.
const DWORD kHelperStartMs = 10000;
const DWORD kHelperPollMs = 10;
// The notice waits this long for the dump, then comes while the helper goes on with it.
const DWORD kNoticeWaitMs = 60000;
// The process does not end before the dump has ended with its record, or this long after the
// crash has passed: then the record says that no dump was written. Under Wine a dump of a loaded
// machine has taken over a minute.
const DWORD kDumpEndMs = 300000;
// A record being written when the process would end gets this long to be finished.
const DWORD kRecordWriteMs = 30000;

// Process-wide state: written by Install before any crash, read by the filter.
char g_szDumpFolder[1024];
char g_szPrefix[260];
volatile LONG g_nCustomizeDisabled = 0;  // read and set without a lock: one notice per process is the aim
E_SELFDUMP_VARIANT g_eVariant = SELFDUMP_MAIN;
CSelfDump::CrashNoticeFunction volatile g_pfnNotice = nullptr;
CSelfDump::CrashRecorderFunction volatile g_pfnRecorder = nullptr;
DWORD g_noticeWaitMs = kNoticeWaitMs;  // set by tests only, before any crash
DWORD g_dumpEndMs = kDumpEndMs;

// One crash in hand. Kept in static storage: a helper still busy when the crashed thread stops
// waiting for it must not find it gone. Crashes beyond the slots are handled without helpers.
struct CCrash {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;               // of the crashed thread
    SYSTEMTIME time;              // read first thing by the filter
    ULONGLONG tick;               // GetTickCount64 at the same moment
    volatile LONG dumpTaken;      // 1 once a thread has taken the dump
    volatile LONG noticeTaken;    // 1 once a thread has taken the notice
    volatile LONG recordDue;      // 1 once the dump folder was found: the crash gets its record
    volatile LONG recordTaken;    // 1 once a thread has taken the record, which is written once
    volatile LONG unfinishedTaken;  // 1 once a thread has taken the record of a dump not finished
    volatile LONG dumpNamed;      // 1 once dumpPath and fileTime name the dump file
    char* dumpPath;               // kDumpPathSize bytes: static for a slot, none for the spare
    SYSTEMTIME fileTime;
};
const size_t kDumpPathSize = 1400;
CCrash g_crashes[8];
char g_dumpPaths[8][kDumpPathSize];
volatile LONG g_nCrashes = 0;  // slots handed out
volatile LONG g_nOverflowHandlerAdded = 0;

bool Take(volatile LONG* taken) { return InterlockedCompareExchange(taken, 1, 0) == 0; }

LONG WINAPI StackOverflowHandler(EXCEPTION_POINTERS* exception);

// Leaves the stack of a helper that writes the dump out of it: it has no part in the crash, and
// some systems put its whole stack reservation in (megabytes, where the dumps of a day get one in
// all). Every other callback gets what no callback would give.
BOOL CALLBACK LeaveOutTheWritersStack(PVOID param, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output)
{
    if (!input || !output) return FALSE;
    switch (input->CallbackType) {
    case ThreadCallback:
    case ThreadExCallback:
        if (input->Thread.ThreadId == *static_cast<const DWORD*>(param)) output->ThreadWriteFlags &= ~ThreadWriteStack;
        return TRUE;
    case IncludeThreadCallback:
    case IncludeModuleCallback:
    case ModuleCallback: return TRUE;
    default: return FALSE;
    }
}

bool FolderExists(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Folder of the executable (cut at its last backslash): 0, 3 without a backslash, or the Win32 error.
int ModuleFolder(char* out, size_t size)
{
    char path[1024] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return n == 0 ? (int)GetLastError() : (int)ERROR_INSUFFICIENT_BUFFER;
    char* slash = strrchr(path, '\\');
    if (!slash) return 3;
    *slash = '\0';
    snprintf(out, size, "%s", path);
    return 0;
}
}

BOOL CSelfDump::Install(const char* prefix, E_SELFDUMP_VARIANT variant)
{
    snprintf(g_szPrefix, sizeof g_szPrefix, "%s", prefix ? prefix : (LPCSTR)GetModulePrefix());
    g_eVariant = variant;
    if (MakeDumpFolder(g_szDumpFolder, sizeof g_szDumpFolder) != 0) return FALSE;
    InterlockedExchange(&g_nCustomizeDisabled, 0);
    ReserveCrashStack();
    if (!InterlockedExchange(&g_nOverflowHandlerAdded, 1)) AddVectoredExceptionHandler(1, &StackOverflowHandler);
    SetUnhandledExceptionFilter(&CSelfDump::CbTopLevelExceptionFilter);
    return TRUE;
}

void CSelfDump::SetCrashNotice(CrashNoticeFunction notice) { g_pfnNotice = notice; }

void CSelfDump::SetCrashRecorder(CrashRecorderFunction recorder) { g_pfnRecorder = recorder; }

void CSelfDump::DisableCustomizeFunction() { InterlockedExchange(&g_nCustomizeDisabled, 1); }

BOOL CSelfDump::IsCustomizeFunctionDisabled() { return g_nCustomizeDisabled != 0; }

const char* CSelfDump::GetDumpFolder() { return g_szDumpFolder; }

const char* CSelfDump::GetPrefix() { return g_szPrefix; }

int CSelfDump::MakeDumpFolder(char* out, size_t size)
{
    char folder[1024] = {};
    int r = ModuleFolder(folder, sizeof folder);
    if (r != 0) return r;
    SYSTEMTIME now;
    GetLocalTime(&now);
    snprintf(out, size, "%s\\Log\\WiltanLog\\%04d%02d%02d", folder, now.wYear, now.wMonth, now.wDay);
    return 0;
}

CString CSelfDump::GetModulePrefix()
{
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return "UnKnown";
    const char* slash = strrchr(path, '\\');
    CString name(slash ? slash + 1 : path);
    int dot = name.Find('.');
    return dot < 0 ? CString("UnKnown") : name.Left(dot);
}

void CSelfDump::MakeDumpFileName(char* buffer, size_t size, SYSTEMTIME* time)
{
    GetLocalTime(time);
    snprintf(buffer, size, "%s\\%s_%.4d%.2d%.2d%.2d%.2d%.2d.dmp", g_szDumpFolder, g_szPrefix, time->wYear, time->wMonth,
             time->wDay, time->wHour, time->wMinute, time->wSecond);
}

int CSelfDump::DeleteOldDumpFiles()
{
    char pattern[1400];
    snprintf(pattern, sizeof pattern, "%s\\%s_*.dmp", g_szDumpFolder, g_szPrefix);
    for (int pass = 0; pass < kPrunePasses; ++pass) {
        WIN32_FIND_DATAA found;
        CFindHandle find(FindFirstFileA(pattern, &found));
        if (!find.IsValid()) break;
        unsigned long long total = 0;
        char oldest[MAX_PATH] = {};
        do {
            if (found.cFileName[0] == '.') continue;
            total += found.nFileSizeLow;
            if (!oldest[0] || strcmp(found.cFileName, oldest) < 0) snprintf(oldest, sizeof oldest, "%s", found.cFileName);
        } while (FindNextFileA(find.Get(), &found));
        if (total < kDumpBudgetBytes || !oldest[0]) break;
        char path[1400];
        snprintf(path, sizeof path, "%s\\%s", g_szDumpFolder, oldest);
        if (!DeleteFileA(path)) break;  // a dump that cannot go would be found again every pass
    }
    return 1;
}

HMODULE CSelfDump::LoadDbgHelp()
{
    char folder[1024] = {};
    if (ModuleFolder(folder, sizeof folder) == 0) {
        char path[1100];
        snprintf(path, sizeof path, "%s\\DbgHelp.dll", folder);
        if (HMODULE m = LoadLibraryA(path)) return m;
    }
    return LoadSystemDbgHelp();
}

HMODULE CSelfDump::LoadSystemDbgHelp()
{
    char system[MAX_PATH] = {};
    UINT n = GetSystemDirectoryA(system, sizeof system);
    if (n == 0 || n >= sizeof system) return nullptr;
    char path[MAX_PATH + 16];
    snprintf(path, sizeof path, "%s\\DbgHelp.dll", system);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void CSelfDump::WriteCrashDumpLog(const char* dumpPath, const SYSTEMTIME* time, BOOL success)
{
    if (!dumpPath || !time) return;
    char log[1100], section[64], pid[16], module[260] = {};
    snprintf(log, sizeof log, "%s\\CrashDmp.log", g_szDumpFolder);
    snprintf(section, sizeof section, "%.4d%.2d%.2d_%.2d%.2d%.2d%.3d", time->wYear, time->wMonth, time->wDay, time->wHour,
             time->wMinute, time->wSecond, time->wMilliseconds);
    snprintf(pid, sizeof pid, "%d", (int)GetCurrentProcessId());
    GetModuleFileNameA(nullptr, module, sizeof module - 1);
    WritePrivateProfileStringA(section, "Prefix", g_szPrefix, log);
    WritePrivateProfileStringA(section, "DumpPath", dumpPath, log);
    WritePrivateProfileStringA(section, "ProcessId", pid, log);
    WritePrivateProfileStringA(section, "CrashModulePath", module, log);
    WritePrivateProfileStringA(section, "SuccessWriteDump", success ? "yes" : "no", log);
}

void CSelfDump::ReserveCrashStack()
{
    ULONG bytes = CRASH_STACK_BYTES;
    SetThreadStackGuarantee(&bytes);  // a stack too small for it keeps the system's guarantee
}

namespace {
// The crash's one record, by whichever thread takes it first.
void Record(CCrash* crash, const char* dumpPath, const SYSTEMTIME* time, BOOL success)
{
    if (Take(&crash->recordTaken)) CSelfDump::WriteCrashDumpLog(dumpPath, time, success);
}

// The dump of the crashed thread and its record, in a dump folder that exists.
void WriteDump(CCrash* crash)
{
    InterlockedExchange(&crash->recordDue, 1);
    CLibraryHandle dbghelp(CSelfDump::LoadDbgHelp());
    if (!dbghelp.IsValid()) {
        Record(crash, "", &crash->time, FALSE);
        return;
    }
    MiniDumpWriteDumpFunction writeDump =
        reinterpret_cast<MiniDumpWriteDumpFunction>(GetProcAddress(dbghelp.Get(), "MiniDumpWriteDump"));
    if (!writeDump) {
        Record(crash, "", &crash->time, FALSE);
        return;
    }
    char own[kDumpPathSize];
    char* dumpPath = crash->dumpPath ? crash->dumpPath : own;
    CSelfDump::MakeDumpFileName(dumpPath, kDumpPathSize, &crash->fileTime);
    InterlockedExchange(&crash->dumpNamed, 1);
    CScopedHandle file(CreateFileA(dumpPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        Record(crash, dumpPath, &crash->fileTime, FALSE);
        return;
    }
    CSelfDump::DeleteOldDumpFiles();
    MINIDUMP_EXCEPTION_INFORMATION info;
    info.ThreadId = crash->threadId;
    info.ExceptionPointers = crash->exception;
    info.ClientPointers = FALSE;  // this process's own memory
    DWORD writer = GetCurrentThreadId();
    MINIDUMP_CALLBACK_INFORMATION leaveOut = { &LeaveOutTheWritersStack, &writer };
    BOOL written = writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal,
                             crash->exception ? &info : nullptr, nullptr, writer != crash->threadId ? &leaveOut : nullptr);
    Record(crash, dumpPath, &crash->fileTime, written);
}

// The dump and its record, for whichever program's filter.
void WriteEvidence(CCrash* crash)
{
    if (g_eVariant == SELFDUMP_LAUNCHER) {
        if (FolderExists(g_szDumpFolder)) WriteDump(crash);
        return;
    }
    // The main program runs for days: the dump goes to the crash day's folder, which the daily
    // log creates when it opens that day's file.
    if (CSelfDump::MakeDumpFolder(g_szDumpFolder, sizeof g_szDumpFolder) == 0 && FolderExists(g_szDumpFolder))
        WriteDump(crash);
}

// The record of a dump still being written when the process has to end: it names the dump file
// (if it was made) and says that no dump was written.
void WriteUnfinishedRecord(CCrash* crash)
{
    if (crash->dumpNamed && crash->dumpPath) CSelfDump::WriteCrashDumpLog(crash->dumpPath, &crash->fileTime, FALSE);
    else CSelfDump::WriteCrashDumpLog("", &crash->time, FALSE);
    LOG_ERROR("[%s] Dump not finished %lu s after the crash: recorded as not written", kFilterName,
              (unsigned long)(g_dumpEndMs / 1000));
}

// The notice, shown by the first crash of the process only.
void FinishCrash(CCrash*)
{
    if (InterlockedExchange(&g_nCustomizeDisabled, 1) != 0) {
        LOG_INFO("[%s] KestoOrder App crash occured. Skipped customize function.", kFilterName);
        return;
    }
    if (CSelfDump::CrashNoticeFunction notice = g_pfnNotice) notice();
    LOG_INFO("[%s] ErrorMessageBox End...", kFilterName);
}

bool IsStackOverflow(const EXCEPTION_POINTERS* exception)
{
    return exception && exception->ExceptionRecord &&
           exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW;
}

// First in line for every exception, it takes only a stack overflow: by the time the system would
// reach the filter, the few pages left on the thread's stack are used up and the thread is ended
// without a trace. So the filter runs from here, and the process then ends as the system's default
// handling would have ended it. A stack overflow is taken for the crash it almost always is.
LONG WINAPI StackOverflowHandler(EXCEPTION_POINTERS* exception)
{
    if (!IsStackOverflow(exception)) return EXCEPTION_CONTINUE_SEARCH;
    CSelfDump::CbTopLevelExceptionFilter(exception);
    TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    return EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI EvidenceHelper(void* param)
{
    CCrash* crash = static_cast<CCrash*>(param);
    if (Take(&crash->dumpTaken)) WriteEvidence(crash);
    return 0;
}

DWORD WINAPI NoticeHelper(void* param)
{
    CCrash* crash = static_cast<CCrash*>(param);
    if (Take(&crash->noticeTaken)) FinishCrash(crash);
    return 0;
}

DWORD WINAPI UnfinishedRecordHelper(void* param)
{
    CCrash* crash = static_cast<CCrash*>(param);
    if (Take(&crash->unfinishedTaken)) WriteUnfinishedRecord(crash);
    return 0;
}

// Hands work to thread (its helper takes it through *taken). A helper that was not made, or has
// not taken the work within kHelperStartMs, leaves it to the calling thread, the crashed one.
void HandOver(CCrashThread& thread, void (*work)(CCrash*), CCrash* crash, volatile LONG* taken)
{
    for (DWORD waited = 0; thread.IsStarted() && !*taken && waited < kHelperStartMs; waited += kHelperPollMs)
        if (thread.Wait(kHelperPollMs)) break;
    if (Take(taken)) work(crash);
}

// Runs work on a fresh thread (helper) and waits at most runMs for it.
void RunOnHelper(LPTHREAD_START_ROUTINE helper, void (*work)(CCrash*), CCrash* crash, volatile LONG* taken,
                 DWORD runMs)
{
    CCrashThread thread(helper, crash);
    HandOver(thread, work, crash, taken);
    thread.Wait(runMs);
}

DWORD RemainingMs(ULONGLONG since, DWORD limitMs)
{
    const ULONGLONG passed = GetTickCount64() - since;
    return passed >= limitMs ? 0 : (DWORD)(limitMs - passed);
}

// Before the process ends: the dump helper gets until g_dumpEndMs after the crash to end with its
// record; then the record is written without it, so a crash never goes unrecorded.
void FinishRecord(CCrashThread& evidence, CCrash* crash)
{
    if (!evidence.IsStarted() || evidence.Wait(RemainingMs(crash->tick, g_dumpEndMs))) return;
    if (crash->recordDue && Take(&crash->recordTaken))
        RunOnHelper(&UnfinishedRecordHelper, &WriteUnfinishedRecord, crash, &crash->unfinishedTaken, kRecordWriteMs);
    else
        evidence.Wait(kRecordWriteMs);  // the helper is writing the record just now
}
}

void CSelfDump::SetDumpWaits(DWORD noticeWaitMs, DWORD dumpEndMs)
{
    g_noticeWaitMs = noticeWaitMs;
    g_dumpEndMs = dumpEndMs;
}

LONG WINAPI CSelfDump::CbTopLevelExceptionFilter(EXCEPTION_POINTERS* exception)
{
    SYSTEMTIME crashTime;
    GetLocalTime(&crashTime);
    const ULONGLONG crashTick = GetTickCount64();
    // From here on no thread waits for the log's lock without end: this thread may hold it.
    g_Log.SetCrashPath();
    if (CrashRecorderFunction recorder = g_pfnRecorder) recorder(GetCurrentThreadId());
    const LONG slot = InterlockedIncrement(&g_nCrashes) - 1;
    CCrash spare = {};
    const bool inSlot = slot < (LONG)(sizeof g_crashes / sizeof g_crashes[0]);
    CCrash* crash = inSlot ? &g_crashes[slot] : &spare;
    crash->dumpPath = inSlot ? g_dumpPaths[slot] : nullptr;
    crash->exception = exception;
    crash->threadId = GetCurrentThreadId();
    crash->time = crashTime;
    crash->tick = crashTick;

    // A crash beyond the slots is handled on this thread alone (its record lives on this stack).
    CCrashThread evidence(crash == &spare ? nullptr : &EvidenceHelper, crash);
    HandOver(evidence, &WriteEvidence, crash, &crash->dumpTaken);
    if (g_eVariant != SELFDUMP_LAUNCHER) {
        evidence.Wait(g_noticeWaitMs);
        // After a stack overflow this thread has no room for a window, nor for a log line: a helper
        // does the rest, and the process ends only once the staff have answered the notice.
        if (IsStackOverflow(exception) && crash != &spare)
            RunOnHelper(&NoticeHelper, &FinishCrash, crash, &crash->noticeTaken, INFINITE);
        else
            FinishCrash(crash);
    }
    FinishRecord(evidence, crash);
    return EXCEPTION_CONTINUE_SEARCH;
}
