// CSelfDump: installation of the filter, the dump's folder and file name, old dumps pruned, the
// "CrashDmp.log" record. The way of a crash itself is CrashPath.
#include "CSelfDump.h"
#include "CScopedHandle.h"
#include "CrashPath.h"
#include "CrashRecordFile.h"
#include "CrashText.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {
struct CFindTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool Close(HANDLE h) { return FindClose(h) != FALSE; }
};
typedef CScopedResource<HANDLE, CFindTraits> CFindHandle;

const DWORD kDumpBudgetBytes = 1048576;
const int kPrunePasses = 32;

// Process-wide state: written by Install before any crash, read by the crash path.
char g_szDumpFolder[1024];
char g_szPrefix[260];
// The executable's path, read once: reading it at crash time takes the loader's lock, which
// another thread may hold for good.
char g_szModulePath[1024];
volatile LONG g_nCustomizeDisabled = 0;  // read and set without a lock: one notice per process is the aim
E_SELFDUMP_VARIANT g_eVariant = SELFDUMP_MAIN;
CSelfDump::CrashNoticeFunction volatile g_pfnNotice = nullptr;
CSelfDump::CrashRecorderFunction volatile g_pfnRecorder = nullptr;
volatile LONG g_nHooksAdded = 0;  // the process-wide hooks, added by the first Install only
// abort() is recorded as this code; the process then ends as abort() ends it.
const DWORD kAbortCode = 0x40000015;  // STATUS_FATAL_APP_EXIT
const UINT kAbortExitCode = 3;

LONG WINAPI StackOverflowHandler(EXCEPTION_POINTERS* exception);

// The executable's path into out (at most size bytes): 0, or the Win32 error. Once read, it is
// copied without the C runtime: the crash path's guard calls it too.
int ReadModulePath(char* out, size_t size)
{
    if (g_szModulePath[0]) {
        CCrashText(out, size).Add(g_szModulePath);
        return 0;
    }
    char path[1024] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return n == 0 ? (int)GetLastError() : (int)ERROR_INSUFFICIENT_BUFFER;
    snprintf(out, size, "%s", path);
    return 0;
}

// Folder of the executable (cut at its last backslash): 0, 3 without a backslash, or the Win32 error.
int ModuleFolder(char* out, size_t size)
{
    char path[1024] = {};
    int r = ReadModulePath(path, sizeof path);
    if (r != 0) return r;
    char* slash = strrchr(path, '\\');
    if (!slash) return 3;
    *slash = '\0';
    CCrashText(out, size).Add(path);
    return 0;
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

// abort() (and std::terminate, which calls it unless told otherwise) ends the process without the
// system's unhandled-exception handling; to the shop it is a crash like any other. The filter runs on
// the thread that aborted, with this point as the exception's place.
void CrashFromRuntime(const char* cause)
{
    CONTEXT context;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = kAbortCode;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
#ifdef _WIN64
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
#else
    record.ExceptionAddress = reinterpret_cast<void*>(context.Eip);
#endif
    EXCEPTION_POINTERS pointers = { &record, &context };
    CrashPath::HandleCrash(&pointers, cause);
    TerminateProcess(GetCurrentProcess(), kAbortExitCode);
}

void OnAbortSignal(int) { CrashFromRuntime("abort() called: a crash"); }

void OnTerminate() { CrashFromRuntime("std::terminate called (an exception nothing caught): a crash"); }

void AwaitCrashAtExit() { CSelfDump::AwaitCrashInProgress(); }
}

BOOL CSelfDump::Install(const char* prefix, E_SELFDUMP_VARIANT variant)
{
    snprintf(g_szPrefix, sizeof g_szPrefix, "%s", prefix ? prefix : (LPCSTR)GetModulePrefix());
    g_eVariant = variant;
    if (!g_szModulePath[0]) {
        char path[sizeof g_szModulePath] = {};
        if (ReadModulePath(path, sizeof path) == 0) memcpy(g_szModulePath, path, sizeof path);
    }
    if (MakeDumpFolder(g_szDumpFolder, sizeof g_szDumpFolder) != 0) return FALSE;
    InterlockedExchange(&g_nCustomizeDisabled, 0);
    // Everything the crash path needs from the loader is done now: a crash may come while another
    // thread holds the loader's lock for good.
    static HMODULE s_dbghelp = LoadDbgHelp();
    CrashPath::Prepare(s_dbghelp);
    ReserveCrashStack();
    if (!InterlockedExchange(&g_nHooksAdded, 1)) {
        AddVectoredExceptionHandler(1, &StackOverflowHandler);
        signal(SIGABRT, &OnAbortSignal);
        std::set_terminate(&OnTerminate);
        // Registered as the application object is made: it runs after the ends of the objects made
        // after it.
        atexit(&AwaitCrashAtExit);
    }
    SetUnhandledExceptionFilter(&CSelfDump::CbTopLevelExceptionFilter);
    return TRUE;
}

