// The launcher's process-wide objects, in construction order: the log outlives the application.
#include "CKestoOrderLauncherApp.h"
#include "CSimpleLog.h"
#include "LauncherProcess.h"

CSimpleLog g_Log;
char g_szProgramFolder[MAX_PATH];
CKestoOrderLauncherApp theApp;
