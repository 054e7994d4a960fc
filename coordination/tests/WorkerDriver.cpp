// Test driver of the report worker and the crash handler under Wine, run from a program folder by
// the end-to-end tests (with the local HTTPS test server as the webhook):
//   kesto_worker_driver report LEVEL TEXTFILE   one report (text of the file, code page 949) through
//                                               ToastRequest_Blocked; prints "result N"
//   kesto_worker_driver queue TEXT...          the texts as level-0 reports on the running worker's
//                                               queue, all pushed at once
//   kesto_worker_driver stop TEXT...           the same, then the worker's stop at once; prints
//                                               "stopped 1" when it ended within its wait
//   kesto_worker_driver crash main|disabled|launcher|overflow|overflow-thread|logger|worker
//                                               crashes with the handler installed as the main
//                                               program has it (notice disabled first), or as the
//                                               launcher has it, while the report worker runs; or
//                                               as the main program, by a stack overflow on the
//                                               main thread or on a thread an outside library
//                                               made, inside the log writer (holding its lock),
//                                               or on the report worker's own thread
//   kesto_worker_driver crash heap|loader|profile|profile-held and the same with "launcher-" before
//                                               crashes, with the main program's or the launcher's
//                                               handler, while the crashing thread holds the process
//                                               heap's lock, while another thread holds the loader's
//                                               lock for good, inside a profile write (holding
//                                               the profile functions' lock), or holding the heap's
//                                               lock while another thread holds the profile
//                                               functions' lock and waits for the heap
//   kesto_worker_driver crash disabled-overflow-heap   a stack overflow while the thread holds the
//                                               heap's lock, the notice disabled
//   kesto_worker_driver crash two|launcher-two|during-notice   two threads (as an outside library
//                                               makes them) crash at the same moment; or one crashes,
//                                               and another once the notice's box has stood for 1 s
//   kesto_worker_driver crash abort|terminate|uncaught and the same with "launcher-" before
//                                               abort(), std::terminate(), or an exception nothing
//                                               catches on a thread an outside library made
//   kesto_worker_driver crash MODE NOTICE_MS END_MS   the same with the crash path's waits for the
//                                               dump shortened (CSelfDump::SetDumpWaits)
// Both log to the folder's Log\WiltanLog as "KESTOORDER_EXE_20" and read its Config.ini.
#include "CPrinterSetting.h"
#include "CScopedHandle.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "CrashNotice.h"
#include "FileUtil.h"
#include "KestoProcess.h"
#include "TestSupport.h"
#include "afxwin.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

CSimpleLog g_Log;
CPrinterSetting g_PrinterSetting;
char g_szProgramFolder[MAX_PATH];
HWND volatile g_hMainWnd = nullptr;
CToastCtrlProcess g_ToastCtrlProcess;
// Names the crash notice's message box "KestoOrder", as in the program.
CWinApp g_DriverApp("KestoOrder");

namespace {
const char kCrashWorkerText[] = "crash the report worker";

// An address that faults. Not 0: Wine keeps the lowest pages mapped, so a null write would not fault there.
void* BadAddress() { return reinterpret_cast<void*>(~(uintptr_t)0 - 15); }

void Crash()
{
    int* volatile target = static_cast<int*>(BadAddress());
    *target = 1;
}

// Recurses without end (depth never goes below 0); the frame's bytes keep it a real recursion.
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = (char)depth;
    if (depth < 0) return 0;
    return Recurse(depth + 1) + frame[0];
}

// Takes the loader's lock and keeps it, as a library whose start-up never ends would.
DWORD WINAPI HoldLoaderLock(void* ready)
{
    typedef LONG(NTAPI * LockLoader)(ULONG, ULONG*, ULONG_PTR*);
    LockLoader lock = reinterpret_cast<LockLoader>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "LdrLockLoaderLock"));
    ULONG_PTR cookie = 0;
    if (lock) lock(0, nullptr, &cookie);
    SetEvent(static_cast<HANDLE>(ready));
    Sleep(INFINITE);
    return 0;
}

struct ProfileReader {
    wchar_t path[MAX_PATH];
    HANDLE started;
    HANDLE go;
};

// Once told to go, reads a file no profile call has read yet: the profile functions take their lock
// first and then allocate (the wide call with an empty default allocates nothing before its lock).
DWORD WINAPI ReadProfileBehindTheHeap(void* param)
{
    ProfileReader* reader = static_cast<ProfileReader*>(param);
    // Its start is over (the loader's lock given back) before the heap is taken.
    SetEvent(reader->started);
    WaitForSingleObject(reader->go, INFINITE);
    wchar_t value[16];
    GetPrivateProfileStringW(L"Held", L"Value", L"", value, 16, reader->path);
    return 0;
}

