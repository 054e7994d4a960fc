// Starting sibling programs and looking for running processes.
#pragma once

#include <winsock2.h>
#include <windows.h>

int IsProcessRunning(const char* exeName);
BOOL ExcuteProcess(const char* exeName, const char* params, int* error, DWORD sleepMs, DWORD waitIdleMs);
