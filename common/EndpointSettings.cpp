// GetEndpointSetting: one private-profile read of "KestoEndpoints.ini" in the program folder.
#include "EndpointSettings.h"
#include "FileUtil.h"

CString GetEndpointSetting(const char* section, const char* key)
{
    CString path;
    path.Format("%s\\KestoEndpoints.ini", (LPCSTR)GetModuleFolder());
    char value[1024] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, path);
    return CString(value);
}
