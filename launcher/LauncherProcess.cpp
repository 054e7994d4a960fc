// Program folder paths and the main program's running check of the launcher.
#include "LauncherProcess.h"
#include "MainProgramCheck.h"
#include "ModulePath.h"

CString LauncherFilePath(const char* name)
{
    CString path;
    path.Format("%s\\%s", g_szProgramFolder, name ? name : "");
    return path;
}

CString UpdateManifestPath() { return LauncherFilePath("resource\\update.json"); }

CString UpdateJournalPath() { return LauncherFilePath("resource\\update.run"); }

bool IsLauncherModule(const char* path) { return SameModulePath(path, LauncherFilePath("KestoOrderLauncher.exe")); }

int IsMainProgramRunning()
{
    int running = FindMainProgramProcess("KestoOrder.exe");
    return running == 1 ? 1 : (running == 0 ? 0 : -1);
}
