// The look-up under IsMainProgramRunning: IsProcessRunning's result for the name (1 a process of
// that name runs, 0 none does, below 0 the process list cannot be read). The launcher's test build
// defines this function to fail on cue, since a process snapshot cannot be made to fail there.
#pragma once

int FindMainProgramProcess(const char* exeName);
