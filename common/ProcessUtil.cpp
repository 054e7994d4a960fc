// Process helpers over Toolhelp snapshots and CreateProcess.
#include "ProcessUtil.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include <tlhelp32.h>
#include <cstdio>

namespace {
// Owns a Toolhelp snapshot handle.
class CSnapshot {
public:
    CSnapshot() : m_h(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)) {}
    ~CSnapshot() { if (valid()) CloseHandle(m_h); }
    CSnapshot(const CSnapshot&) = delete;
    CSnapshot& operator=(const CSnapshot&) = delete;
    bool valid() const { return m_h && m_h != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_h; }
private:
    HANDLE m_h;
};
}

int IsProcessRunning(const char* exeName)
{
    if (!exeName) { LOG_INFO("[%s] Input Param NULL", "IsProcessRunning"); return -2; }
    if (!*exeName) { LOG_INFO("[%s] Input Param Empty", "IsProcessRunning"); return -2; }
    CSnapshot snap;
    if (!snap.valid()) {
        LOG_INFO("[%s] CreateToolhelp32Snapshot Fail... LastError [0x%08x]", "IsProcessRunning", (unsigned)GetLastError());
        return -1;
    }
    PROCESSENTRY32 pe;
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32First(snap.get(), &pe); ok; ok = Process32Next(snap.get(), &pe)) {
        if (lstrcmpiA(pe.szExeFile, exeName) == 0) return 1;
    }
    return 0;
}

BOOL ExcuteProcess(const char* exeName, const char* params, int* error, DWORD sleepMs, DWORD waitIdleMs)
{
    CString folder = GetModuleFolder();
    char path[MAX_PATH];
    int n = snprintf(path, sizeof path, "%s\\%s", (LPCSTR)folder, exeName ? exeName : "");
    if (n < 0 || n >= (int)sizeof path) {
        if (error) *error = ERROR_BUFFER_OVERFLOW;
        return FALSE;
    }
    CString cmd;
    cmd.Format("\"%s\" %s", path, params ? params : "");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, cmd.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi)) {
        if (error) *error = (int)GetLastError();
        return FALSE;
    }
    WaitForInputIdle(pi.hProcess, waitIdleMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    Sleep(sleepMs);
    return TRUE;
}
