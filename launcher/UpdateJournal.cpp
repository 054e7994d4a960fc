// Writing and reading the record of an update run under way.
#include "UpdateJournal.h"
#include "CScopedHandle.h"
#include "ModuleFiles.h"
#include <vector>

namespace {
// Far above any manifest; a larger file is not a record of ours.
const DWORD kMaxJournalBytes = 1 << 20;
const char kCleanupLine[] = "phase|cleanup";

// Where the record is written before it takes its place; a ".tmp" name is never a module's.
CString ScratchPath(const char* path) { return CString(path) + ".tmp"; }

BOOL WriteFlushed(const char* path, const CString& text)
{
    CScopedHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return FALSE;
    DWORD n = 0;
    BOOL written = WriteFile(file.Get(), (LPCSTR)text, (DWORD)text.GetLength(), &n, nullptr) &&
                   n == (DWORD)text.GetLength() && FlushFileBuffers(file.Get());
    return file.Reset() && written;
}
}

BOOL WriteUpdateJournal(const char* path, const UpdateModuleList& list, UpdateRunPhase phase)
{
    CString text;
    for (const UpdateModuleInfo& info : list) text.AppendFormat("%d|%s\r\n", info.installed ? 1 : 0, (LPCSTR)info.name);
    if (phase == UPDATE_RUN_CLEANUP) text.AppendFormat("%s\r\n", kCleanupLine);
    CString scratch = ScratchPath(path);
    if (WriteFlushed(scratch, text) && MoveFileThrough(scratch, path)) return TRUE;
    DWORD error = GetLastError();
    DeleteRunFile(scratch);
    SetLastError(error);
    return FALSE;
}

BOOL ReadUpdateJournal(const char* path, UpdateModuleList& list, UpdateRunPhase& phase)
{
    list.clear();
    phase = UPDATE_RUN_REPLACING;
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
        if (line == kCleanupLine) {
            phase = UPDATE_RUN_CLEANUP;
            continue;
        }
        if (line.GetLength() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != '|') continue;
        UpdateModuleInfo info;
        info.name = line.Mid(2);
        info.installed = line[0] == '1';
        info.valid = 1;
        list.push_back(info);
    }
    return TRUE;
}

BOOL RemoveUpdateJournal(const char* path)
{
    BOOL scratch = DeleteRunFile(ScratchPath(path));
    return DeleteRunFile(path) && scratch;
}
