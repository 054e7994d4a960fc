// Reads one key of "KestoEndpoints.ini" through the private-profile reader.
#include "EndpointSettings.h"
#include "FileUtil.h"
#include <vector>

CString GetEndpointSetting(const char* section, const char* key)
{
    if (!section || !key) return CString();
    CString path;
    path.Format("%s\\%s", (LPCSTR)GetModuleFolder(), "KestoEndpoints.ini");
    std::vector<char> buf(4096);
    GetPrivateProfileStringA(section, key, "", buf.data(), (DWORD)buf.size(), path);
    CString value(buf.data());
    value.Trim();
    return value;
}
