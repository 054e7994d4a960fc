// WriteProfileWhole: the edited text in a copy beside the file and its swap into the file's place,
// under a lock shared by every process that writes the file.
#include "ProfileWrite.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "ErrorText.h"
#include "FileUtil.h"
#include "ProfileEdit.h"
#include "afxstr.h"
#include <string>

namespace {
// A writer that holds the lock longer than this (stuck, or on a very slow disk) is not waited for:
// the write goes ahead, as an unlocked one did before.
const DWORD kLockWaitMs = 10000;
// A reader may hold the file open for a moment, which keeps the swap out on Windows.
const int kSwapTries = 40;
const DWORD kSwapRetryMs = 25;

class CWriteLockHold {
public:
    explicit CWriteLockHold(const CString& fullPath) : m_lock(OpenProfileWriteLock(fullPath))
    {
        if (!m_lock.IsValid()) return;
        const DWORD r = WaitForSingleObject(m_lock.Get(), kLockWaitMs);
        // An abandoned lock's holder was killed: its copy is made again from the file here.
        m_held = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
    ~CWriteLockHold()
    {
        if (m_held) ReleaseMutex(m_lock.Get());
    }
    CWriteLockHold(const CWriteLockHold&) = delete;
    CWriteLockHold& operator=(const CWriteLockHold&) = delete;

private:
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

bool Swap(const CString& fresh, const CString& path)
{
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(fresh, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt + 1 >= kSwapTries) {
            SetLastError(error);
            return false;
        }
        Sleep(kSwapRetryMs);
    }
}

// The new text in a copy beside the file, on the disk, then put in the file's place; false leaves the
// file as it was. A new copy each time: a link planted under the copy's name is removed, never written
// through.
bool SwapInText(const CString& path, const std::string& text)
{
    const CString fresh = path + ".new";
    if (WriteNewFile(fresh, text.data(), text.size(), true) && Swap(fresh, path)) return true;
    const DWORD error = GetLastError();
    DeleteFileA(fresh);
    SetLastError(error);
    return false;
}

// A text in UTF-8 or UTF-16 is edited by the system's profile code, in the copy.
bool SwapInSystemsEdit(LPCSTR section, LPCSTR key, LPCSTR value, const CString& path, const std::string& bytes)
{
    const CString fresh = path + ".new";
    bool ok = WriteNewFile(fresh, bytes.data(), bytes.size()) && WritePrivateProfileStringA(section, key, value, fresh);
    DWORD error = ok ? 0 : GetLastError();
    // Out of the profile code's cache, which goes by the file's time: the copy's name comes again.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, fresh);
    if (ok && !(ok = FlushToDisk(fresh) && Swap(fresh, path))) error = GetLastError();
    if (!ok) {
        DeleteFileA(fresh);
        SetLastError(error);
    }
    return ok;
}
}

HANDLE OpenProfileWriteLock(LPCSTR path)
{
    // The name holds a hash of the file's full path, case folded.
    char full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    CString folded = n > 0 && n < sizeof full ? CString(full) : CString(path);
    folded.MakeUpper();
    unsigned long hash = 2166136261UL;
    for (int i = 0; i < folded.GetLength(); ++i) hash = ((hash ^ (unsigned char)folded[i]) * 16777619UL) & 0xFFFFFFFFUL;
    CString name;
    name.Format("Local\\KestoProfileWrite.%08lx", hash);
    return CreateMutexA(nullptr, FALSE, name);
}

BOOL WriteProfileWhole(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path)
{
    const char* const name = "WriteProfileWhole";
    // A flush, or a write to the system's own profile, changes no file of ours.
    if (!section || !path) return WritePrivateProfileStringA(section, key, value, path);
    char full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    const CString target = n > 0 && n < sizeof full ? CString(full) : CString(path);
    CWriteLockHold hold(target);
    std::string bytes;
    bool exists = false;
    // A file not there yet has nothing to lose: the system makes it. A read-only one refuses the write
    // either way.
    const DWORD attributes = GetFileAttributesA(target);
    if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ||
        !ReadBytes(target, bytes, exists) || !exists)
        return WritePrivateProfileStringA(section, key, value, path);
    std::string edited;
    bool ok = false;
    if (EditProfileText(bytes, section, key, value, edited)) {
        if (edited == bytes) return TRUE;
        ok = SwapInText(target, edited);
    } else {
        ok = SwapInSystemsEdit(section, key, value, target, bytes);
    }
    if (ok) {
        // The profile code's cache goes by the file's time, which the clock's grain may leave as it
        // was: it forgets the file, and the next read takes the new text.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
        return TRUE;
    }
    const DWORD error = GetLastError();
    LOG_WARN("[%s] [%s] not written through a copy [%lu] %s: written in place", name, (LPCSTR)target, error,
             (LPCSTR)GetErrorText(error));
    return WritePrivateProfileStringA(section, key, value, path);
}
