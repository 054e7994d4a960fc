// One toast request of the print worker, sent to the main window with WM_TRAY_SHOW_TOAST_NOTIFY.
#pragma once

#include <cstdint>

// Allocated zero-filled with calloc by the sender; the main window's handler owns it and frees
// it with free. Only char arrays and a 32-bit int, so both builds share the layout.
struct ToastNotifyInfo {
    char body[1300];          // markup of the toast's body, zero-terminated
    char title[260];          // markup of the toast's title, zero-terminated
    int32_t autoCloseSeconds; // the toast closes by itself after this many seconds
};

static_assert(sizeof(ToastNotifyInfo) == 1564, "ToastNotifyInfo layout");
