// Flushed copies, written-through moves and the swap of a file in use, for the update run.
#include "ModuleFiles.h"
#include "CScopedHandle.h"

namespace {
const DWORD kMoveThrough = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
}

BOOL FlushFileToDisk(const char* path)
{
    // Write access is what FlushFileBuffers asks of the handle; the data flushed is the file's, not the handle's.
    CScopedHandle file(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
    if (!file.IsValid()) return FALSE;
    if (!FlushFileBuffers(file.Get())) return FALSE;
    return file.Reset() ? TRUE : FALSE;
}

BOOL MoveFileThrough(const char* from, const char* to) { return MoveFileExA(from, to, kMoveThrough); }

BOOL CopyFileThrough(const char* from, const char* to)
{
    // A hidden or read-only file in the way would refuse the copy.
    if (!DeleteRunFile(to)) return FALSE;
    if (!CopyFileA(from, to, FALSE)) return FALSE;
    // The copy takes the source's attributes: a read-only one could be neither flushed nor later replaced.
    if (!SetFileAttributesA(to, FILE_ATTRIBUTE_NORMAL)) return FALSE;
    return FlushFileToDisk(to);
}

BOOL SwapFileIn(const char* source, const char* target, const char* aside)
{
    if (MoveFileThrough(source, target)) return TRUE;
    DWORD error = GetLastError();
    if (!Exists(target) || !Exists(source) || !MoveFileThrough(target, aside)) {
        SetLastError(error);
        return FALSE;
    }
    if (MoveFileExA(source, target, MOVEFILE_WRITE_THROUGH)) return TRUE;
    error = GetLastError();
    MoveFileExA(aside, target, MOVEFILE_WRITE_THROUGH);
    SetLastError(error);
    return FALSE;
}

BOOL DeleteRunFile(const char* path)
{
    if (!Exists(path)) return TRUE;
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(path)) return TRUE;
    return !Exists(path);
}
