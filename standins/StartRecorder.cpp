// Stand-in for the outside programs the registration window starts (the uninstallers, the web
// browser): records how it was started in "Started.jsonl" beside itself and ends at once.
#include "StandinRecord.h"
#include <cstring>

int main()
{
    char exe[MAX_PATH] = {}, cwd[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, cwd);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
    const char* name = strrchr(exe, '\\') ? strrchr(exe, '\\') + 1 : exe;
    AppendCallRecord(ModuleFolder(nullptr) + "\\Started.jsonl", name,
                     { Cp949ToUtf8(GetCommandLineA()), Cp949ToUtf8(cwd), std::to_string(show) }, 0);
    return 0;
}
