// MFC's socket support start: Winsock for the process, started once before the first socket.
#pragma once

#include <winsock2.h>
#include <windows.h>

inline BOOL AfxSocketInit(WSADATA* data = nullptr)
{
    WSADATA local;
    return WSAStartup(MAKEWORD(1, 1), data ? data : &local) == 0;
}
