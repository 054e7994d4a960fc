// Stand-in for the agent interface library: records every call beside itself ("Wiltan_IF.calls.jsonl"),
// answers with the results scripted in "Wiltan_IF.ini" [Result] (default 1), and starts or ends the
// agent simulator "Wiltan.exe" of the same folder. A secret value ("userpw") is recorded only as
// "sha256:" and its hash, so the record proves what arrived without holding it. A successful
// RegisterShopEx starts the agent for the window given as "REQ_HANDLE", as the real library does.
// [Agent] EndLagMs=N makes ProcessEnd return before the agent has ended, which it does N ms later.
// [Result] CrashSendData=1 makes SendData crash; [Result] CrashRequestJob=KEY makes RequestJob crash
// for that job key (e.g. SHOW_POPUP), after the call is recorded; [Result] CrashHeapLocked=1 makes each
// of those crashes happen while the crashing thread holds the process heap's lock, as heap corruption
// shows inside HeapAlloc or HeapFree. [Result] CrashThreadAtProcessEnd=MS makes ProcessEnd leave a
// thread of the library's own that crashes MS milliseconds later, as a library whose threads outlive
// its end would; [Result] AbortSendData=1 makes SendData call abort(). Each load is noted in
// "Wiltan_IF.loaded" beside it.
#include "StandinRecord.h"
#include <bcrypt.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
HMODULE g_self = nullptr;

std::string Folder() { return ModuleFolder(g_self); }

int Scripted(const char* call, int fallback)
{
    std::string ini = Folder() + "\\Wiltan_IF.ini";
    return (int)GetPrivateProfileIntA("Result", call, fallback, ini.c_str());
}

// A scripted per-command result for SendData, e.g. [SendData] ACCEPTED=0.
int ScriptedSend(const char* command)
{
    std::string ini = Folder() + "\\Wiltan_IF.ini";
    int all = Scripted("SendData", 1);
    return (int)GetPrivateProfileIntA("SendData", command ? command : "", all, ini.c_str());
}

int Record(const char* call, std::vector<std::string> args, int result)
{
    AppendCallRecord(Folder() + "\\Wiltan_IF.calls.jsonl", call, args, result);
    return result;
}

int StartAgent(HWND target)
{
    std::string exe = Folder() + "\\Wiltan.exe";
    char cmd[600];
    snprintf(cmd, sizeof cmd, "\"%s\" agent %llu", exe.c_str(), (unsigned long long)(UINT_PTR)target);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // No console window of its own: the agent stays out of the desktop the tests look at.
    if (!CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, Folder().c_str(), &si, &pi))
        return 0;
    WaitForInputIdle(pi.hProcess, 3000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 1;
}

// [Agent] EndLagMs=N: ProcessEnd asks the agent to end and returns at once, and the agent takes N ms
// to end, as a real agent's end can outlast the library's call.
const UINT kEndLaterMessage = WM_APP + 1;  // wParam: ms before the simulator ends

int EndAgent()
{
    HWND agent = FindWindowA("WiltanAgentSimulator", nullptr);
    if (!agent) return 0;
    std::string ini = Folder() + "\\Wiltan_IF.ini";
    UINT lag = GetPrivateProfileIntA("Agent", "EndLagMs", 0, ini.c_str());
    if (lag > 0) return PostMessageA(agent, kEndLaterMessage, lag, 0) ? 1 : 0;
    DWORD pid = 0;
    GetWindowThreadProcessId(agent, &pid);
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageA(agent, WM_CLOSE, 0, 0);
    DWORD r = p ? WaitForSingleObject(p, 5000) : WAIT_FAILED;
    if (p) CloseHandle(p);
    return r == WAIT_OBJECT_0 ? 1 : 0;
}

// The window the agent reports to after a registration (SetData "REQ_HANDLE", hexadecimal).
HWND g_requestWnd = nullptr;

std::string Sha256Hex(const char* text)
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    std::string out;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0) {
        if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
            BCryptHashData(hash, (PUCHAR)text, (ULONG)strlen(text), 0);
            if (BCryptFinishHash(hash, digest, sizeof digest, 0) == 0) {
                char hex[3];
                for (unsigned char b : digest) { snprintf(hex, sizeof hex, "%02x", b); out += hex; }
            }
            BCryptDestroyHash(hash);
        }
        BCryptCloseAlgorithmProvider(alg, 0);
    }
    return "sha256:" + out;
}

