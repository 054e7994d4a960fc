// The launcher's process-wide program folder and the check for a running main program.
#pragma once

#include "afxstr.h"

// The launcher's folder, filled once at start; every module path is built from it.
extern char g_szProgramFolder[MAX_PATH];

// "%s\\%s" of the program folder and name.
CString LauncherFilePath(const char* name);
// The update run's own files in the "resource" folder: the manifest it downloads, and the record
// of a run under way (see UpdateJournal.h).
CString UpdateManifestPath();
CString UpdateJournalPath();
// Where a record that cannot be read is set aside.
CString SetAsideJournalPath();

class CModuleNameRules;
// The names no module of a manifest or of a run's record may have: the run's own files, the files
// and folders the programs write ("resource" itself, "Log" and all below it, "Config.ini", the
// print journal), and the two programs by any name but their own.
void ReserveProgramFiles(CModuleNameRules& names);

// Whether path is the launcher's own executable, "KestoOrderLauncher.exe" of the program folder.
bool IsLauncherModule(const char* path);
// Whether path is the main program's executable, "KestoOrder.exe" of the program folder.
bool IsMainProgramModule(const char* path);

// 1 when a process named "KestoOrder.exe" runs, 0 when none does, -1 when the process list
// cannot be read (then nobody can tell, and nothing may be replaced).
int IsMainProgramRunning();
