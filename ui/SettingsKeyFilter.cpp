// Keys the printer-settings windows never pass on.
#include "SettingsKeyFilter.h"

bool IsSwallowedSettingsKey(const MSG* msg)
{
    if (!msg) return false;
    if (msg->message == WM_KEYDOWN)
        return msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE;
    return msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4;
}
