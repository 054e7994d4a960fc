// Process helpers over Toolhelp snapshots and CreateProcess.
#include "ProcessUtil.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "ProcessGroup.h"
#include <tlhelp32.h>
#include <cstdio>

// Looks for a process by name in a system snapshot, and starts programs from the module's folder.
// The search answers 1 when found, 0 when not, -1 without a snapshot and -2 for a null or empty
// name, so a plain non-zero test would take a failure for a running process.
int IsProcessRunning(const char* exeName)
{
    if (!exeName) { LOG_INFO("[%s] Input Param NULL", "IsProcessRunning"); return -2; }
    if (!*exeName) { LOG_INFO("[%s] Input Param Empty", "IsProcessRunning"); return -2; }
    CScopedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap.IsValid()) {
        LOG_INFO("[%s] CreateToolhelp32Snapshot Fail... LastError [0x%08x]", "IsProcessRunning", (unsigned)GetLastError());
        return -1;
    }
    PROCESSENTRY32 pe;
    // Process32First fails unless the size is set.
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32First(snap.Get(), &pe); ok; ok = Process32Next(snap.Get(), &pe)) {
        if (lstrcmpiA(pe.szExeFile, exeName) == 0) return 1;
    }
    return 0;
}

BOOL ExcuteProcess(const char* exeName, const char* params, int* error, DWORD sleepMs, DWORD waitIdleMs,
                   CProcessGroup* group)
{
    CString folder = GetModuleFolder();
    char path[MAX_PATH];
    int n = snprintf(path, sizeof path, "%s\\%s", (LPCSTR)folder, exeName ? exeName : "");
    // snprintf returns the length it wanted: a 250-character folder and a 12-character name need
    // 263, which does not fit in 260, so nothing is started.
    if (n < 0 || n >= (int)sizeof path) {
        if (error) *error = ERROR_BUFFER_OVERFLOW;
        return FALSE;
    }
    CString cmd;
    // The quotes keep a path with blanks together as the program name.
    cmd.Format("\"%s\" %s", path, params ? params : "");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, cmd.GetBuffer(), nullptr, nullptr, FALSE, group ? CREATE_SUSPENDED : 0, nullptr, folder,
                        &si, &pi)) {
        if (error) *error = (int)GetLastError();
        return FALSE;
    }
    CScopedHandle process(pi.hProcess);
    CScopedHandle thread(pi.hThread);
    if (group) {
        // Joining must come before the resume, or a child started early would escape the job.
        group->Add(process.Get());
        ResumeThread(thread.Get());
    }
    WaitForInputIdle(process.Get(), waitIdleMs);
    process.Reset();
    thread.Reset();
    Sleep(sleepMs);
    return TRUE;
}
