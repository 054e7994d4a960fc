// Test driver for the program's windows, run under Wine: reads one command a line from stdin and
// answers one line on stdout. Input goes in as real window messages posted to the controls.
//   find MS                 wait for the registration window: "ok HWND X Y W H" | "none"
//   count                   the registration windows shown now: "count N"
//   down ID | up ID | click ID   left button down / up / both on control ID of that window
//   chars ID TEXT           WM_CHAR for each character of TEXT (UTF-8 in, code page 949 out)
//   key ID VK | syskey ID VK     WM_KEYDOWN / WM_SYSKEYDOWN with the virtual key VK
//   text ID | sel ID | setsel ID A B | visible ID | pwchar ID | focus | topmost | rect
//   box MS                  wait for a message box "KestoOrder": "box TEXT" (line breaks as \n) | "none"
//   answer ID               ends the open message box with button ID: "ok" | "still"
//   gone MS                 wait for the registration window to end: "gone" | "still"
//   findwin MS ID ID        as find, for the visible dialog that has both controls (another window)
//   findpage ID             the visible child dialog of that window holding control ID: "ok ..." | "none"
//   enabled ID              "enabled 1" | "enabled 0"
//   mouse X Y               a real left click (system input) at screen pixel (X, Y): "ok" | "refused"
//   client                  that window's client area on the screen: "client X Y W H"
//   screen                  the desktop window's client size: "screen W H"
//   painted MS              wait until that window and its children have nothing left to paint and
//                           stand still: "painted" | "busy"
#include "CScopedHandle.h"
#include "StandinRecord.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {
HWND g_dialog = nullptr;
HWND g_box = nullptr;

std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\r') continue;
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string TextOf(HWND w)
{
    char buf[1024] = {};
    SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, (LPARAM)buf, SMTO_NORMAL, 5000, nullptr);
    return Cp949ToUtf8(buf);
}

bool IsRegistrationWindow(HWND w)
{
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    return !strcmp(cls, "#32770") && IsWindowVisible(w) && GetDlgItem(w, 1029) && GetDlgItem(w, 1044);
}

BOOL CALLBACK FindDialog(HWND w, LPARAM out)
{
    if (IsRegistrationWindow(w)) { *(HWND*)out = w; return FALSE; }
    return TRUE;
}

BOOL CALLBACK CountDialogs(HWND w, LPARAM out)
{
    if (IsRegistrationWindow(w)) ++*(int*)out;
    return TRUE;
}

// The controls a findwin or findpage looks for.
int g_wantIds[2] = { 0, 0 };

bool HasWantedControls(HWND w)
{
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    return !strcmp(cls, "#32770") && IsWindowVisible(w) && GetDlgItem(w, g_wantIds[0]) &&
           (!g_wantIds[1] || GetDlgItem(w, g_wantIds[1]));
}

BOOL CALLBACK FindWanted(HWND w, LPARAM out)
{
    if (HasWantedControls(w)) { *(HWND*)out = w; return FALSE; }
    return TRUE;
}

