// Stand-in for the agent program "Wiltan.exe".
//   Wiltan.exe agent HWND             stays up as the agent (hidden window) until ended
//   Wiltan.exe send ID FILE [options] sends FILE's JSON as event ID to the main window by WM_COPYDATA
//     --count N      send it N times as fast as possible
//     --raw          send the file's bytes as they are (default: UTF-8 file converted to code page 949)
//     --no-nul       leave the terminating zero out of cbData
//     --null-data    send a record whose data pointer is null
//     --wparam-from N  give message i the sender handle N + i (a local program may send any value)
//     --stamp        add " at MS" to each answer line: the system time (Unix epoch, ms) the message was sent at
//     --after PATH   sends once PATH exists (waits at most 60 s), so that a test sends at a moment of its own
//                    without a process start between that moment and the message
//   Wiltan.exe send-list FILE [--gap MS] [--stamp]
//                                     sends every record of FILE as fast as possible, one WM_COPYDATA each;
//                                     FILE holds records "ID LENGTH\n" followed by LENGTH raw bytes and "\n"
//                                     and each answer is printed as "sent INDEX ID result R"
//     --gap MS       record i is sent MS * i after the first (or at once, when the ones before took longer)
//     --stamp        as for send
//   Wiltan.exe post MSG [WPARAM LPARAM] posts a message to the main window (3026 ends the program cleanly)
//   Wiltan.exe call MSG [WPARAM LPARAM] sends it and prints the answer: "called MSG result R" (R -1: none
//                                     within 10 s), as the system asks a window at a session's end
//   Wiltan.exe windows                lists the top-level windows: class, title, visible, pid
//   Wiltan.exe memory                 prints the main window's process working set and private bytes
//   Wiltan.exe hang SECONDS           plays a hung first instance: holds the program's mutex and a window of
//                                     its class and title, and takes no message for SECONDS ("ready" once up)
//   Wiltan.exe squat SECONDS          holds an event under the program's mutex name for SECONDS ("ready")
// Prints one line per message: "sent ID result R" (R -1: no answer within 10 s).
#include "StandinRecord.h"
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {
// From the library stand-in's ProcessEnd with [Agent] EndLagMs: end wParam ms from now.
const UINT kEndLaterMessage = WM_APP + 1;

LRESULT CALLBACK AgentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CLOSE) { DestroyWindow(h); return 0; }
    if (msg == kEndLaterMessage) { SetTimer(h, 1, (UINT)wp, nullptr); return 0; }
    if (msg == WM_TIMER && wp == 1) { DestroyWindow(h); return 0; }
    if (msg == WM_DESTROY) { PostQuitMessage(0); return 0; }
    return DefWindowProcA(h, msg, wp, lp);
}

int RunAgent(const char* target)
{
    // The agent has no console; one left attached keeps a console host polling for nothing.
    FreeConsole();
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

const char kMutexName[] = "hMutex_KestoOrder.exe";

// One WM_COPYDATA to the main window: the handler's result, -1 without an answer.
long SendCopyData(HWND target, ULONG_PTR id, WPARAM sender, const char* data, DWORD size)
{
    COPYDATASTRUCT cds = {};
    cds.dwData = id;
    cds.cbData = size;
    cds.lpData = const_cast<char*>(data);
    DWORD_PTR result = 0;
    LRESULT ok = SendMessageTimeoutA(target, WM_COPYDATA, sender, (LPARAM)&cds, SMTO_NORMAL, 10000, &result);
    return ok ? (long)result : -1L;
}

HWND MainWindow() { return FindWindowA("KestoOrder", "케스토오더"); }

// The system time as milliseconds since 1970 (Wine's clock is the host's).
unsigned long long EpochMilliseconds()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return (t.QuadPart - 116444736000000000ULL) / 10000ULL;
}

int SendList(int argc, char** argv)
{
    if (argc < 3) { fprintf(stderr, "usage: Wiltan.exe send-list FILE [--gap MS] [--stamp]\n"); return 2; }
    DWORD gap = 0;
    bool stamp = false;
    for (int i = 3; i < argc; ++i) {
        if (!strcmp(argv[i], "--gap") && i + 1 < argc) gap = strtoul(argv[++i], nullptr, 10);
        else if (!strcmp(argv[i], "--stamp")) stamp = true;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) { fprintf(stderr, "cannot read %s\n", argv[2]); return 2; }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    HWND target = MainWindow();
    if (!target) { printf("no window\n"); fflush(stdout); return 3; }
    size_t at = 0;
    const ULONGLONG first = GetTickCount64();
    for (int index = 0; at < all.size(); ++index) {
        unsigned long id = 0, length = 0;
        const size_t eol = all.find('\n', at);
        if (eol == std::string::npos || sscanf(all.substr(at, eol - at).c_str(), "%lu %lu", &id, &length) != 2 ||
            eol + 1 + length > all.size()) {
            fprintf(stderr, "bad record %d\n", index);
            return 2;
        }
        at = eol + 1;
        const std::string data = all.substr(at, length);
        at += length + 1;
        const ULONGLONG due = first + (ULONGLONG)gap * (ULONGLONG)index;
        for (ULONGLONG now = GetTickCount64(); now < due; now = GetTickCount64()) Sleep((DWORD)(due - now));
        const unsigned long long sentAt = EpochMilliseconds();
        const long r = SendCopyData(target, id, 0, data.data(), (DWORD)data.size());
        if (stamp)
            printf("sent %d %lu result %ld at %llu\n", index, id, r, sentAt);
        else
            printf("sent %d %lu result %ld\n", index, id, r);
    }
    fflush(stdout);
    return 0;
}

