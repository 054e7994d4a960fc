// Binding of "Wiltan_IF.dll" by export name, with one rebinding attempt at a call that finds a null export.
#include "CWiltanDllMngr.h"
#include "CSimpleLog.h"
#include "FileUtil.h"

namespace {
const char kLibrary[] = "Wiltan_IF.dll";

// The slot is overwritten even when the export is missing, so null is the one mark of an absent
// function. A miss is logged but does not stop the remaining exports from being bound.
template <typename T> void Bind(HMODULE module, T& slot, const char* name)
{
    slot = reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    if (!slot) LOG_ERROR("[%s] %s Function Point NULL", "CWiltanDllMngr::InitFunction", name);
}

// The full path of the library beside the executable; "" when the folder cannot be read.
CString LibraryPath()
{
    CString folder = GetModuleFolder(), path;
    if (!folder.IsEmpty()) path.Format("%s\\%s", (LPCSTR)folder, kLibrary);
    return path;
}
}

CWiltanDllMngr::CWiltanDllMngr()
{
    // The members have no initialisers, and InitFunction reads m_initialised first, so Clear has
    // to run before it.
    Clear();
    InitFunction();
}

CWiltanDllMngr::~CWiltanDllMngr()
{
    if (m_module) {
        FreeLibrary(m_module);
        Clear();
    }
}

// Only forgets the pointers and the handle; the destructor must call FreeLibrary before this,
// while m_module still holds the handle.
void CWiltanDllMngr::Clear()
{
    m_initialised = 0;
    m_ProcessRun = nullptr;
    m_ProcessEnd = nullptr;
    m_DailyRun = nullptr;
    m_SendData = nullptr;
    m_SetData = nullptr;
    m_RequestJob = nullptr;
    m_GetInfo = nullptr;
    m_IsRegisterShop = nullptr;
    m_RegisterShop = nullptr;
    m_GetData = nullptr;
    m_RegisterShopEx = nullptr;
    m_module = nullptr;
}

int CWiltanDllMngr::InitFunction()
{
    // After one successful load this returns at once, so an export found null then stays null. A
    // later call can bind something only when the load itself had failed.
    if (m_initialised == 1) return 1;
    // Only the library of the program folder: by its bare name the loader would also take one from
    // the current folder or from any folder on the search path, which anyone may have planted.
    const CString path = LibraryPath();
    HMODULE module = nullptr;
    // Stands in the log when the path is empty or too long and no loader call sets an error. A
    // path of 259 characters still passes, as its terminator makes 260, MAX_PATH.
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (!path.IsEmpty() && path.GetLength() < MAX_PATH) {
        module = GetModuleHandleA(path);
        // With a full path, this flag makes the search for the library's own dependencies start in
        // the library's folder.
        if (!module) module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        error = GetLastError();
    }
    if (!module) {
        LOG_ERROR("[%s] %s Load Fail !!! WinError [%d]", "CWiltanDllMngr::InitFunction", (LPCSTR)path, (int)error);
        return 0;
    }
    m_module = module;
    Bind(module, m_ProcessRun, "ProcessRun");
    Bind(module, m_ProcessEnd, "ProcessEnd");
    Bind(module, m_DailyRun, "DailyRun");
    Bind(module, m_SendData, "SendData");
    Bind(module, m_SetData, "SetData");
    Bind(module, m_RequestJob, "RequestJob");
    Bind(module, m_GetInfo, "GetInfo");
    Bind(module, m_IsRegisterShop, "IsRegisterShop");
    Bind(module, m_RegisterShop, "RegisterShop");
    Bind(module, m_GetData, "GetData");
    Bind(module, m_RegisterShopEx, "RegisterShopEx");
    // Set even if some exports were null: it records the load, not a complete set of functions.
    m_initialised = 1;
    return 1;
}

// Takes the slot by reference because InitFunction fills the member itself, and the return must
// read it afterwards. While the library cannot be loaded, each call tries again and logs the
// failure again.
template <typename T> T CWiltanDllMngr::Bound(T& slot)
{
    if (!slot) InitFunction();
    return slot;
}

int CWiltanDllMngr::Call_ProcessRun(HWND wnd)
{
    PFN_ProcessRun fn = Bound(m_ProcessRun);
    return fn ? fn(wnd) : -1;
}

int CWiltanDllMngr::Call_DailyRun(HWND wnd)
{
    PFN_DailyRun fn = Bound(m_DailyRun);
    return fn ? fn(wnd) : -1;
}

int CWiltanDllMngr::Call_ProcessEnd(bool* called)
{
    PFN_ProcessEnd fn = Bound(m_ProcessEnd);
    // The 0 returned for a missing export could also be the agent's own answer; only this flag
    // tells them apart.
    if (called) *called = fn != nullptr;
    return fn ? fn() : 0;
}

int CWiltanDllMngr::Call_SendData(const char* command, const char* data, bool* called)
{
    PFN_SendData fn = Bound(m_SendData);
    if (called) *called = fn != nullptr;
    return fn ? fn(command, data) : -1;
}

void CWiltanDllMngr::Call_SetData(const char* key, const char* value)
{
    if (PFN_SetData fn = Bound(m_SetData)) fn(key, value);
}

int CWiltanDllMngr::Call_RequestJob(const char* key, const char* strType)
{
    // Logged before the binding, so the request is on record even when the export is missing.
    LOG_INFO("[%s] key : %s strType : %s", "CWiltanDllMngr::Call_RequestJob", key ? key : "", strType ? strType : "");
    PFN_RequestJob fn = Bound(m_RequestJob);
    return fn ? fn(key, strType) : -1;
}

int CWiltanDllMngr::Call_RegisterShopEx()
{
    PFN_RegisterShopEx fn = Bound(m_RegisterShopEx);
    // CBinderRegisterAgent passes this value on unchanged, so the registration window sees it as a
    // registration result.
    return fn ? fn() : -4;
}
