// One toast request: what the print worker asks the toast window to show, posted to the main
// window with WM_TRAY_SHOW_TOAST_NOTIFY.
#pragma once

#include <cstdint>

// Allocated zero-filled with calloc by the sender; once posted, the main window owns it and frees
// it with free. Only char arrays and a 32-bit int, so both builds share the layout.
struct ToastNotifyInfo {
    char body[1300];          // markup of the toast's body, zero-terminated
    char title[260];          // markup of the toast's title, zero-terminated
    int32_t autoCloseSeconds; // the toast closes by itself after this many seconds
};

static_assert(sizeof(ToastNotifyInfo) == 1564, "ToastNotifyInfo layout");
