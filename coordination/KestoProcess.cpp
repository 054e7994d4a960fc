// Paths under the program folder; the folder itself is defined with the process-wide objects.
#include "KestoProcess.h"

CString ProgramFilePath(const char* fileName)
{
    CString path;
    path.Format("%s\\%s", g_szProgramFolder, fileName);
    return path;
}
