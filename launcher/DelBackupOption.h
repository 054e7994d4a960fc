// [OPTION] DelBackup of "Config.ini": the launcher's own backup left to delete at the next start.
#pragma once

// Writes "1" for 1 and "0" for anything else.
void WriteDelBackupOption(int value);
// The key as an integer, 0 when it or "Config.ini" is missing.
int ReadDelBackupOption();