// The crash of the lock modes: "heap", "loader", "profile" or "profile-held" (the mode without its
// "launcher-").
void CrashHoldingLock(const char* lock)
{
    if (!strcmp(lock, "loader")) {
        CScopedHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        CScopedHandle holder(CreateThread(nullptr, 0, &HoldLoaderLock, ready.Get(), 0, nullptr));
        WaitForSingleObject(ready.Get(), 10000);
        Crash();
    }
    if (!strcmp(lock, "heap")) {
        HeapLock(GetProcessHeap());
        Crash();
    }
    if (!strcmp(lock, "profile-held")) {
        static ProfileReader reader = {};
        MultiByteToWideChar(CP_ACP, 0, ProgramFilePath("Held.ini"), -1, reader.path, MAX_PATH);
        reader.started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        reader.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        CScopedHandle thread(CreateThread(nullptr, 0, &ReadProfileBehindTheHeap, &reader, 0, nullptr));
        WaitForSingleObject(reader.started, 10000);
        HeapLock(GetProcessHeap());
        SetEvent(reader.go);
        // The reader takes the profile functions' lock, then waits for the heap inside them.
        Sleep(500);
        Crash();
    }
    // The profile functions fault on the value while they hold their lock.
    CString ini = ProgramFilePath("Crash.ini");
    wchar_t path[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, ini, -1, path, MAX_PATH);
    WritePrivateProfileStringW(L"Crash", L"Value", static_cast<const wchar_t*>(BadAddress()), path);
    Crash();
}

bool IsLockMode(const char* mode)
{
    if (!strncmp(mode, "launcher-", 9)) mode += 9;
    return !strcmp(mode, "heap") || !strcmp(mode, "loader") || !strcmp(mode, "profile") ||
           !strcmp(mode, "profile-held");
}

// A thread as an outside library makes it: none of the program's thread entries, so no stack kept for the crash path.
DWORD WINAPI RecurseOnForeignThread(void*) { return (DWORD)Recurse(0); }

// Crashes once the event is set: threads that crash at the same moment.
DWORD WINAPI CrashOnCue(void* cue)
{
    WaitForSingleObject(static_cast<HANDLE>(cue), INFINITE);
    Crash();
    return 0;
}

// Crashes once the crash notice's box has stood for a second.
DWORD WINAPI CrashDuringNotice(void*)
{
    for (int i = 0; i < 1200; ++i) {
        HWND box = FindWindowA("#32770", "KestoOrder");
        if (box && IsWindowVisible(box)) {
            Sleep(1000);
            LOG_INFO("[%s] crashing again now", "WorkerDriver");
            Crash();
        }
        Sleep(100);
    }
    return 0;
}

DWORD WINAPI ThrowUncaught(void*) { throw std::runtime_error("nothing catches this"); }

// The modes that end otherwise than by a fault: "abort", "terminate" or "uncaught" (without "launcher-").
void EndByRuntime(const char* how)
{
    if (!strcmp(how, "abort")) abort();
    if (!strcmp(how, "terminate")) std::terminate();
    CScopedHandle foreign(CreateThread(nullptr, 0, &ThrowUncaught, nullptr, 0, nullptr));
    Sleep(INFINITE);
}

bool IsRuntimeMode(const char* mode)
{
    if (!strncmp(mode, "launcher-", 9)) mode += 9;
    return !strcmp(mode, "abort") || !strcmp(mode, "terminate") || !strcmp(mode, "uncaught");
}

// The report worker as the program has it, but the report kCrashWorkerText crashes its thread.
class CCrashingReportWorker : public CToastCtrlProcess {
protected:
    void HandleReport(int type, const CString& text) override
    {
        if (text == kCrashWorkerText) Crash();
        CToastCtrlProcess::HandleReport(type, text);
    }
};

