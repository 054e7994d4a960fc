// The points of the update run at which its files have just changed: "listed" (the modules to
// update are known), "journal" (the run's record is written), "downloaded" (the record says every
// download is in place), and, with the module's name, "backup", "verified" (its download checked
// and flushed, not yet in place), "placed" (in place; the launcher's own after its swap),
// "cleanup", "rollback", and at start after an interrupted run "restored" (put back) and "removed"
// (new in that run). The launcher does nothing there; its test build defines this function to
// hold the run at one of them.
#pragma once

void UpdateRunStep(const char* step, const char* module);
