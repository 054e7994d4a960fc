// Program folder paths and the main program's running check of the launcher.
#include "LauncherProcess.h"
#include "MainProgramCheck.h"
#include "ModulePath.h"

// Turns the program folder held in g_szProgramFolder into the paths, reserved names and path
// comparisons the update run works with. Each path is formatted afresh from that folder, so the
// folder must be filled before the first call here. IsMainProgramRunning alone looks at processes,
// through FindMainProgramProcess.
CString LauncherFilePath(const char* name)
{
    CString path;
    path.Format("%s\\%s", g_szProgramFolder, name ? name : "");
    return path;
}

CString UpdateManifestPath() { return LauncherFilePath("resource\\update.json"); }

CString UpdateJournalPath() { return LauncherFilePath("resource\\update.run"); }

CString SetAsideJournalPath() { return LauncherFilePath("resource\\update.run.unread"); }

void ReserveProgramFiles(CModuleNameRules& names)
{
    names.Reserve(UpdateManifestPath());
    names.Reserve(UpdateJournalPath());
    names.Reserve(SetAsideJournalPath());
    const char* const own = "a file or folder the programs write";
    // Only the folder's own name is taken here, so a module such as "resource\a.dll" stays
    // possible, while "Log\a.dll" is refused with the whole tree.
    names.Reserve(LauncherFilePath("resource"), own);
    names.ReserveTree(LauncherFilePath("Log"), own);
    // The shop's settings and registration, and the orders still owed: a release never replaces them.
    names.Reserve(LauncherFilePath("Config.ini"), own);
    names.Reserve(LauncherFilePath("Config.ini.new"), own);
    names.Reserve(LauncherFilePath("PrintJournal.dat"), own);
    names.Reserve(LauncherFilePath("PrintJournal.dat.new"), own);
    names.KeepProgram(LauncherFilePath("KestoOrder.exe"));
    names.KeepProgram(LauncherFilePath("KestoOrderLauncher.exe"));
}

bool IsLauncherModule(const char* path) { return SameModulePath(path, LauncherFilePath("KestoOrderLauncher.exe")); }

bool IsMainProgramModule(const char* path) { return SameModulePath(path, LauncherFilePath("KestoOrder.exe")); }

int IsMainProgramRunning()
{
    int running = FindMainProgramProcess("KestoOrder.exe");
    // A result other than 1 or 0, such as -2, becomes -1.
    return running == 1 ? 1 : (running == 0 ? 0 : -1);
}
