// Stand-in for the dump library beside a program, for the crash handler's tests: its
// MiniDumpWriteDump records its start in "DbgHelp.calls.jsonl" beside itself, works for
// "DbgHelp.ini" [Dump] DelaySeconds (-1: for ever) on the processor, then hands the dump to the
// system's own library and records the result: a dump as slow as one on a loaded machine, or one that
// never ends. With [Dump] Stuck=1 it waits without end instead, using no processor: a dump held up
// by a lock. With [Dump] Fault=1 it faults (after its start is recorded), as a dump library that
// trips over a corrupt process does.
#include "StandinRecord.h"
#include <dbghelp.h>

namespace {
HMODULE g_self = nullptr;

typedef BOOL(WINAPI* MiniDumpWriteDumpFunction)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                                 PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

void Note(const char* call, int result)
{
    AppendCallRecord(ModuleFolder(g_self) + "\\DbgHelp.calls.jsonl", call, {}, result);
}
}

extern "C" __declspec(dllexport) BOOL WINAPI MiniDumpWriteDump(HANDLE process, DWORD pid, HANDLE file, MINIDUMP_TYPE type,
                                                               PMINIDUMP_EXCEPTION_INFORMATION exception,
                                                               PMINIDUMP_USER_STREAM_INFORMATION streams,
                                                               PMINIDUMP_CALLBACK_INFORMATION callback)
{
    std::string ini = ModuleFolder(g_self) + "\\DbgHelp.ini";
    int delay = (int)GetPrivateProfileIntA("Dump", "DelaySeconds", 0, ini.c_str());
    const bool stuck = GetPrivateProfileIntA("Dump", "Stuck", 0, ini.c_str()) == 1;
    Note("DumpStart", delay);
    if (stuck) Sleep(INFINITE);
    if (GetPrivateProfileIntA("Dump", "Fault", 0, ini.c_str()) == 1) {
        // Not address 0: Wine keeps the lowest pages mapped.
        int* volatile target = reinterpret_cast<int*>(~(uintptr_t)0 - 31);
        *target = 1;
    }
    // Busy half the time, as a dump that reads what it writes out of a slow machine.
    const ULONGLONG end = GetTickCount64() + (ULONGLONG)(delay < 0 ? 0 : delay) * 1000;
    while (delay < 0 || GetTickCount64() < end) {
        const ULONGLONG slice = GetTickCount64() + 50;
        for (volatile unsigned work = 0; GetTickCount64() < slice; ++work) {
        }
        Sleep(50);
    }
    char path[MAX_PATH] = {};
    GetSystemDirectoryA(path, MAX_PATH - 16);
    lstrcatA(path, "\\dbghelp.dll");
    HMODULE real = LoadLibraryA(path);
    MiniDumpWriteDumpFunction write =
        real ? reinterpret_cast<MiniDumpWriteDumpFunction>(GetProcAddress(real, "MiniDumpWriteDump")) : nullptr;
    BOOL written = write && write != &MiniDumpWriteDump ? write(process, pid, file, type, exception, streams, callback) : FALSE;
    Note("DumpEnd", written ? 1 : 0);
    return written;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) g_self = instance;
    return TRUE;
}
