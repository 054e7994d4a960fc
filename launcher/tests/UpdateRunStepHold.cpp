// The launcher's test build: every step of the update run is recorded in
// "KestoOrderLauncher.steps.jsonl" beside the executable, as {"call":"Step"|"Held", "args":[step,
// module, process id]}. The step named by KESTO_LAUNCHER_HOLD ("step" or "step:module") holds the
// run until "KestoOrderLauncher.release" appears beside the executable (at most two minutes), so
// that a test can end the launcher, or act on its window, at a known point of the run.
#include "StandinRecord.h"
#include "UpdateRunStep.h"
#include <string>

void UpdateRunStep(const char* step, const char* module)
{
    std::string folder = ModuleFolder(nullptr);
    std::string name = std::string(step) + (module && *module ? std::string(":") + module : std::string());
    char hold[MAX_PATH] = {};
    GetEnvironmentVariableA("KESTO_LAUNCHER_HOLD", hold, sizeof hold);
    bool held = lstrcmpiA(hold, name.c_str()) == 0;
    AppendCallRecord(folder + "\\KestoOrderLauncher.steps.jsonl", held ? "Held" : "Step",
                     { step, Cp949ToUtf8(module), std::to_string(GetCurrentProcessId()) }, 1);
    if (!held) return;
    std::string release = folder + "\\KestoOrderLauncher.release";
    for (int i = 0; i < 1200 && GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    DeleteFileA(release.c_str());
}
