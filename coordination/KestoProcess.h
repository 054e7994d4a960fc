// Process-wide values of the main program: program folder, main window, registered messages.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "afxstr.h"

// Folder of the running executable, set once at start-up; every file path is built from it.
extern char g_szProgramFolder[MAX_PATH];
// The main window, published by its initialisation; workers and the watchdog post to it.
extern HWND volatile g_hMainWnd;
// Id of the "TaskbarCreated" broadcast.
extern UINT g_uTaskbarCreatedMsg;

// "%s\\%s" of the program folder and a file name.
CString ProgramFilePath(const char* fileName);
