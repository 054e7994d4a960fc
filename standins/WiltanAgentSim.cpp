// Stand-in for the agent program "Wiltan.exe".
//   Wiltan.exe agent HWND             stays up as the agent (hidden window) until ended
//   Wiltan.exe send ID FILE [options] sends FILE's JSON as event ID to the main window by WM_COPYDATA
//     --count N      send it N times as fast as possible
//     --raw          send the file's bytes as they are (default: UTF-8 file converted to code page 949)
//     --no-nul       leave the terminating zero out of cbData
//     --null-data    send a record whose data pointer is null
//   Wiltan.exe post MSG [WPARAM LPARAM] posts a message to the main window (3026 ends the program cleanly)
//   Wiltan.exe windows                lists the top-level windows: class, title, visible, pid
// Prints one line per message: "sent ID result R".
#include "StandinRecord.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {
LRESULT CALLBACK AgentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CLOSE) { DestroyWindow(h); return 0; }
    if (msg == WM_DESTROY) { PostQuitMessage(0); return 0; }
    return DefWindowProcA(h, msg, wp, lp);
}

int RunAgent(const char* target)
{
    std::string log = ModuleFolder(nullptr) + "\\Wiltan_IF.calls.jsonl";
    WNDCLASSA wc = {};
    wc.lpfnWndProc = AgentProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "WiltanAgentSimulator";
    RegisterClassA(&wc);
    HWND h = CreateWindowA(wc.lpszClassName, "Wiltan", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    AppendCallRecord(log, "AgentStart", { target ? target : "" }, h ? 1 : 0);
    if (!h) return 1;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    AppendCallRecord(log, "AgentEnd", {}, 1);
    return 0;
}

int Send(int argc, char** argv)
{
    if (argc < 4) { fprintf(stderr, "usage: Wiltan.exe send ID FILE [--count N] [--raw] [--no-nul] [--null-data]\n"); return 2; }
    ULONG_PTR id = strtoul(argv[2], nullptr, 10);
    int count = 1;
    bool raw = false, noNul = false, nullData = false;
    for (int i = 4; i < argc; ++i) {
        if (!strcmp(argv[i], "--count") && i + 1 < argc) count = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--raw")) raw = true;
        else if (!strcmp(argv[i], "--no-nul")) noNul = true;
        else if (!strcmp(argv[i], "--null-data")) nullData = true;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) { fprintf(stderr, "cannot read %s\n", argv[3]); return 2; }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = raw ? ss.str() : Utf8ToCp949(ss.str());

    HWND target = FindWindowA("KestoOrder", "케스토오더");
    if (!target) { printf("no window\n"); fflush(stdout); return 3; }
    std::string buf = text;
    buf.push_back('\0');
    for (int i = 0; i < count; ++i) {
        COPYDATASTRUCT cds = {};
        cds.dwData = id;
        cds.cbData = nullData ? 0 : (DWORD)(noNul ? text.size() : buf.size());
        cds.lpData = nullData ? nullptr : &buf[0];
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutA(target, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_NORMAL, 10000, &result);
        printf("sent %lu result %ld\n", (unsigned long)id, ok ? (long)result : -1L);
    }
    fflush(stdout);
    return 0;
}
}

int Post(int argc, char** argv)
{
    HWND target = FindWindowA("KestoOrder", "케스토오더");
    if (!target || argc < 3) { printf("no window\n"); return 3; }
    UINT msg = (UINT)strtoul(argv[2], nullptr, 10);
    WPARAM wp = argc > 3 ? (WPARAM)strtoull(argv[3], nullptr, 10) : 0;
    LPARAM lp = argc > 4 ? (LPARAM)strtoll(argv[4], nullptr, 10) : 0;
    printf("posted %u %d\n", msg, PostMessageA(target, msg, wp, lp) ? 1 : 0);
    return 0;
}

BOOL CALLBACK ListOne(HWND h, LPARAM)
{
    char cls[256] = {}, title[512] = {};
    GetClassNameA(h, cls, sizeof cls);
    GetWindowTextA(h, title, sizeof title);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    printf("%s\t%s\t%d\t%lu\n", Cp949ToUtf8(cls).c_str(), Cp949ToUtf8(title).c_str(), IsWindowVisible(h) ? 1 : 0,
           (unsigned long)pid);
    return TRUE;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && !strcmp(argv[1], "post")) return Post(argc, argv);
    if (argc >= 2 && !strcmp(argv[1], "windows")) { EnumWindows(ListOne, 0); fflush(stdout); return 0; }
    if (argc >= 2 && !strcmp(argv[1], "send")) return Send(argc, argv);
    return RunAgent(argc >= 3 ? argv[2] : "");
}
