// Writing and reading the record of an update run under way.
#include "UpdateJournal.h"
#include "CScopedHandle.h"
#include <vector>

namespace {
// Far above any manifest; a larger file is not a record of ours.
const DWORD kMaxJournalBytes = 1 << 20;
}

BOOL WriteUpdateJournal(const char* path, const UpdateModuleList& list)
{
    CString text;
    for (const UpdateModuleInfo& info : list) text.AppendFormat("%d|%s\r\n", info.installed ? 1 : 0, (LPCSTR)info.name);
    BOOL written = FALSE;
    {
        CScopedHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) return FALSE;
        DWORD n = 0;
        written = WriteFile(file.Get(), (LPCSTR)text, (DWORD)text.GetLength(), &n, nullptr) &&
                  n == (DWORD)text.GetLength() && FlushFileBuffers(file.Get());
        written = file.Reset() && written;
    }
    if (!written) {
        DWORD error = GetLastError();
        DeleteFileA(path);
        SetLastError(error);
    }
    return written;
}

BOOL ReadUpdateJournal(const char* path, UpdateModuleList& list)
{
    list.clear();
    CScopedHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return FALSE;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxJournalBytes) return FALSE;
    std::vector<char> bytes((size_t)size.QuadPart + 1, '\0');
    DWORD n = 0;
    if (size.QuadPart > 0 && (!ReadFile(file.Get(), bytes.data(), (DWORD)size.QuadPart, &n, nullptr) ||
                              n != (DWORD)size.QuadPart))
        return FALSE;
    CString text(bytes.data());
    for (int start = 0;;) {
        int end = text.Find("\r\n", start);
        if (end < 0) break;
        CString line = text.Mid(start, end - start);
        start = end + 2;
        if (line.GetLength() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != '|') continue;
        UpdateModuleInfo info;
        info.name = line.Mid(2);
        info.installed = line[0] == '1';
        info.valid = 1;
        list.push_back(info);
    }
    return TRUE;
}
