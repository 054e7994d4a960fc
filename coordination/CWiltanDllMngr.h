// The one binder of the agent interface library: loads it and holds its exports by name.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CWiltanDllMngr {
public:
    typedef int (WINAPI* PFN_ProcessRun)(HWND);
    typedef int (WINAPI* PFN_ProcessEnd)();
    typedef int (WINAPI* PFN_DailyRun)(HWND);
    typedef int (WINAPI* PFN_SendData)(const char* command, const char* data);
    typedef int (WINAPI* PFN_SetData)(const char* key, const char* value);
    typedef int (WINAPI* PFN_RequestJob)(const char* key, const char* strType);
    typedef int (WINAPI* PFN_Unused)();
    typedef int (WINAPI* PFN_RegisterShopEx)();

    CWiltanDllMngr();
    ~CWiltanDllMngr();
    CWiltanDllMngr(const CWiltanDllMngr&) = delete;
    CWiltanDllMngr& operator=(const CWiltanDllMngr&) = delete;

    // Loads "Wiltan_IF.dll" of the program folder and binds its exports; 1 once bound.
    int InitFunction();
    bool IsLoaded() const { return m_module != nullptr; }

    // Each call applies the rebinding rule: a null export triggers one InitFunction, then the
    // missing-export result when it is still null.
    int Call_ProcessRun(HWND wnd);          // missing: -1
    int Call_DailyRun(HWND wnd);            // missing: -1
    int Call_ProcessEnd(bool* called);      // missing: *called false
    // missing: -1 with *called false (a present agent may answer -1 too, with *called true)
    int Call_SendData(const char* command, const char* data, bool* called = nullptr);
    void Call_SetData(const char* key, const char* value);      // missing: skipped
    int Call_RequestJob(const char* key, const char* strType);  // missing: -1
    int Call_RegisterShopEx();              // missing: -4

private:
    template <typename T> T Bound(T& slot);
    void Clear();

    int m_initialised;
    PFN_ProcessRun m_ProcessRun;
    PFN_ProcessEnd m_ProcessEnd;
    PFN_DailyRun m_DailyRun;
    PFN_SendData m_SendData;
    PFN_SetData m_SetData;
    PFN_RequestJob m_RequestJob;
    PFN_Unused m_GetInfo;
    PFN_Unused m_IsRegisterShop;
    PFN_Unused m_RegisterShop;
    PFN_Unused m_GetData;
    PFN_RegisterShopEx m_RegisterShopEx;
    HMODULE m_module;
};

extern CWiltanDllMngr g_WiltanDllMngr;
