// File helpers shared by both programs; every path is built from the program folder.
#include "FileUtil.h"
#include "CScopedHandle.h"
#include <cstdio>
#include <vector>

namespace {
// The executable's folder, read once: reading the path takes the loader's lock, which a thread that
// starts a library may hold for long, or for good when that library hangs (the crash notice runs then).
struct CModuleFolder {
    char path[MAX_PATH];
    bool ok;
    CModuleFolder() : path(), ok(false)
    {
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // A result of MAX_PATH means the path was cut; ok stays false and GetModuleFolder returns
        // an empty string.
        if (n == 0 || n >= MAX_PATH) return;
        char* slash = strrchr(path, '\\');
        // "C:\App\a.exe" becomes "C:\App", without a backslash at the end, so callers add their
        // own.
        if (slash) *slash = '\0';
        ok = true;
    }
};
}

CString GetModuleFolder()
{
    // Made by the first call, which still takes the loader's lock; only later calls do without it.
    static const CModuleFolder folder;
    return folder.ok ? CString(folder.path) : CString();
}

CString GetModuleFileVersion(const char* fileName)
{
    if (!fileName) return CString();
    char path[MAX_PATH];
    int n = snprintf(path, sizeof path, "%s\\%s", (LPCSTR)GetModuleFolder(), fileName);
    // snprintf returns the length it needed, so a value of sizeof path or more means a cut path.
    if (n < 0 || n >= (int)sizeof path) return CString();
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return CString();
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return CString();
    // info will point into data and is good only as long as data lives.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), "\\", (void**)&info, &len) || !info || len < sizeof(VS_FIXEDFILEINFO))
        return CString();
    CString out;
    // Each DWORD holds two parts of 16 bits: 0x00020005 gives "2.5".
    out.Format("%d.%d.%d.%d", (int)HIWORD(info->dwFileVersionMS), (int)LOWORD(info->dwFileVersionMS),
               (int)HIWORD(info->dwFileVersionLS), (int)LOWORD(info->dwFileVersionLS));
    return out;
}

CString ReadTextFile(const char* path)
{
    CString out;
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return out;
    std::string line;
    // Trimming also takes the '\r' left before '\n', and blank lines are dropped: " a \r\n\r\nb"
    // becomes "a\r\nb\r\n".
    auto flush = [&]() {
        CString t(line);
        t.Trim();
        if (!t.IsEmpty()) out.AppendFormat("%s\r\n", (LPCSTR)t);
        line.clear();
    };
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == '\n') flush();
        else line += (char)c;
    }
    // The last line may have no '\n' after it.
    flush();
    fclose(f);
    return out;
}

CString GetResourceString(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

bool FileExists(const char* path)
{
    DWORD a = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteNewFile(const char* path, const char* data, size_t length, bool flush)
{
    if (!path) return false;
    DeleteFileA(path);
    // CREATE_NEW fails if the old file could not be deleted, so its content is never overwritten
    // in place.
    CScopedHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < length) {
        // WriteFile takes a DWORD size; a length of 0x50000000 goes out as 0x40000000 and then
        // 0x10000000.
        const DWORD chunk = length - done > 0x40000000 ? 0x40000000 : (DWORD)(length - done);
        DWORD n = 0;
        ok = WriteFile(file.Get(), data + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    ok = ok && (!flush || FlushFileBuffers(file.Get()));
    // Reset stands first so that it runs even after a failed write: the file is opened without
    // sharing, and an open handle would block the deletion below.
    ok = file.Reset() && ok;
    if (!ok) DeleteFileA(path);
    return ok;
}
