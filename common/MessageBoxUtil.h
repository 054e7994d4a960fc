// Message boxes shown on their own thread, so that the caller is never blocked by the user.
#pragma once

#include <winsock2.h>
#include <windows.h>

// What the message-box thread shows; owned by that thread, which frees it.
struct MessageBoxRecord {
    HWND owner;
    char text[260]; // at most 259 bytes, cut at a character boundary
};

// 0 when the box's thread was started; 6 for a null text or when the thread cannot be started.
int ShowMessageBoxFunction(HWND owner, const char* text);

// The thread routine: logs the text, shows the modal box "KestoOrder" (MB_OK, exclamation icon)
// and frees the record; 6 for a null record.
unsigned __stdcall ThreadShowMessageBoxFunction(void* record);
