// Waits that keep the calling thread's window messages flowing, and the 64-bit tick count.
#pragma once

#include <winsock2.h>
#include <windows.h>

// 0 when handle is signalled, WAIT_TIMEOUT (258) after ms milliseconds, -1 for a null handle or a
// failed wait. Messages of the calling thread are dispatched meanwhile. A mutex is held after 0, also
// when its last holder ended without releasing it.
int WaitForEvent(HANDLE handle, DWORD ms);
// The same, each message first offered to filter, which returns TRUE for one it has handled (a
// window's key handling, as its modal loop gives it); null offers none.
typedef BOOL (*MessageFilter)(MSG* msg);
int WaitForEventFiltered(HANDLE handle, DWORD ms, MessageFilter filter);

// Returns after ms milliseconds, dispatching the calling thread's messages meanwhile.
void SleepWithMessagePump(DWORD ms);

// Milliseconds since system start: GetTickCount64 where kernel32 has it, else GetTickCount;
// 0 when kernel32 cannot be reached.
ULONGLONG GetTickCountCompat();
