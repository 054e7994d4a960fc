// Writing and reading the record of an update run under way.
#include "UpdateJournal.h"
#include "CScopedHandle.h"
#include "ModuleFiles.h"
#include <cctype>
#include <vector>

namespace {
// Far above any manifest; a larger file is not a record of ours.
const DWORD kMaxJournalBytes = 1 << 20;
const char kCleanupLine[] = "phase|cleanup";
const int kDigestLength = 32;

bool IsDigest(const CString& text)
{
    if (text.GetLength() != kDigestLength) return false;
    for (int i = 0; i < kDigestLength; ++i)
        if (!isxdigit((unsigned char)text[i])) return false;
    return true;
}

// "w|<md5>|name": the digest of what the run wrote for the module of that name.
bool ReadWrittenLine(const CString& line, UpdateModuleList& list)
{
    // The length test comes first so that index 34, the second bar, exists: the shortest line
    // accepted has 36 characters, "w|", 32 digits, "|" and a name of one character.
    if (line.GetLength() < 2 + kDigestLength + 2 || line.Left(2) != "w|" || line[2 + kDigestLength] != '|') return false;
    CString digest = line.Mid(2, kDigestLength), name = line.Mid(3 + kDigestLength);
    if (!IsDigest(digest)) return false;
    // The list holds only the modules read so far, so a digest finds its module only if that
    // module's line came earlier. The name must match exactly.
    for (UpdateModuleInfo& info : list) {
        if (info.name == name) {
            info.written = digest;
            return true;
        }
    }
    return false;
}

// Where the record is written before it takes its place; a ".tmp" name is never a module's.
CString ScratchPath(const char* path) { return CString(path) + ".tmp"; }

BOOL WriteFlushed(const char* path, const CString& text)
{
    CScopedHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return FALSE;
    DWORD n = 0;
    BOOL written = WriteFile(file.Get(), (LPCSTR)text, (DWORD)text.GetLength(), &n, nullptr) &&
                   n == (DWORD)text.GetLength() && FlushFileBuffers(file.Get());
    // Reset runs before the result of the write is looked at, so the handle is given up on failure
    // too, and before the caller moves the file, which was opened without sharing.
    return file.Reset() && written;
}
}

BOOL WriteUpdateJournal(const char* path, const UpdateModuleList& list, UpdateRunPhase phase)
{
    CString text;
    for (const UpdateModuleInfo& info : list) {
        text.AppendFormat("%d|%s\r\n", info.installed ? 1 : 0, (LPCSTR)info.name);
        // A module without a full digest of 32 hex digits, such as one not yet downloaded, gets
        // its first line only.
        if (IsDigest(info.written)) text.AppendFormat("w|%s|%s\r\n", (LPCSTR)info.written, (LPCSTR)info.name);
    }
    if (phase == UPDATE_RUN_CLEANUP) text.AppendFormat("%s\r\n", kCleanupLine);
    CString scratch = ScratchPath(path);
    if (WriteFlushed(scratch, text) && MoveFileThrough(scratch, path)) return TRUE;
    // Kept across the deletion of the scratch file, which may set another error; RunUpdate logs
    // this value.
    DWORD error = GetLastError();
    DeleteRunFile(scratch);
    SetLastError(error);
    return FALSE;
}

BOOL ReadUpdateJournal(const char* path, UpdateModuleList& list, UpdateRunPhase& phase)
{
    // Both results are reset before anything can fail, so a FALSE return never leaves entries from
    // an earlier call.
    list.clear();
    phase = UPDATE_RUN_REPLACING;
    CScopedHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return FALSE;
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size)) return FALSE;
    if (size.QuadPart > kMaxJournalBytes) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return FALSE;
    }
    // The extra zero byte ends the string for CString. An empty file skips the read and gives TRUE
    // with an empty list.
    std::vector<char> bytes((size_t)size.QuadPart + 1, '\0');
    DWORD n = 0;
    if (size.QuadPart > 0 && (!ReadFile(file.Get(), bytes.data(), (DWORD)size.QuadPart, &n, nullptr) ||
                              n != (DWORD)size.QuadPart))
        return FALSE;
    CString text(bytes.data());
    // With "1|a.dll\r\nphase|cle", the first pass finds the line end at 7 and goes on from 9; the
    // second finds none and stops, so the phase stays replacing.
    for (int start = 0;;) {
        int end = text.Find("\r\n", start);
        if (end < 0) break;
        CString line = text.Mid(start, end - start);
        start = end + 2;
        if (line == kCleanupLine) {
            phase = UPDATE_RUN_CLEANUP;
            continue;
        }
        if (ReadWrittenLine(line, list)) continue;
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
    // Deleted in a statement of its own, so that a failure here does not keep the record itself
    // from being deleted.
    BOOL scratch = DeleteRunFile(ScratchPath(path));
    return DeleteRunFile(path) && scratch;
}

BOOL SetAsideUpdateJournal(const char* path, const char* setAside)
{
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return TRUE;
    if (MoveFileThrough(path, setAside)) return TRUE;
    return DeleteRunFile(path);
}
