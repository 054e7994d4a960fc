// Window messages and timers of the main window: who sends each and what its parameters carry.
#pragma once

#include <winsock2.h>
#include <windows.h>

// Event worker -> main window (posted), shop locked or logged out: wParam, lParam 0.
#define WM_WILTAN_NEW_SHOP            (WM_USER + 2000)   // 3024
// Event worker -> main window (posted), shop data changed: wParam, lParam 0.
#define WM_WILTAN_UPDATE_SHOP         (WM_USER + 2001)   // 3025
// Event worker or watchdog -> main window (posted), end the program: wParam, lParam 0.
#define WM_KESTOORDER_END             (WM_USER + 2002)   // 3026
// Event worker -> main window (posted), a settings push has changed "Config.ini": wParam, lParam 0.
#define WM_KESTOORDER_CONFIG_PUSHED   (WM_USER + 2003)   // 3027
// Watchdog or a second start -> main window: check and restart the agent program; wParam, lParam 0.
#define WM_WILTAN_RUN                 (WM_USER + 5000)   // 6024
// Tray icon -> main window: tray callback; lParam the mouse message.
#define WM_TRAY_NOTIFY                (WM_USER + 9000)   // 10024
// Print worker -> main window (posted): lParam a ToastNotifyInfo* the main window owns from the post on
// and frees, shown or not (ToastRequests.h).
#define WM_TRAY_SHOW_TOAST_NOTIFY     (WM_USER + 9001)   // 10025

// One-shot timer that checks and starts the agent program.
#define TIMER_WILTAN_RUN              40001
