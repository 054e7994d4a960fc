// Stand-in for the main program in the launcher's tests: records each start with its command line
// in "KestoOrder.started.jsonl" beside itself, and stays running while "KestoOrder.stay" exists there.
#include "StandinRecord.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::string folder = ModuleFolder(nullptr);
    AppendCallRecord(folder + "\\KestoOrder.started.jsonl", "Started",
                     { Cp949ToUtf8(GetCommandLineA()), std::to_string(GetCurrentProcessId()) }, 1);
    std::string stay = folder + "\\KestoOrder.stay";
    // Bounded, so a test that forgets the file never leaves it behind for long.
    for (int i = 0; i < 1200 && GetFileAttributesA(stay.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    return 0;
}
