// Stand-in for the crash log tool "Wiltan_LOG.exe": records its command line beside itself
// ("Wiltan_LOG.calls.jsonl": the whole line, then the arguments after the program path) and ends.
#include "StandinRecord.h"
#include <string>

namespace {
// The command line after the program path (quoted or not) and the blanks that follow it.
std::string Arguments(const std::string& line)
{
    size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::string line = GetCommandLineA();
    AppendCallRecord(ModuleFolder(nullptr) + "\\Wiltan_LOG.calls.jsonl", "Wiltan_LOG",
                     { Cp949ToUtf8(line.c_str()), Cp949ToUtf8(Arguments(line).c_str()) }, 0);
    return 0;
}
