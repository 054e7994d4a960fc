// CSharedMngr and CSharedMemory over Win32 file mappings of the page file.
#include "CSharedMngr.h"
#include "CSimpleLog.h"
#include <cstring>

namespace {

const char* const kSetSharedMemory = "CSharedMemory::SetSharedMemory";

struct CMapViewTraits {
    static void* Empty() { return nullptr; }
    static bool IsValid(void* p) { return p != nullptr; }
    static bool Close(void* p) { return UnmapViewOfFile(p) != FALSE; }
};
typedef CScopedResource<void*, CMapViewTraits> CMapView;

CString MappingName(const char* owner, const char* key)
{
    CString name;
    name.Format("%s_%s", owner ? owner : "", key ? key : "");
    return name;
}

// Bytes the view holds: the mapping's size rounded up to whole pages. A mapping opened by name
// tells no more exact size.
SIZE_T ViewSize(const void* view)
{
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(view, &region, sizeof region) == 0) return 0;
    return region.RegionSize;
}

} // namespace

CSharedMngr::CSharedMngr() : m_dwSize(0) {}

CSharedMngr::~CSharedMngr()
{
    Close();
}

void CSharedMngr::Close()
{
    m_hMapping.Reset();
    m_strName.Empty();
    m_dwSize = 0;
}

BOOL CSharedMngr::Create(const char* owner, const char* key, DWORD size)
{
    const CString name = MappingName(owner, key);
    if (IsOpen() && (name != m_strName || size != m_dwSize)) Close();
    if (IsOpen()) return 1;

    // Size 0 is refused by the system (a page-file mapping needs a size) and logged like any failure.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    if (!mapping) {
        LOG_ERROR("[%s] CreateFileMapping [%s] Fail... [0x%08x]", "CSharedMngr::Create", (LPCSTR)name,
                  (unsigned)GetLastError());
        return 0;
    }
    m_hMapping.Reset(mapping);
    m_strName = name;
    m_dwSize = size;
    return 1;
}

BOOL CSharedMemory::SetSharedMemory(const char* key, const CString& text)
{
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        const DWORD error = n == 0 ? GetLastError() : (DWORD)ERROR_INSUFFICIENT_BUFFER;
        LOG_ERROR("[%s] GetFileName [%s] Fail... [0x%08x]", kSetSharedMemory, path, (unsigned)error);
        return 0;
    }
    const char* slash = strrchr(path, '\\');
    const CString name = MappingName(slash ? slash + 1 : path, key);

    CScopedHandle mapping(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name));
    if (!mapping.IsValid()) {
        LOG_ERROR("[%s] OpenFileMapping [%s] Fail... [0x%08x]", kSetSharedMemory, (LPCSTR)name,
                  (unsigned)GetLastError());
        return 0;
    }
    CMapView view(MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!view.IsValid()) {
        LOG_ERROR("[%s] MapViewOfFile [%s] Fail... [0x%08x]", kSetSharedMemory, (LPCSTR)name,
                  (unsigned)GetLastError());
        return 0;
    }
    const SIZE_T room = ViewSize(view.Get());
    const SIZE_T length = (SIZE_T)text.GetLength() < room ? (SIZE_T)text.GetLength() : room;
    memcpy(view.Get(), (LPCSTR)text, length);
    // A reader that keeps the mapping open (so a shorter text finds the old, longer mapping) must
    // not see the old text's tail behind the new one.
    memset(static_cast<char*>(view.Get()) + length, 0, room - length);
    return 1;
}
