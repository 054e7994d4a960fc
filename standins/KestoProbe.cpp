// Test probe run under Wine:  acp | running NAME | kill NAME
//   acp          prints the ANSI code page (the test run requires 949)
//   running NAME prints how many other processes have the executable name NAME
//   kill NAME    ends every other process with that name and prints how many
//   press-ok TITLE  presses OK on the message box with that title; prints 1, or 0 when none is shown
#include <windows.h>
#include <tlhelp32.h>
#include <cstdio>
#include <cstring>

static int ForEach(const char* name, bool kill)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 pe;
    pe.dwSize = sizeof pe;
    int n = 0;
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe)) {
        if (pe.th32ProcessID == GetCurrentProcessId() || lstrcmpiA(pe.szExeFile, name) != 0) continue;
        ++n;
        if (kill) {
            HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.th32ProcessID);
            if (p) { TerminateProcess(p, 9); WaitForSingleObject(p, 5000); CloseHandle(p); }
        }
    }
    CloseHandle(snap);
    return n;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && !strcmp(argv[1], "acp")) { printf("%u\n", GetACP()); return 0; }
    if (argc >= 3 && !strcmp(argv[1], "running")) { printf("%d\n", ForEach(argv[2], false)); return 0; }
    if (argc >= 3 && !strcmp(argv[1], "kill")) { printf("%d\n", ForEach(argv[2], true)); return 0; }
    if (argc >= 3 && !strcmp(argv[1], "press-ok")) {
        HWND box = FindWindowA("#32770", argv[2]);
        if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
        printf("%d\n", box ? 1 : 0);
        return 0;
    }
    fprintf(stderr, "usage: kesto_probe acp | running NAME | kill NAME | press-ok TITLE\n");
    return 2;
}
