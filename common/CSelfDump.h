// CSelfDump: the unhandled-exception filter that leaves a minidump and a "CrashDmp.log" record.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "afxstr.h"

// Which program's filter: the main program's recomputes the day folder and gives the crash
// notice; the launcher's keeps the start-up day's folder and only writes the dump and record.
enum E_SELFDUMP_VARIANT {
    SELFDUMP_MAIN = 0,
    SELFDUMP_LAUNCHER = 1,
};

class CSelfDump {
public:
    // The main program's notice after the first crash (report, crash log tool, message box); the
    // program hands it in, as the common library knows no report queue and no string table.
    typedef void (*CrashNoticeFunction)();

    // Keeps the prefix (null: GetModulePrefix), computes the dump folder and, when that worked,
    // registers the filter, a first-in-line handler that runs it for a stack overflow, and the
    // runtime's abort() and std::terminate, which run it too. 1 when registered.
    static BOOL Install(const char* prefix, E_SELFDUMP_VARIANT variant = SELFDUMP_MAIN);
    static void SetCrashNotice(CrashNoticeFunction notice);
    // The program's note of what the crashed thread had in hand (the main program marks the print
    // request in its journal), called on the crashed thread before anything else of the crash path.
    // It must end in bounded time whatever lock the crashed thread holds, and allocate nothing.
    typedef void (*CrashRecorderFunction)(DWORD crashedThreadId);
    static void SetCrashRecorder(CrashRecorderFunction recorder);
    // Keeps CRASH_STACK_BYTES of the calling thread's stack for the crash path, so that a stack
    // overflow on it still finds room to hand the crash to the helper threads. Install does it for
    // its own thread; the program's thread entries do it for theirs.
    static void ReserveCrashStack();
    enum { CRASH_STACK_BYTES = 65536 };
    // A thread made at start-up that exists only for the crash path (the notice's report sender): a
    // fault on it is no new crash.
    static void AddCrashPathThread(DWORD threadId);
    // The program's normal end: while a crash is in progress, waits for its record, its dump and its
    // notice (bounded by the crash path's own bounds), then ends the process as the crash does, never
    // as a healthy one; at once when none is. The process's exit does it too, for a crash that comes
    // later.
    static void AwaitCrashInProgress();
    // From now on a crash writes only the dump and the record.
    static void DisableCustomizeFunction();
    static BOOL IsCustomizeFunctionDisabled();

    // Always 0 (EXCEPTION_CONTINUE_SEARCH): the system's default handling then ends the process.
    // The dump is written by a helper thread made at start-up (the crashed thread's stack may be
    // used up, and the dump shows that thread as it stood), or by the crashed thread itself when the
    // helper is held up by a lock it holds; after a stack overflow the notice runs on a helper too.
    // The notice comes once the dump has its record or after a minute of a dump still being
    // written; the process ends only once every crash in hand has its record, or a record saying
    // its dump was not written, and no notice stands. One dump at a time. Nothing waits without end:
    // a crash path that stops moving ends the process (CrashPath.cpp gives the bounds).
    static LONG WINAPI CbTopLevelExceptionFilter(EXCEPTION_POINTERS* exception);

    // The notice's message box, shown so that the crash path can tell it is up: the process then
    // waits for the staff's answer, while a box that cannot come up is not waited for.
    static int ShowNoticeBox(const char* text, const char* caption, UINT type);
    // True from the moment a crash begins: the program takes nothing on that it will not live to do.
    static BOOL IsCrashing();

    // The executable's folder, "\\Log\\WiltanLog\\" and today's date as "%04d%02d%02d" into out:
    // 0, 3 when the path has no backslash, or the Win32 error when the path cannot be read.
    static int MakeDumpFolder(char* out, size_t size);
    // The executable's file name up to its first "."; "UnKnown" without one.
    static CString GetModulePrefix();
    // Reads the local time into time and formats the dump file's full path into buffer.
    static void MakeDumpFileName(char* buffer, size_t size, SYSTEMTIME* time);
    // Deletes the oldest dumps of the prefix until they take less than 1 MiB; 1.
    static int DeleteOldDumpFiles();
    static HMODULE LoadDbgHelp();
    static HMODULE LoadSystemDbgHelp();
    // One section of "CrashDmp.log" named by time (FALSE when it could not be written); nothing for a
    // null path or time. Takes no lock of the system's and allocates nothing (CrashRecordFile);
    // lastResort: see WriteCrashRecordSection.
    static BOOL WriteCrashDumpLog(const char* dumpPath, const SYSTEMTIME* time, BOOL success, bool lastResort = false);

    // For tests: how long the notice waits for the dump (60 s), and how long after the crash the
    // process's end waits for it before recording it as not written (300 s).
    static void SetDumpWaits(DWORD noticeWaitMs, DWORD dumpEndMs);
    // For tests that call the filter themselves: how long the system's end of the process may take
    // after the filter has returned before the crash path ends it (5 s); INFINITE for never.
    static void SetSystemEndWait(DWORD ms);

    // For the crash path.
    static CrashNoticeFunction GetCrashNotice();
    static CrashRecorderFunction GetCrashRecorder();
    static E_SELFDUMP_VARIANT GetVariant();
    // Sets the flag; TRUE when it was not set yet (this crash gives the notice).
    static BOOL TakeCustomizeFunction();
    static BOOL IsStackOverflow(const EXCEPTION_POINTERS* exception);
    // The dump folder recomputed for today (the main program runs for days): 0 or an error.
    static int UpdateDumpFolder();

    static const char* GetDumpFolder();
    static const char* GetPrefix();
};
