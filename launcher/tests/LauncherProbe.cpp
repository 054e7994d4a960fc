// Test probe for the launcher's windows, run under Wine:
//   window TITLE     prints the top-level dialog TITLE as JSON: visible, iconic, rect, status,
//                    counter, progress position and range ({} when there is none)
//   box TITLE        prints the texts of message box TITLE as JSON and presses its OK button
//   sysclose TITLE   sends the close-box command to TITLE
//   key TITLE VK     posts a key press (decimal virtual key) to TITLE
//   close TITLE      posts WM_CLOSE to TITLE, as End task does
//   terminate PID    ends process PID at once (TerminateProcess: no clean-up of any kind)
//   hold PATH        opens PATH for reading, sharing only reading (so that it can be neither
//                    replaced, renamed nor deleted), prints "held" and keeps it open until its
//                    standard input ends
//   short PATH       prints the last part of PATH's 8.3 short alias (the name Windows also opens it by)
#include "StandinRecord.h"
#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
HWND FindDialog(const char* title) { return FindWindowA("#32770", title); }

std::string Text(HWND h)
{
    char buf[1024] = {};
    GetWindowTextA(h, buf, sizeof buf);
    return JsonQuote(Cp949ToUtf8(buf));
}

int Window(const char* title)
{
    HWND h = FindDialog(title);
    if (!h) { printf("{}\n"); return 0; }
    RECT rc;
    GetWindowRect(h, &rc);
    HWND bar = GetDlgItem(h, 1001);
    int pos = (int)SendMessageA(bar, PBM_GETPOS, 0, 0);
    int range = (int)SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
    printf("{\"visible\":%d,\"iconic\":%d,\"rect\":[%ld,%ld,%ld,%ld],\"status\":%s,\"counter\":%s,\"pos\":%d,\"range\":%d}\n",
           IsWindowVisible(h) ? 1 : 0, IsIconic(h) ? 1 : 0, rc.left, rc.top, rc.right, rc.bottom,
           Text(GetDlgItem(h, 1000)).c_str(), Text(GetDlgItem(h, 1002)).c_str(), pos, range);
    return 0;
}

BOOL CALLBACK CollectStatic(HWND child, LPARAM out)
{
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextLengthA(child) > 0) {
        std::string& s = *reinterpret_cast<std::string*>(out);
        s += (s.size() > 1 ? "," : "") + Text(child);
    }
    return TRUE;
}

int Box(const char* title)
{
    HWND h = FindDialog(title);
    if (!h) { printf("{}\n"); return 0; }
    std::string texts = "[";
    EnumChildWindows(h, CollectStatic, (LPARAM)&texts);
    texts += "]";
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    printf("{\"texts\":%s,\"pid\":%lu}\n", texts.c_str(), pid);
    fflush(stdout);
    PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc >= 3 && !strcmp(argv[1], "window")) return Window(argv[2]);
    if (argc >= 3 && !strcmp(argv[1], "box")) return Box(argv[2]);
    if (argc >= 3 && !strcmp(argv[1], "sysclose")) {
        HWND h = FindDialog(argv[2]);
        if (h) PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        printf("%d\n", h ? 1 : 0);
        return 0;
    }
    if (argc >= 4 && !strcmp(argv[1], "key")) {
        HWND h = FindDialog(argv[2]);
        if (h) PostMessageA(h, WM_KEYDOWN, (WPARAM)atoi(argv[3]), 0);
        printf("%d\n", h ? 1 : 0);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "close")) {
        HWND h = FindDialog(argv[2]);
        if (h) PostMessageA(h, WM_CLOSE, 0, 0);
        printf("%d\n", h ? 1 : 0);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "terminate")) {
        HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, (DWORD)strtoul(argv[2], nullptr, 10));
        BOOL ended = p && TerminateProcess(p, 1) && WaitForSingleObject(p, 30000) == WAIT_OBJECT_0;
        if (p) CloseHandle(p);
        printf("%d\n", ended ? 1 : 0);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "hold")) {
        HANDLE f = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        printf("%s\n", f != INVALID_HANDLE_VALUE ? "held" : "not held");
        fflush(stdout);
        while (f != INVALID_HANDLE_VALUE && getchar() != EOF) {
        }
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "short")) {
        char alias[MAX_PATH] = {};
        DWORD n = GetShortPathNameA(argv[2], alias, MAX_PATH);
        const char* slash = n > 0 && n < MAX_PATH ? strrchr(alias, '\\') : nullptr;
        printf("%s\n", slash ? slash + 1 : "");
        return 0;
    }
    fprintf(stderr, "usage: launcher_probe window TITLE | box TITLE | sysclose TITLE | key TITLE VK | close TITLE | "
                    "terminate PID | hold PATH | short PATH\n");
    return 2;
}
