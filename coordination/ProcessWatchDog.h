// The agent watchdog: a thread that looks for the agent's process at a fixed period while the
// watchdog-run flag is on, asks the main window to start it again, and gives up after the fourth miss.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CZRTThread;

// The record handed to the thread: allocated zero-filled with calloc by the starter, freed by the
// thread once it has copied it.
struct ProcessWatchDogInfo {
    char ProcessName[260];     // zero-terminated
    UINT CheckTime;            // milliseconds from one check to the next
    HWND NotiMessageHandle;    // told of each miss
    UINT message;              // posted there at each miss, both parameters 0
    HANDLE StopEvent;          // the thread object's stop request; every wait of the thread includes it
    int (*ProcessCheck)(const char* name);  // 1 running, 0 not, -1 snapshot failed; null: IsProcessRunning
};

// The check period of this program (two minutes). Each executable defines it: the shipped program
// in WatchDogCheckTime.cpp, the watchdog's end-to-end test build with a short one of its own.
extern const UINT g_uWatchDogCheckTime;

// The watchdog-run flag, one store or read under the process-wide watchdog lock.
void SetProcessWatchDogThreadRun(int run);
int GetProcessWatchDogThreadRun();
// 1 while the main window starts the agent or a registration window stands: the agent is stopped on
// purpose then (a logout, a shop lock, a login), so no check is made and no miss counted.
void SetAgentStartInProgress(int inProgress);
// After a login the misses count from nothing again, from the thread's next check on.
void ResetProcessWatchDogMisses();

// Creates and starts the watchdog thread with a copy of values (StopEvent is the thread object's
// own), switches the flag on and stores the thread in *thread; its Stop asks the routine to end
// and waits for it, bounded. 1 started, 0 not, each failure logged.
BOOL StartProcessWatchDog(CZRTThread** thread, const ProcessWatchDogInfo& values);

// The thread routine; record is a ProcessWatchDogInfo from calloc. Always 0.
int ThreadProcessWatchDog(void* record);