BOOL CALLBACK FindBox(HWND w, LPARAM out)
{
    char cls[64] = {}, title[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    if (!strcmp(cls, "#32770") && !strcmp(title, "KestoOrder") && IsWindowVisible(w) && GetDlgItem(w, 0xFFFF)) {
        *(HWND*)out = w;
        return FALSE;
    }
    return TRUE;
}

template <typename F> bool WaitFor(int ms, F done)
{
    for (int waited = 0;; waited += 50) {
        if (done()) return true;
        if (waited >= ms) return false;
        Sleep(50);
    }
}

// The message hook of kesto_ui_mark.dll on the driven window's thread, while the driver runs.
class CMarkHook {
public:
    ~CMarkHook() { Remove(); }
    // Hooks the thread (once per thread); false when the hook cannot be set.
    bool Watch(DWORD thread)
    {
        if (m_hook && thread == m_thread) return true;
        Remove();
        static HMODULE module = LoadLibraryA("kesto_ui_mark.dll");
        HOOKPROC proc = module ? reinterpret_cast<HOOKPROC>(GetProcAddress(module, "KestoUiMarkHook")) : nullptr;
        if (!proc) return false;
        m_hook = SetWindowsHookExA(WH_GETMESSAGE, proc, module, thread);
        m_thread = thread;
        return m_hook != nullptr;
    }

private:
    void Remove()
    {
        if (m_hook) UnhookWindowsHookEx(m_hook);
        m_hook = nullptr;
    }
    HHOOK m_hook = nullptr;
    DWORD m_thread = 0;
};
CMarkHook g_markHook;

// Returns once the window's thread has dispatched what was posted to it before the next command
// looks: a marker posted to the thread behind the input is taken from the queue only after the
// input was dispatched, which the hook reports; a thread message, as the input may end the window.
// (A sent message would not do: the thread takes sent messages ahead of posted ones, several in a
// row.) A busy machine can hold the thread for many seconds (its pictures are drawn at the first
// paint); false when the marker was not taken within a minute, so the command does not claim its
// input was taken. A thread that ended has nothing left to dispatch.
bool Settle()
{
    static const UINT mark = RegisterWindowMessageA("KestoUiDriverMark");
    static unsigned long number = 0;
    DWORD thread = g_dialog ? GetWindowThreadProcessId(g_dialog, nullptr) : 0;
    if (!thread) return true;
    CScopedHandle running(OpenThread(SYNCHRONIZE, FALSE, thread));
    if (!running.IsValid() || !g_markHook.Watch(thread)) return false;
    char name[64];
    snprintf(name, sizeof name, "KestoUiDriverMark.%lu.%lu", (unsigned long)GetCurrentProcessId(), ++number);
    CScopedHandle taken(CreateEventA(nullptr, FALSE, FALSE, name));
    if (!taken.IsValid() || !PostThreadMessageA(thread, mark, GetCurrentProcessId(), number)) return false;
    HANDLE either[2] = { taken.Get(), running.Get() };
    DWORD r = WaitForMultipleObjects(2, either, FALSE, 60000);
    return r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1;
}

// The answer of a command that posted input: "ok", or "unsettled" when the window did not take it in time.
std::string Settled() { return Settle() ? "ok" : "unsettled"; }

HWND Control(int id) { return g_dialog ? GetDlgItem(g_dialog, id) : nullptr; }

LPARAM Centre(HWND w)
{
    RECT rc;
    GetClientRect(w, &rc);
    return MAKELPARAM(rc.right / 2, rc.bottom / 2);
}

std::string Run(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "find" || cmd == "findwin" || cmd == "findpage") {
        int ms = 0;
        if (cmd == "findpage") {
            in >> g_wantIds[0];
            g_wantIds[1] = 0;
            HWND parent = g_dialog;
            g_dialog = nullptr;
            if (parent) EnumChildWindows(parent, FindWanted, (LPARAM)&g_dialog);
            if (!g_dialog) return "none";
        } else if (cmd == "findwin") {
            in >> ms >> g_wantIds[0] >> g_wantIds[1];
            g_dialog = nullptr;
            if (!WaitFor(ms, [] { EnumWindows(FindWanted, (LPARAM)&g_dialog); return g_dialog != nullptr; })) return "none";
        } else {
            in >> ms;
            g_dialog = nullptr;
            if (!WaitFor(ms, [] { EnumWindows(FindDialog, (LPARAM)&g_dialog); return g_dialog != nullptr; })) return "none";
        }
        RECT rc;
        GetWindowRect(g_dialog, &rc);
        char out[128];
        snprintf(out, sizeof out, "ok %llu %ld %ld %ld %ld", (unsigned long long)(UINT_PTR)g_dialog, rc.left, rc.top,
                 rc.right - rc.left, rc.bottom - rc.top);
        if (!Settle()) return "unsettled";
        return out;
    }
    if (cmd == "count") {
        int n = 0;
        EnumWindows(CountDialogs, (LPARAM)&n);
        return "count " + std::to_string(n);
    }
    if (cmd == "box") {
        int ms = 0;
        in >> ms;
        g_box = nullptr;
        if (!WaitFor(ms, [] { EnumWindows(FindBox, (LPARAM)&g_box); return g_box != nullptr; })) return "none";
        Sleep(200);
        return "box " + Escape(TextOf(GetDlgItem(g_box, 0xFFFF)));
    }
    if (cmd == "answer") {
        int id = 0;
        in >> id;
        if (!g_box) return "no box";
        PostMessageA(g_box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(g_box, id));
        bool closed = WaitFor(5000, [] { return !IsWindow(g_box) || !IsWindowVisible(g_box); });
        g_box = nullptr;
        if (!Settle()) return "unsettled";
        return closed ? "ok" : "still";
    }
    if (cmd == "gone") {
        int ms = 0;
        in >> ms;
        return WaitFor(ms, [] { return !g_dialog || !IsWindow(g_dialog) || !IsWindowVisible(g_dialog); }) ? "gone" : "still";
    }
    if (cmd == "focus") {
        GUITHREADINFO gti = { sizeof gti };
        DWORD tid = GetWindowThreadProcessId(g_dialog, nullptr);
        if (!GetGUIThreadInfo(tid, &gti) || !gti.hwndFocus) return "focus 0";
        return "focus " + std::to_string(GetParent(gti.hwndFocus) == g_dialog ? GetDlgCtrlID(gti.hwndFocus) : -1);
    }
    if (cmd == "topmost") return std::string("topmost ") + ((GetWindowLongA(g_dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "1" : "0");
    if (cmd == "mouse") {
        int x = 0, y = 0;
        in >> x >> y;
        SetCursorPos(x, y);
        INPUT clicks[2] = {};
        clicks[0].type = clicks[1].type = INPUT_MOUSE;
        clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        return SendInput(2, clicks, sizeof(INPUT)) == 2 ? "ok" : "refused";
    }
    if (cmd == "painted") {
        int ms = 0;
        in >> ms;
        RECT last = {};
        int still = 0;
        bool done = WaitFor(ms, [&] {
            if (!g_dialog || !IsWindow(g_dialog)) return false;
            RECT rc;
            GetWindowRect(g_dialog, &rc);
            bool moved = !EqualRect(&rc, &last);
            last = rc;
            bool pending = GetUpdateRect(g_dialog, nullptr, FALSE) != FALSE;
            for (HWND c = GetWindow(g_dialog, GW_CHILD); c && !pending; c = GetWindow(c, GW_HWNDNEXT))
                pending = IsWindowVisible(c) && GetUpdateRect(c, nullptr, FALSE);
            still = moved || pending ? 0 : still + 1;
            return still >= 3;
        });
        return done ? "painted" : "busy";
    }
    if (cmd == "screen") {
        RECT rc = {};
        GetClientRect(GetDesktopWindow(), &rc);
        return "screen " + std::to_string(rc.right - rc.left) + " " + std::to_string(rc.bottom - rc.top);
    }
    if (cmd == "client") {
        RECT rc = {};
        GetClientRect(g_dialog, &rc);
        POINT origin = {0, 0};
        ClientToScreen(g_dialog, &origin);
        char out[96];
        snprintf(out, sizeof out, "client %ld %ld %ld %ld", origin.x, origin.y, rc.right, rc.bottom);
        return out;
    }
    if (cmd == "rect") {
        RECT rc;
        GetWindowRect(g_dialog, &rc);
        char out[96];
        snprintf(out, sizeof out, "rect %ld %ld %ld %ld", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        return out;
    }
    int id = 0;
    in >> id;
    HWND c = Control(id);
    if (!c) return "no control";
    if (cmd == "down" || cmd == "click") PostMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, Centre(c));
    if (cmd == "up" || cmd == "click") PostMessageA(c, WM_LBUTTONUP, 0, Centre(c));
    if (cmd == "down" || cmd == "up" || cmd == "click") return Settled();
    if (cmd == "chars") {
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        std::string bytes = Utf8ToCp949(rest);
        for (unsigned char ch : bytes) PostMessageA(c, WM_CHAR, ch, 1);
        return Settled();
    }
    if (cmd == "key" || cmd == "syskey") {
        int vk = 0;
        in >> vk;
        PostMessageA(c, cmd == "key" ? WM_KEYDOWN : WM_SYSKEYDOWN, (WPARAM)vk, cmd == "key" ? 1 : (1 | (1 << 29)));
        PostMessageA(c, cmd == "key" ? WM_KEYUP : WM_SYSKEYUP, (WPARAM)vk, 0xC0000001);
        return Settled();
    }
    if (cmd == "text") return "text " + TextOf(c);
    if (cmd == "sel") {
        DWORD s = 0, e = 0;
        SendMessageA(c, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
        return "sel " + std::to_string(s) + " " + std::to_string(e);
    }
    if (cmd == "setsel") {
        int a = 0, b = 0;
        in >> a >> b;
        SendMessageA(c, EM_SETSEL, (WPARAM)a, (LPARAM)b);
        return "ok";
    }
    if (cmd == "visible") return std::string("visible ") + (IsWindowVisible(c) ? "1" : "0");
    if (cmd == "enabled") return std::string("enabled ") + (IsWindowEnabled(c) ? "1" : "0");
    if (cmd == "pwchar") return "pwchar " + std::to_string((int)(unsigned char)SendMessageA(c, EM_GETPASSWORDCHAR, 0, 0));
    return "unknown";
}
}

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "quit") break;
        std::string out = Run(line);
        printf("%s\n", out.c_str());
        fflush(stdout);
    }
    return 0;
}
