// WriteProfileWhole: the edited text in a copy beside the file and its swap into the file's place,
// under a lock shared by every process that writes the file.
#include "ProfileWrite.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "CZRTCriticalSection.h"
#include "ErrorText.h"
#include "FileUtil.h"
#include "ProfileEdit.h"
#include "afxstr.h"
#include <cstring>
#include <string>

namespace {
// A writer holds the lock for one write, a few milliseconds. One of another process that holds it longer
// has hung, or its disk has: the write goes ahead without it, said at WARN, so that no order waits on it
// long.
const DWORD kLockWaitMs = 250;
// Once a wait for the lock of a file ran out, this process's next writes of that file wait only this
// long, until the lock is taken in time again: an order's few writes then cost it about half a second.
const DWORD kStuckLockWaitMs = 25;
// A reader may hold the file open for a moment (a virus scanner after each change), which keeps the
// swap out on Windows: tried for about a quarter of a second, then the write goes to the file itself.
// While the file stays held so (an editor), the next writes try the swap once.
const int kSwapTries = 10;
const DWORD kSwapRetryMs = 25;
// Room the system's edit of a copy needs beyond what it adds: on a full disk it writes what fits and
// still answers success.
const ULONGLONG kSystemsEditRoom = 65536;

// The file whose lock this process last found stuck, and the one it last found held so that no swap
// went in (hashes of their full paths; 0 none).
volatile LONG g_stuckLock = 0;
volatile LONG g_heldFile = 0;

// A hash of the file's full path, case folded; never 0.
LONG PathHash(const char* path)
{
    char full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    CString folded = n > 0 && n < sizeof full ? CString(full) : CString(path);
    folded.MakeUpper();
    unsigned long hash = 2166136261UL;
    for (int i = 0; i < folded.GetLength(); ++i) hash = ((hash ^ (unsigned char)folded[i]) * 16777619UL) & 0xFFFFFFFFUL;
    return hash ? (LONG)hash : 1;
}

// The lock of the file whose full path has that hash.
HANDLE OpenWriteLock(LONG hash)
{
    CString name;
    name.Format("Local\\KestoProfileWrite.%08lx", (unsigned long)hash);
    return CreateMutexA(nullptr, FALSE, name);
}

bool IsDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// The writers of this process take turns without a bound: a write holds its turn for one edit (the
// bounded waits below at the most), and two of this process's writes that ran together would lose one
// of them, the later swap putting back the text the other read before its edit.
CZRTCriticalSection& ProcessWriters()
{
    static CZRTCriticalSection writers;
    return writers;
}

class CWriteLockHold {
public:
    CWriteLockHold(const CString& fullPath, LONG hash) : m_turn(&ProcessWriters()), m_lock(OpenWriteLock(hash))
    {
        const char* const name = "WriteProfileWhole";
        if (!m_lock.IsValid()) {
            const DWORD error = GetLastError();
            LOG_WARN("[%s] [%s] no lock of its writers [%lu] %s: written without it", name, (LPCSTR)fullPath, error,
                     (LPCSTR)GetErrorText(error));
            return;
        }
        const bool stuck = InterlockedCompareExchange(&g_stuckLock, 0, 0) == hash;
        const DWORD wait = stuck ? kStuckLockWaitMs : kLockWaitMs;
        const DWORD r = WaitForSingleObject(m_lock.Get(), wait);
        // An abandoned lock's holder was killed: its copy is made again from the file here.
        m_held = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        if (m_held) {
            if (stuck) InterlockedCompareExchange(&g_stuckLock, 0, hash);
            return;
        }
        InterlockedExchange(&g_stuckLock, hash);
        LOG_WARN("[%s] [%s] another writer holds its lock past [%lu] ms: written without the lock", name,
                 (LPCSTR)fullPath, wait);
    }
    ~CWriteLockHold()
    {
        if (m_held) ReleaseMutex(m_lock.Get());
    }
    CWriteLockHold(const CWriteLockHold&) = delete;
    CWriteLockHold& operator=(const CWriteLockHold&) = delete;

private:
    CZRTCriticalAutoRelease m_turn;  // before the lock of every process's writers, released after it
    CScopedHandle m_lock;
    bool m_held = false;
};

// The file's bytes; false when it exists and cannot be read.
bool ReadBytes(const CString& path, std::string& bytes, bool& exists)
{
    exists = false;
    CScopedHandle in(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    if (!in.IsValid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    exists = true;
    char buf[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.Get(), buf, sizeof buf, &got, nullptr)) return false;
        if (got == 0) return true;
        bytes.append(buf, got);
    }
}

bool FlushToDisk(const CString& path)
{
    CScopedHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsValid() && FlushFileBuffers(file.Get());
}

bool Swap(const CString& fresh, const CString& path, LONG hash)
{
    const int tries = InterlockedCompareExchange(&g_heldFile, 0, 0) == hash ? 1 : kSwapTries;
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(fresh, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            InterlockedCompareExchange(&g_heldFile, 0, hash);
            return true;
        }
        const DWORD error = GetLastError();
        const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!held || attempt + 1 >= tries) {
            if (held) InterlockedExchange(&g_heldFile, hash);
            SetLastError(error);
            return false;
        }
        Sleep(kSwapRetryMs);
    }
}

