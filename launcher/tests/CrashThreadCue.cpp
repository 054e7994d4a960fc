// The launcher's test build: with KESTO_LAUNCHER_CRASH_MS set, a thread made as an outside library
// makes its own crashes that many milliseconds after the start, while the launcher goes on with its run.
#include <winsock2.h>
#include <windows.h>
#include <cstdint>
#include <cstdlib>

namespace {
DWORD WINAPI CrashLater(void* ms)
{
    Sleep((DWORD)(UINT_PTR)ms);
    // Not address 0: Wine keeps the lowest pages mapped.
    int* volatile target = reinterpret_cast<int*>(~(uintptr_t)0 - 15);
    *target = 1;
    return 0;
}

struct CCrashCue {
    CCrashCue()
    {
        char ms[16] = {};
        if (!GetEnvironmentVariableA("KESTO_LAUNCHER_CRASH_MS", ms, sizeof ms)) return;
        if (HANDLE t = CreateThread(nullptr, 0, &CrashLater, (void*)(UINT_PTR)std::atol(ms), 0, nullptr)) CloseHandle(t);
    }
} g_crashCue;
}
