// CreateLogFolder: the two levels of the log's base folder, parent first.
#include "LogFolder.h"

CString CreateLogFolder(const char* programFolder)
{
    CString logRoot;
    logRoot.Format("%s\\Log", programFolder ? programFolder : "");
    CreateDirectoryA(logRoot, nullptr);
    logRoot += "\\WiltanLog";
    CreateDirectoryA(logRoot, nullptr);
    return logRoot;
}