int Memory()
{
    HWND target = MainWindow();
    if (!target) { printf("no window\n"); return 3; }
    DWORD pid = 0;
    GetWindowThreadProcessId(target, &pid);
    HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    BOOL ok = p && K32GetProcessMemoryInfo(p, &pmc, sizeof pmc);
    if (p) CloseHandle(p);
    if (!ok) { printf("no memory info\n"); return 4; }
    printf("workingset %llu private %llu\n", (unsigned long long)pmc.WorkingSetSize,
           (unsigned long long)pmc.PagefileUsage);
    fflush(stdout);
    return 0;
}

// A first instance that holds the mutex and its window but never takes a message.
int Hang(int argc, char** argv)
{
    DWORD seconds = argc > 2 ? strtoul(argv[2], nullptr, 10) : 60;
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KestoOrder";
    RegisterClassA(&wc);
    HWND h = CreateWindowA(wc.lpszClassName, "케스토오더", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                           nullptr);
    printf(mutex && h ? "ready\n" : "failed\n");
    fflush(stdout);
    Sleep(seconds * 1000);
    if (h) DestroyWindow(h);
    if (mutex) CloseHandle(mutex);
    return 0;
}

// Another kind of object under the mutex's name: the program cannot create its mutex.
int Squat(int argc, char** argv)
{
    DWORD seconds = argc > 2 ? strtoul(argv[2], nullptr, 10) : 60;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, kMutexName);
    printf(event ? "ready\n" : "failed\n");
    fflush(stdout);
    Sleep(seconds * 1000);
    if (event) CloseHandle(event);
    return 0;
}

int Send(int argc, char** argv)
{
    if (argc < 4) { fprintf(stderr, "usage: Wiltan.exe send ID FILE [--count N] [--raw] [--no-nul] [--null-data] [--stamp] [--after PATH]\n"); return 2; }
    ULONG_PTR id = strtoul(argv[2], nullptr, 10);
    int count = 1;
    bool raw = false, noNul = false, nullData = false, senders = false, stamp = false;
    unsigned long long firstSender = 0;
    const char* after = nullptr;
    for (int i = 4; i < argc; ++i) {
        if (!strcmp(argv[i], "--count") && i + 1 < argc) count = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--wparam-from") && i + 1 < argc) {
            senders = true;
            firstSender = strtoull(argv[++i], nullptr, 10);
        }
        else if (!strcmp(argv[i], "--raw")) raw = true;
        else if (!strcmp(argv[i], "--no-nul")) noNul = true;
        else if (!strcmp(argv[i], "--null-data")) nullData = true;
        else if (!strcmp(argv[i], "--stamp")) stamp = true;
        else if (!strcmp(argv[i], "--after") && i + 1 < argc) after = argv[++i];
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) { fprintf(stderr, "cannot read %s\n", argv[3]); return 2; }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = raw ? ss.str() : Utf8ToCp949(ss.str());

    if (after) {
        for (int waited = 0; GetFileAttributesA(after) == INVALID_FILE_ATTRIBUTES; waited += 10) {
            if (waited >= 60000) { printf("no cue\n"); fflush(stdout); return 4; }
            Sleep(10);
        }
    }
    HWND target = MainWindow();
    if (!target) { printf("no window\n"); fflush(stdout); return 3; }
    std::string buf = text;
    buf.push_back('\0');
    for (int i = 0; i < count; ++i) {
        WPARAM sender = senders ? (WPARAM)(firstSender + (unsigned long long)i) : 0;
        const unsigned long long at = EpochMilliseconds();
        long r = SendCopyData(target, id, sender, nullData ? nullptr : &buf[0],
                              nullData ? 0 : (DWORD)(noNul ? text.size() : buf.size()));
        if (stamp)
            printf("sent %lu result %ld at %llu\n", (unsigned long)id, r, at);
        else
            printf("sent %lu result %ld\n", (unsigned long)id, r);
    }
    fflush(stdout);
    return 0;
}
}

// "post" and "call": MSG [WPARAM LPARAM] to the main window, posted or sent.
int Deliver(int argc, char** argv, bool send)
{
    HWND target = MainWindow();
    if (!target || argc < 3) { printf("no window\n"); return 3; }
    UINT msg = (UINT)strtoul(argv[2], nullptr, 10);
    WPARAM wp = argc > 3 ? (WPARAM)strtoull(argv[3], nullptr, 10) : 0;
    LPARAM lp = argc > 4 ? (LPARAM)strtoll(argv[4], nullptr, 10) : 0;
    if (send) {
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutA(target, msg, wp, lp, SMTO_NORMAL, 10000, &result);
        printf("called %u result %ld\n", msg, ok ? (long)result : -1L);
    } else {
        printf("posted %u %d\n", msg, PostMessageA(target, msg, wp, lp) ? 1 : 0);
    }
    fflush(stdout);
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
    if (argc >= 2 && !strcmp(argv[1], "post")) return Deliver(argc, argv, false);
    if (argc >= 2 && !strcmp(argv[1], "call")) return Deliver(argc, argv, true);
    if (argc >= 2 && !strcmp(argv[1], "windows")) { EnumWindows(ListOne, 0); fflush(stdout); return 0; }
    if (argc >= 2 && !strcmp(argv[1], "send")) return Send(argc, argv);
    if (argc >= 2 && !strcmp(argv[1], "send-list")) return SendList(argc, argv);
    if (argc >= 2 && !strcmp(argv[1], "memory")) return Memory();
    if (argc >= 2 && !strcmp(argv[1], "hang")) return Hang(argc, argv);
    if (argc >= 2 && !strcmp(argv[1], "squat")) return Squat(argc, argv);
    return RunAgent(argc >= 3 ? argv[2] : "");
}