int Usage()
{
    fprintf(stderr, "usage: kesto_worker_driver report LEVEL TEXTFILE | queue TEXT... | stop TEXT... | crash "
                    "main|disabled|launcher|overflow|overflow-thread|logger|worker|heap|loader|profile|launcher-heap|"
                    "launcher-loader|launcher-profile|profile-held|launcher-profile-held|disabled-overflow-heap|two|"
                    "launcher-two|during-notice|abort|terminate|uncaught|launcher-abort|launcher-terminate|"
                    "launcher-uncaught [NOTICE_MS END_MS]\n");
    return 2;
}
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    lstrcpynA(g_szProgramFolder, GetModuleFolder(), MAX_PATH);
    CString logRoot = ProgramFilePath("Log");
    CreateDirectoryA(logRoot, nullptr);
    logRoot += "\\WiltanLog";
    CreateDirectoryA(logRoot, nullptr);
    g_Log.Init("KESTOORDER_EXE_20", logRoot);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    g_PrinterSetting.SetConfigFilePath(ProgramFilePath("Config.ini"));
    g_PrinterSetting.ReadFilePrintInfo(1);

    if (!strcmp(argv[1], "report") && argc == 4) {
        std::string text;
        if (!ReadWholeFile(argv[3], text)) return Usage();
        int r = g_ToastCtrlProcess.ToastRequest_Blocked(atoi(argv[2]), CString(text));
        printf("result %d\n", r);
        return 0;
    }
    if (!strcmp(argv[1], "queue")) {
        // Every argument after "queue" is one level-0 report, queued at once; the worker sends them.
        g_ToastCtrlProcess.StartCtrlProcess();
        for (int i = 2; i < argc; ++i) g_ToastCtrlProcess.PushToastQueueCtrlData(0, argv[i]);
        for (int waited = 0; waited < 60000 && g_ToastCtrlProcess.GetToastQueueCount() > 0; waited += 100) Sleep(100);
        // The last report may still be in flight: the stop waits for it (up to its bounded wait).
        Sleep(200);
        printf("queued %d\n", argc - 2);
        return 0;
    }
    if (!strcmp(argv[1], "stop")) {
        // Every argument after "stop" is one level-0 report, queued at once; the worker is stopped
        // right away, as it is at the program's end.
        g_ToastCtrlProcess.StartCtrlProcess();
        for (int i = 2; i < argc; ++i) g_ToastCtrlProcess.PushToastQueueCtrlData(0, argv[i]);
        const bool ended = g_ToastCtrlProcess.StopWorker();
        printf("stopped %d\n", ended ? 1 : 0);
        return 0;
    }
    if (!strcmp(argv[1], "crash")) {
        const char* mode = argv[2];
        const bool launcher = !strcmp(mode, "launcher") || !strncmp(mode, "launcher-", 9);
        CSelfDump::Install(launcher ? "KestoOrderLauncher" : "KestoOrder", launcher ? SELFDUMP_LAUNCHER : SELFDUMP_MAIN);
        if (!launcher) InstallCrashNotice();
        if (argc >= 5) CSelfDump::SetDumpWaits(strtoul(argv[3], nullptr, 10), strtoul(argv[4], nullptr, 10));
        if (!strcmp(mode, "disabled") || !strcmp(mode, "disabled-overflow-heap")) CSelfDump::DisableCustomizeFunction();
        if (!strcmp(mode, "worker")) {
            // Registers itself as the report worker in place of the program's one; never freed:
            // the crash ends the process.
            CCrashingReportWorker* worker = new CCrashingReportWorker;
            worker->StartCtrlProcess();
            LOG_INFO("[%s] crashing the report worker now", "WorkerDriver");
            worker->PushToastQueueCtrlData(0, kCrashWorkerText);
            Sleep(INFINITE);
        }
        g_ToastCtrlProcess.StartCtrlProcess();
        CScopedHandle cue(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        const bool two = !strcmp(mode, "two") || !strcmp(mode, "launcher-two");
        CScopedHandle first(two ? CreateThread(nullptr, 0, &CrashOnCue, cue.Get(), 0, nullptr) : nullptr);
        CScopedHandle second(two ? CreateThread(nullptr, 0, &CrashOnCue, cue.Get(), 0, nullptr) : nullptr);
        CScopedHandle again(!strcmp(mode, "during-notice") ? CreateThread(nullptr, 0, &CrashDuringNotice, nullptr, 0, nullptr)
                                                          : nullptr);
        // As in the program, whose threads have all started by the time one crashes: a thread still
        // starting holds the loader's lock, and would wait for a heap the crash holds.
        Sleep(1000);
        LOG_INFO("[%s] crashing now", "WorkerDriver");
        if (two) {
            SetEvent(cue.Get());
            Sleep(INFINITE);
        }
        if (IsRuntimeMode(mode)) EndByRuntime(launcher ? mode + 9 : mode);
        if (!strcmp(mode, "overflow")) return Recurse(argc - 3);
        if (!strcmp(mode, "disabled-overflow-heap")) {
            HeapLock(GetProcessHeap());
            return Recurse(argc - 3);
        }
        if (!strcmp(mode, "overflow-thread")) {
            CScopedHandle foreign(CreateThread(nullptr, 0, &RecurseOnForeignThread, nullptr, 0, nullptr));
            Sleep(INFINITE);
        }
        if (IsLockMode(mode)) CrashHoldingLock(launcher ? mode + 9 : mode);
        if (!strcmp(mode, "logger")) LOG_INFO("[%s] %s", "WorkerDriver", static_cast<const char*>(BadAddress()));
        Crash();
        return 0;
    }
    return Usage();
}
