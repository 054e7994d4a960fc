// The launcher's own build: the running main program is looked up in the process list.
#include "MainProgramCheck.h"
#include "ProcessUtil.h"

int FindMainProgramProcess(const char* exeName) { return IsProcessRunning(exeName); }