void CSelfDump::SetCrashNotice(CrashNoticeFunction notice) { g_pfnNotice = notice; }

CSelfDump::CrashNoticeFunction CSelfDump::GetCrashNotice() { return g_pfnNotice; }

void CSelfDump::SetCrashRecorder(CrashRecorderFunction recorder) { g_pfnRecorder = recorder; }

CSelfDump::CrashRecorderFunction CSelfDump::GetCrashRecorder() { return g_pfnRecorder; }

void CSelfDump::DisableCustomizeFunction() { InterlockedExchange(&g_nCustomizeDisabled, 1); }

BOOL CSelfDump::IsCustomizeFunctionDisabled() { return g_nCustomizeDisabled != 0; }

BOOL CSelfDump::TakeCustomizeFunction() { return InterlockedExchange(&g_nCustomizeDisabled, 1) == 0; }

E_SELFDUMP_VARIANT CSelfDump::GetVariant() { return g_eVariant; }

BOOL CSelfDump::IsStackOverflow(const EXCEPTION_POINTERS* exception) { return ::IsStackOverflow(exception); }

const char* CSelfDump::GetDumpFolder() { return g_szDumpFolder; }

const char* CSelfDump::GetPrefix() { return g_szPrefix; }

int CSelfDump::MakeDumpFolder(char* out, size_t size)
{
    char folder[1024] = {};
    int r = ModuleFolder(folder, sizeof folder);
    if (r != 0) return r;
    SYSTEMTIME now;
    GetLocalTime(&now);
    CCrashText(out, size).Add(folder).Add("\\Log\\WiltanLog\\").Number(now.wYear, 4).Number(now.wMonth, 2).Number(now.wDay, 2);
    return 0;
}

int CSelfDump::UpdateDumpFolder() { return MakeDumpFolder(g_szDumpFolder, sizeof g_szDumpFolder); }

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

BOOL CSelfDump::WriteCrashDumpLog(const char* dumpPath, const SYSTEMTIME* time, BOOL success, bool lastResort)
{
    if (!dumpPath || !time) return FALSE;
    // Without the C runtime's formatting, which may allocate.
    char log[1100], section[64], pid[16], module[260] = {};
    CCrashText(log, sizeof log).Add(g_szDumpFolder).Add("\\CrashDmp.log");
    CCrashText(section, sizeof section)
        .Number(time->wYear, 4).Number(time->wMonth, 2).Number(time->wDay, 2).Add("_")
        .Number(time->wHour, 2).Number(time->wMinute, 2).Number(time->wSecond, 2).Number(time->wMilliseconds, 3);
    CCrashText(pid, sizeof pid).Number(GetCurrentProcessId());
    ReadModulePath(module, sizeof module);
    // Not through the profile functions: another thread may hold their lock while it waits for the
    // heap the crashed thread holds.
    const char* const keys[] = {"Prefix", "DumpPath", "ProcessId", "CrashModulePath", "SuccessWriteDump"};
    const char* const values[] = {g_szPrefix, dumpPath, pid, module, success ? "yes" : "no"};
    return WriteCrashRecordSection(log, section, keys, values, 5, lastResort) ? TRUE : FALSE;
}

void CSelfDump::ReserveCrashStack()
{
    ULONG bytes = CRASH_STACK_BYTES;
    SetThreadStackGuarantee(&bytes);  // a stack too small for it keeps the system's guarantee
}

void CSelfDump::SetDumpWaits(DWORD noticeWaitMs, DWORD dumpEndMs) { CrashPath::SetWaits(noticeWaitMs, dumpEndMs); }

void CSelfDump::SetSystemEndWait(DWORD ms) { CrashPath::SetSystemEndWait(ms); }

int CSelfDump::ShowNoticeBox(const char* text, const char* caption, UINT type)
{
    return CrashPath::ShowNoticeBox(text, caption, type);
}

BOOL CSelfDump::IsCrashing() { return CrashPath::IsCrashing() ? TRUE : FALSE; }

void CSelfDump::AddCrashPathThread(DWORD threadId) { CrashPath::AddPathThread(threadId); }

void CSelfDump::AwaitCrashInProgress() { CrashPath::AwaitCrashInProgress(); }

LONG WINAPI CSelfDump::CbTopLevelExceptionFilter(EXCEPTION_POINTERS* exception)
{
    return CrashPath::HandleCrash(exception);
}
