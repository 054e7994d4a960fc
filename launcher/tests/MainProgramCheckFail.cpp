// The launcher's test build: the look-up of the running main program fails, as it does when the
// process snapshot cannot be taken, from the check that KESTO_LAUNCHER_CHECK_FAILS counts ("1":
// every check fails, "2": the first works and every later one fails). Unset, it looks as shipped.
#include "MainProgramCheck.h"
#include "ProcessUtil.h"
#include <cstdlib>

namespace {
volatile LONG g_checks = 0;
}

int FindMainProgramProcess(const char* exeName)
{
    char from[16] = {};
    GetEnvironmentVariableA("KESTO_LAUNCHER_CHECK_FAILS", from, sizeof from);
    const long first = std::atol(from);
    const long check = InterlockedIncrement(&g_checks);
    if (first > 0 && check >= first) return -1;
    return IsProcessRunning(exeName);
}
