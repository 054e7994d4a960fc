// The main program's process-wide objects, in construction order; they are destroyed in reverse,
// so the workers stop before the settings store they read, and the log closes last but two.
#include "CKestoOrderApp.h"
#include "CSimpleLog.h"
#include "CWiltanDllMngr.h"
#include "CZRTCriticalSection.h"
#include "KestoProcess.h"
#include <cstdio>

CKestoOrderApp theApp;
UINT g_uTaskbarCreatedMsg = RegisterWindowMessageA("TaskbarCreated");
CZRTCriticalSection g_WatchDogLock;
CSimpleLog g_Log;
CWiltanDllMngr g_WiltanDllMngr;

char g_szProgramFolder[MAX_PATH];
HWND volatile g_hMainWnd = nullptr;

CString ProgramFilePath(const char* fileName)
{
    CString path;
    path.Format("%s\\%s", g_szProgramFolder, fileName);
    return path;
}