// The new text in a copy beside the file, on the disk, then put in the file's place; false leaves the
// file as it was. A new copy each time: a link planted under the copy's name is removed, never written
// through.
bool SwapInText(const CString& path, LONG hash, const std::string& text)
{
    const CString fresh = path + ".new";
    if (WriteNewFile(fresh, text.data(), text.size(), true) && Swap(fresh, path, hash)) return true;
    const DWORD error = GetLastError();
    DeleteFileA(fresh);
    SetLastError(error);
    return false;
}

// Room on the file's disk for the system's edit of its copy, which adds at most adds bytes.
bool RoomForSystemsEdit(const CString& path, size_t adds)
{
    const int slash = path.ReverseFind('\\');
    ULARGE_INTEGER room = {};
    if (slash < 0 || !GetDiskFreeSpaceExA(path.Left(slash + 1), &room, nullptr, nullptr)) return true;
    if (room.QuadPart >= kSystemsEditRoom + adds) return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

// A text in UTF-8 or UTF-16 is edited by the system's profile code, in the copy.
bool SwapInSystemsEdit(LPCSTR section, LPCSTR key, LPCSTR value, const CString& path, LONG hash,
                       const std::string& bytes)
{
    const CString fresh = path + ".new";
    const size_t adds = 2 * (strlen(section) + (key ? strlen(key) : 0) + (value ? strlen(value) : 0) + 8);
    bool ok = WriteNewFile(fresh, bytes.data(), bytes.size()) && RoomForSystemsEdit(path, adds) &&
              WritePrivateProfileStringA(section, key, value, fresh);
    DWORD error = ok ? 0 : GetLastError();
    // Out of the profile code's cache, which goes by the file's time: the copy's name comes again.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, fresh);
    if (ok && !(ok = FlushToDisk(fresh) && Swap(fresh, path, hash))) error = GetLastError();
    if (!ok) {
        DeleteFileA(fresh);
        SetLastError(error);
    }
    return ok;
}
}

HANDLE OpenProfileWriteLock(LPCSTR path) { return OpenWriteLock(PathHash(path)); }

BOOL WriteProfileWhole(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path)
{
    const char* const name = "WriteProfileWhole";
    // A flush, or a write to the system's own profile, changes no file of ours.
    if (!section || !path) return WritePrivateProfileStringA(section, key, value, path);
    char full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    const CString target = n > 0 && n < sizeof full ? CString(full) : CString(path);
    std::string seen, edited;
    bool exists = false;
    // An edit that changes nothing takes no lock and writes nothing: the file already holds what the
    // write would leave.
    const bool editedSeen =
        ReadBytes(target, seen, exists) && exists && EditProfileText(seen, section, key, value, edited);
    if (editedSeen && edited == seen) return TRUE;
    const LONG hash = PathHash(target);
    CWriteLockHold hold(target, hash);
    // A file not there yet has nothing to lose: the system makes it. A read-only one refuses the write
    // either way.
    std::string bytes;
    const DWORD attributes = GetFileAttributesA(target);
    if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ||
        !ReadBytes(target, bytes, exists) || !exists)
        return WritePrivateProfileStringA(section, key, value, path);
    bool ok = false;
    // The text seen before the lock, unchanged since, has its edit made already.
    if ((editedSeen && bytes == seen) || EditProfileText(bytes, section, key, value, edited)) {
        if (edited == bytes) return TRUE;
        ok = SwapInText(target, hash, edited);
    } else {
        ok = SwapInSystemsEdit(section, key, value, target, hash, bytes);
    }
    if (ok) {
        // The profile code's cache goes by the file's time, which the clock's grain may leave as it
        // was: it forgets the file, and the next read takes the new text.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
        return TRUE;
    }
    const DWORD error = GetLastError();
    // The system's write in place would empty the file and write what fits: the file stays as it is.
    if (IsDiskFull(error)) {
        LOG_ERROR("[%s] [%s] not written: no room for its copy [%lu] %s; the file is left as it was", name,
                  (LPCSTR)target, error, (LPCSTR)GetErrorText(error));
        SetLastError(error);
        return FALSE;
    }
    LOG_WARN("[%s] [%s] not written through a copy [%lu] %s: written in place", name, (LPCSTR)target, error,
             (LPCSTR)GetErrorText(error));
    return WritePrivateProfileStringA(section, key, value, path);
}
