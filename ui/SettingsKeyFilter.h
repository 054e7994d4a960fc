// Keyboard filter of the printer-settings window and its port pages.
#pragma once

#include <winsock2.h>
#include <windows.h>

// True for the keys these windows swallow: Enter, Esc and Space pressed, and Alt+F4; so no key
// closes or saves anything, and Space does not press the focused button.
bool IsSwallowedSettingsKey(const MSG* msg);
