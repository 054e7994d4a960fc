// Stand-in for the outside programs the registration window starts (the uninstallers, the web
// browser): records how it was started in "Started.jsonl" beside itself and ends at once.
// Built as an uninstaller it also records whether the registration window was top-most at its start,
// then shows its window (title "KestoOrder Uninstall") until it is answered, or for 120 s, and
// records in "Uninstaller.jsonl" whether that window came above the registration window. Built as
// one that hands over, it starts a copy of itself for that part and ends at once, as some
// uninstallers do.
#include "StandinRecord.h"
#include <cstring>
#include <string>

namespace {
#ifdef KESTO_STANDIN_UNINSTALLER
const char kTitle[] = "KestoOrder Uninstall";
const char kHandedOver[] = "--handed-over";
const DWORD kShownMs = 120000;

BOOL CALLBACK FindRegistration(HWND h, LPARAM found)
{
    // The registration window: the dialog with the login fields, the OK and the uninstall buttons.
    if (GetDlgItem(h, 1000) && GetDlgItem(h, 1029) && GetDlgItem(h, 1014)) {
        *reinterpret_cast<HWND*>(found) = h;
        return FALSE;
    }
    return TRUE;
}

HWND RegistrationWindow()
{
    HWND found = nullptr;
    EnumWindows(&FindRegistration, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string TopMostState()
{
    HWND reg = RegistrationWindow();
    if (!reg) return "topmost none";
    return (GetWindowLongA(reg, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "topmost 1" : "topmost 0";
}

// Whether window a comes before window b in the z-order of the top-level windows.
bool IsAbove(HWND a, HWND b)
{
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h == a) return true;
        if (h == b) return false;
    }
    return false;
}

// Waits for this process's window to be shown, records where it came, and closes it after kShownMs.
DWORD WINAPI WatchWindow(void*)
{
    HWND box = nullptr;
    for (int i = 0; i < 200 && !(box && IsWindowVisible(box)); ++i) {
        Sleep(50);
        box = FindWindowA("#32770", kTitle);
    }
    HWND reg = RegistrationWindow();
    AppendCallRecord(ModuleFolder(nullptr) + "\\Uninstaller.jsonl", "Shown",
                     { box && reg && IsAbove(box, reg) ? "above 1" : "above 0" }, 0);
    for (DWORD waited = 0; box && IsWindow(box) && waited < kShownMs; waited += 100) Sleep(100);
    if (box && IsWindow(box)) PostMessageA(box, WM_CLOSE, 0, 0);
    return 0;
}

int HandOverToCopy(const char* exe)
{
    std::string cmd = std::string("\"") + exe + "\" " + kHandedOver;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

int RunUninstaller(const char* exe)
{
#ifdef KESTO_STANDIN_HANDS_OVER
    if (!strstr(GetCommandLineA(), kHandedOver)) return HandOverToCopy(exe);
#else
    (void)&HandOverToCopy;
    (void)exe;
#endif
    HANDLE watcher = CreateThread(nullptr, 0, &WatchWindow, nullptr, 0, nullptr);
    MessageBoxA(nullptr, "KestoOrder stand-in uninstaller", kTitle, MB_OKCANCEL | MB_ICONQUESTION);
    if (watcher) {
        WaitForSingleObject(watcher, INFINITE);
        CloseHandle(watcher);
    }
    return 0;
}
#endif
}

int Run()
{
    char exe[MAX_PATH] = {}, cwd[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, cwd);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
    const char* name = strrchr(exe, '\\') ? strrchr(exe, '\\') + 1 : exe;
    std::vector<std::string> args = { Cp949ToUtf8(GetCommandLineA()), Cp949ToUtf8(cwd), std::to_string(show) };
#ifdef KESTO_STANDIN_UNINSTALLER
    args.push_back(TopMostState());
#endif
    AppendCallRecord(ModuleFolder(nullptr) + "\\Started.jsonl", name, args, 0);
#ifdef KESTO_STANDIN_UNINSTALLER
    return RunUninstaller(exe);
#else
    return 0;
#endif
}

#ifdef KESTO_STANDIN_UNINSTALLER
// A windows program, as uninstallers are: no console window of its own on the screen.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return Run(); }
#else
int main() { return Run(); }
#endif
