// The record of an update run under way: its modules and which of them were installed as it began.
// Written before the first module is moved and removed once the run has ended, so that a run that
// was cut off midway (power loss, a killed process) can be repaired at the next start.
#pragma once

#include "UpdateModuleInfo.h"

// One line a module, "1|name" (installed) or "0|name", each ended by "\r\n"; flushed to disk
// before it returns. FALSE (and no file left) when it cannot be written.
BOOL WriteUpdateJournal(const char* path, const UpdateModuleList& list);

// The modules of the record (name and installed only); a last line without its line end was cut
// off by the interruption and is left out, as are lines of any other form. FALSE when there is no
// record or it cannot be read.
BOOL ReadUpdateJournal(const char* path, UpdateModuleList& list);
