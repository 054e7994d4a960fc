// Starting sibling programs and looking for running processes.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CProcessGroup;

int IsProcessRunning(const char* exeName);
// Starts exeName of the program folder there with params, waits at most waitIdleMs for it to take
// input, then sleepMs. With group, the process joins it before it runs, so the caller can tell
// when it and whatever it starts have ended.
BOOL ExcuteProcess(const char* exeName, const char* params, int* error, DWORD sleepMs, DWORD waitIdleMs,
                   CProcessGroup* group = nullptr);
