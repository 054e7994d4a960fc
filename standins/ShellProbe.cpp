// Test probe for the desktop shell under Wine, as the staff would reach the program there.
//   tray                 the taskbar window ("shell 1" when found) and each notification-area icon
//                        window: "icon LEFT TOP RIGHT BOTTOM", in the order the shell placed them
//   icon                 "1" when the shell holds the main window's icon (a no-change modify succeeds)
//   icondelete           has the shell drop that icon, as a restarted shell loses it; "1" on success
//   broadcast NAME       posts the registered message NAME to every top-level window; "1" on success
//   move X Y             moves the mouse there
//   rclick X Y | click X Y   moves the mouse there and clicks the right or left button
//   menus                each open pop-up menu: "menu LEFT TOP RIGHT BOTTOM"
//   dialog TITLE         each control of the visible dialog window TITLE: "ID<TAB>CLASS<TAB>TEXT", the
//                        text's line breaks written as \r and \n
//   press TITLE ID       clicks the control ID of the visible dialog window TITLE that has it; "1" on success
#include "StandinRecord.h"
#include <shellapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
HWND MainWindow() { return FindWindowA("KestoOrder", "케스토오더"); }

NOTIFYICONDATAA IconOfMainWindow()
{
    NOTIFYICONDATAA nid;
    memset(&nid, 0, sizeof nid);
    nid.cbSize = sizeof nid;
    nid.hWnd = MainWindow();
    nid.uID = 0;
    return nid;
}

BOOL CALLBACK PrintIcon(HWND h, LPARAM)
{
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (!strstr(cls, "tray_icon") || !IsWindowVisible(h)) return TRUE;
    RECT r;
    GetWindowRect(h, &r);
    printf("icon %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return TRUE;
}

int Tray()
{
    HWND shell = FindWindowA("Shell_TrayWnd", nullptr);
    printf("shell %d\n", shell ? 1 : 0);
    if (shell) EnumChildWindows(shell, &PrintIcon, 0);
    // Without a window manager's notification area Wine's shell shows the icons in a window of its own.
    if (HWND own = FindWindowA("__winex11_standalone_tray", nullptr)) EnumChildWindows(own, &PrintIcon, 0);
    return 0;
}

int Click(bool right, int x, int y)
{
    SetCursorPos(x, y);
    Sleep(100);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    printf("%u\n", SendInput(2, in, sizeof(INPUT)));
    return 0;
}

BOOL CALLBACK PrintMenu(HWND h, LPARAM)
{
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (strcmp(cls, "#32768") == 0 && IsWindowVisible(h)) {
        RECT r;
        GetWindowRect(h, &r);
        printf("menu %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    }
    return TRUE;
}

struct DialogQuery {
    const char* title;
    int control;  // 0: any dialog with the title
    HWND found;
};

BOOL CALLBACK FindDialog(HWND h, LPARAM lp)
{
    DialogQuery* q = reinterpret_cast<DialogQuery*>(lp);
    char cls[16] = {}, title[256] = {};
    GetClassNameA(h, cls, sizeof cls);
    GetWindowTextA(h, title, sizeof title);
    if (strcmp(cls, "#32770") == 0 && IsWindowVisible(h) && strcmp(title, q->title) == 0 &&
        (q->control == 0 || GetDlgItem(h, q->control))) {
        q->found = h;
        return FALSE;
    }
    return TRUE;
}

// The first visible dialog with the title (and with the control, when one is given).
HWND Dialog(const char* title, int control = 0)
{
    DialogQuery q = { title, control, nullptr };
    EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&q));
    return q.found;
}

BOOL CALLBACK PrintControl(HWND h, LPARAM)
{
    char cls[64] = {}, text[1024] = {};
    GetClassNameA(h, cls, sizeof cls);
    GetWindowTextA(h, text, sizeof text);
    // One line a control: line breaks of the text are written as \r and \n.
    std::string shown;
    for (char c : Cp949ToUtf8(text)) {
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else shown += c;
    }
    printf("%d\t%s\t%s\n", GetDlgCtrlID(h), cls, shown.c_str());
    return TRUE;
}
}

int main(int argc, char** argv)
{
    const char* cmd = argc > 1 ? argv[1] : "";
    int r = 2;
    if (!strcmp(cmd, "tray")) {
        r = Tray();
    } else if (!strcmp(cmd, "icon") || !strcmp(cmd, "icondelete")) {
        NOTIFYICONDATAA nid = IconOfMainWindow();
        printf("%d\n", nid.hWnd && Shell_NotifyIconA(strcmp(cmd, "icon") ? NIM_DELETE : NIM_MODIFY, &nid) ? 1 : 0);
        r = 0;
    } else if (!strcmp(cmd, "broadcast") && argc > 2) {
        printf("%d\n", PostMessageA(HWND_BROADCAST, RegisterWindowMessageA(argv[2]), 0, 0) ? 1 : 0);
        r = 0;
    } else if (!strcmp(cmd, "move") && argc > 3) {
        printf("%d\n", SetCursorPos(atoi(argv[2]), atoi(argv[3])) ? 1 : 0);
        r = 0;
    } else if ((!strcmp(cmd, "rclick") || !strcmp(cmd, "click")) && argc > 3) {
        r = Click(cmd[0] == 'r', atoi(argv[2]), atoi(argv[3]));
    } else if (!strcmp(cmd, "menus")) {
        EnumWindows(&PrintMenu, 0);
        r = 0;
    } else if (!strcmp(cmd, "dialog") && argc > 2) {
        if (HWND d = Dialog(argv[2])) EnumChildWindows(d, &PrintControl, 0);
        r = 0;
    } else if (!strcmp(cmd, "press") && argc > 3) {
        int id = atoi(argv[3]);
        HWND d = Dialog(argv[2], id);
        HWND item = d ? GetDlgItem(d, id) : nullptr;
        printf("%d\n", item && PostMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)item) ? 1 : 0);
        r = 0;
    } else {
        fprintf(stderr, "usage: kesto_shell_probe tray | icon | icondelete | broadcast NAME | move X Y | rclick X Y | click X Y"
                        " | menus | dialog TITLE | press TITLE ID\n");
    }
    fflush(stdout);
    return r;
}
