// DelBackup read and write through the private-profile functions.
#include "DelBackupOption.h"
#include "FileUtil.h"
#include "LauncherProcess.h"
#include "ProfileWrite.h"

// Keeps one flag in the program folder's Config.ini: a write stores nothing but "1" or "0", and a
// read without the file gives 0.
void WriteDelBackupOption(int value)
{
    WriteProfileWhole("OPTION", "DelBackup", value == 1 ? "1" : "0", LauncherFilePath("Config.ini"));
}

int ReadDelBackupOption()
{
    CString path = LauncherFilePath("Config.ini");
    if (!FileExists(path)) return 0;
    return (int)GetPrivateProfileIntA("OPTION", "DelBackup", 0, path);
}
