// The points of the update run at which its files have just changed: "listed" (the modules to
// update are known), "journal" (the run's record is written), and, with the module's name,
// "backup", "verified" (its download checked, not yet in place), "placed", "cleanup", "rollback"
// and "restored" (put back at start after an interrupted run). The launcher does nothing there;
// its test build defines this function to hold the run at one of them.
#pragma once

void UpdateRunStep(const char* step, const char* module);
