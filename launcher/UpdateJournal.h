// The record of an update run under way: its modules, which of them were installed as it began,
// and how far it came. Written before the first module is moved and removed once the run has
// ended, so that a run that was cut off (power loss, a killed process) is repaired at the next start.
#pragma once

#include "UpdateModuleInfo.h"

enum UpdateRunPhase {
    // Modules are being backed up and replaced: a run cut off here is rolled back whole.
    UPDATE_RUN_REPLACING = 0,
    // Every download is verified and in place (the launcher's own beside its place): a run cut off
    // here is finished.
    UPDATE_RUN_CLEANUP = 1,
};

// One line a module, "1|name" (installed) or "0|name", followed for a module whose verified download
// is known by "w|" and its MD5, "|" and the name; then "phase|cleanup" in the clean-up phase; each
// ended by "\r\n". (A launcher of an earlier build reads the module lines and passes over the
// others.) The record is written whole beside its place, flushed, and moved over path with the move
// written through, so that path holds either the record before or the record after. FALSE when it
// cannot be written; a record already at path then stays as it was.
BOOL WriteUpdateJournal(const char* path, const UpdateModuleList& list, UpdateRunPhase phase);

// The modules of the record (name, installed and written only) and its phase (a record without a
// phase line is one of the replacing phase); a last line without its line end was cut off by the
// interruption and is left out, as are lines of any other form and digests of a module not named
// before them. FALSE when there is no record or it cannot be read (not a file, too large).
BOOL ReadUpdateJournal(const char* path, UpdateModuleList& list, UpdateRunPhase& phase);

// Moves a record that cannot be read out of the way (to setAside, replacing what is there), so that
// it blocks no later start; deleted when it cannot be moved. TRUE when nothing is left at path.
BOOL SetAsideUpdateJournal(const char* path, const char* setAside);

// Removes the record and a copy of it that was being written. TRUE when neither is left.
BOOL RemoveUpdateJournal(const char* path);