std::string HandleText(HWND h)
{
    char b[32];
    snprintf(b, sizeof b, "%llu", (unsigned long long)(UINT_PTR)h);
    return b;
}

// [Result] CrashSendData=1: the library crashes inside the caller's thread, as a faulty agent
// library would (a write to an address no program may touch, through a pointer the compiler cannot see).
void CrashHere()
{
    if (Scripted("CrashHeapLocked", 0) == 1) HeapLock(GetProcessHeap());
    // Not address 0: Wine keeps the lowest pages mapped, so a null write would not fault there.
    int* volatile target = reinterpret_cast<int*>(~(uintptr_t)0 - 7);
    *target = 1;
}

DWORD WINAPI CrashLater(void* ms)
{
    Sleep((DWORD)(UINT_PTR)ms);
    CrashHere();
    return 0;
}

int Run(const char* call, HWND target)
{
    int scripted = Scripted(call, 1);
    int result = scripted;
    if (scripted == 1 && !StartAgent(target)) result = 0;
    return Record(call, { HandleText(target) }, result);
}
}

extern "C" {
__declspec(dllexport) int WINAPI ProcessRun(HWND target) { return Run("ProcessRun", target); }
__declspec(dllexport) int WINAPI DailyRun(HWND target) { return Run("DailyRun", target); }

__declspec(dllexport) int WINAPI ProcessEnd()
{
    int ended = EndAgent();
    int result = Record("ProcessEnd", {}, Scripted("ProcessEnd", ended));
    const int crashAfter = Scripted("CrashThreadAtProcessEnd", -1);
    if (crashAfter >= 0)
        if (HANDLE t = CreateThread(nullptr, 0, &CrashLater, (void*)(UINT_PTR)crashAfter, 0, nullptr)) CloseHandle(t);
    return result;
}

__declspec(dllexport) int WINAPI SendData(const char* command, const char* data)
{
    int result = Record("SendData", { Cp949ToUtf8(command), Cp949ToUtf8(data) }, ScriptedSend(command));
    if (Scripted("CrashSendData", 0) == 1) CrashHere();
    if (Scripted("AbortSendData", 0) == 1) abort();
    return result;
}

__declspec(dllexport) int WINAPI SetData(const char* key, const char* value)
{
    key = key ? key : "";
    value = value ? value : "";
    if (!strcmp(key, "REQ_HANDLE")) g_requestWnd = (HWND)(UINT_PTR)strtoull(value, nullptr, 16);
    bool secret = !strcmp(key, "userpw");
    return Record("SetData", { Cp949ToUtf8(key), secret ? Sha256Hex(value) : Cp949ToUtf8(value) }, 1);
}

__declspec(dllexport) int WINAPI RequestJob(const char* key, const char* strType)
{
    int result = Record("RequestJob", { Cp949ToUtf8(key), Cp949ToUtf8(strType) }, Scripted("RequestJob", 1));
    char crashKey[64] = {};
    std::string ini = Folder() + "\\Wiltan_IF.ini";
    GetPrivateProfileStringA("Result", "CrashRequestJob", "", crashKey, sizeof crashKey, ini.c_str());
    if (crashKey[0] && key && !strcmp(crashKey, key)) CrashHere();
    return result;
}

#ifndef KESTO_STANDIN_WITHOUT_REGISTERSHOPEX
__declspec(dllexport) int WINAPI RegisterShopEx()
{
    int result = Scripted("RegisterShopEx", 1);
    if (result > 0 && !StartAgent(g_requestWnd)) result = 0;
    return Record("RegisterShopEx", {}, result);
}
#endif
__declspec(dllexport) int WINAPI GetInfo() { return Record("GetInfo", {}, 0); }
__declspec(dllexport) int WINAPI IsRegisterShop() { return Record("IsRegisterShop", {}, 0); }
__declspec(dllexport) int WINAPI RegisterShop() { return Record("RegisterShop", {}, 0); }
__declspec(dllexport) int WINAPI GetData() { return Record("GetData", {}, 0); }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        // Each process that loads this copy says so beside it ("Wiltan_IF.loaded", one line a load:
        // the program's path), so a test sees a copy loaded from a folder it should never come from.
        char exe[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        std::string line = std::string(exe) + "\r\n";
        HANDLE f = CreateFileA((Folder() + "\\Wiltan_IF.loaded").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            DWORD n = 0;
            WriteFile(f, line.data(), (DWORD)line.size(), &n, nullptr);
            CloseHandle(f);
        }
    }
    return TRUE;
}
