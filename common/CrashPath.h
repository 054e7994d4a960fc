// The way of a process's crashes from the filter to the process end: the helper threads made at
// start-up, the dumps (one at a time) and their records, the notice, and the guard that ends the
// process when the way is blocked.
// Internal to the crash handler (CSelfDump).
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "CSelfDump.h"

namespace CrashPath {
// Once per process, at the handler's installation: the helper threads, and the dump library with
// its dump function (null when it could not be loaded; the record then names no dump). Later calls
// do nothing.
void Prepare(HMODULE dbghelp);
// A thread that exists only for the crash path (made at start-up): a fault on it is no new crash.
void AddPathThread(DWORD threadId);
// The filter's work for one crash; always EXCEPTION_CONTINUE_SEARCH. cause: a line for the log, or null.
LONG HandleCrash(EXCEPTION_POINTERS* exception, const char* cause = nullptr);
// The program's normal end: waits for the crashes in progress and then ends the process as they do.
void AwaitCrashInProgress();
// The notice's message box, shown so that the guard can tell when it is up.
int ShowNoticeBox(const char* text, const char* caption, UINT type);
bool IsCrashing();
void SetWaits(DWORD noticeWaitMs, DWORD dumpEndMs);
void SetSystemEndWait(DWORD ms);
}
