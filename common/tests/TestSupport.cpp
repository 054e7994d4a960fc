// Scratch folders and file reads for the common library's tests.
#include "TestSupport.h"
#include "CSimpleLog.h"
#include "CScopedHandle.h"
#include <atomic>
#include <cstring>

// The process id keeps test programs running side by side apart, and the counter does the same for
// folders within one process. A later process can be given the same id, so anything left under
// that name is removed before the folder is created.
CScratchFolder::CScratchFolder()
{
    static std::atomic<int> counter{0};
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    CString base(temp);
    // GetTempPathA returns a path ending in a backslash; it is trimmed so that the format below
    // does not double it.
    base.TrimRight("\\");
    m_path.Format("%s\\kesto_common_%lu_%d", (LPCSTR)base, (unsigned long)GetCurrentProcessId(), ++counter);
    RemoveTree(m_path);
    CreateDirectoryA(m_path, nullptr);
}

CScratchFolder::~CScratchFolder() { RemoveTree(m_path); }

// Sharing read, write and delete lets a log be read while its writer still has it open. When the
// file cannot be opened, out is left as it was.
bool ReadWholeFile(const char* path, std::string& out)
{
    CScopedHandle f(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.IsValid()) return false;
    out.clear();
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f.Get(), buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    return true;
}

// Replaces an existing file. An empty string is valid and leaves a file of zero bytes.
bool WriteWholeFile(const char* path, const std::string& bytes)
{
    CScopedHandle f(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.IsValid()) return false;
    DWORD written = 0;
    return WriteFile(f.Get(), bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
}

// Goes down into subfolders and returns full paths of files only; folders are not listed, and one
// that cannot be searched adds nothing.
std::vector<CString> ListFiles(const char* folder)
{
    std::vector<CString> out;
    WIN32_FIND_DATAA fd;
    CString pattern = CString(folder) + "\\*";
    HANDLE find = FindFirstFileA(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        CString name(fd.cFileName);
        // Following these two entries would recurse without end. In a do-while, continue goes on
        // to the condition, so FindNextFileA still advances.
        if (name == "." || name == "..") continue;
        CString full = CString(folder) + "\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            std::vector<CString> inner = ListFiles(full);
            out.insert(out.end(), inner.begin(), inner.end());
        } else {
            out.push_back(full);
        }
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return out;
}

// Empties each folder before removing it, because RemoveDirectoryA refuses one that still has
// entries.
void RemoveTree(const char* folder)
{
    WIN32_FIND_DATAA fd;
    CString pattern = CString(folder) + "\\*";
    HANDLE find = FindFirstFileA(pattern, &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            CString name(fd.cFileName);
            if (name == "." || name == "..") continue;
            CString full = CString(folder) + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // DeleteFileA fails on a read-only file, so the attribute is cleared first.
                SetFileAttributesA(full, FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(full);
            }
        } while (FindNextFileA(find, &fd));
        // The search handle must be closed before the folder is removed, as it keeps the folder in
        // use.
        FindClose(find);
    }
    RemoveDirectoryA(folder);
}

namespace {
// Created at the first call and shared by the whole process, so StartTestLog and TestLogText look
// at the same folder.
CScratchFolder& LogFolder()
{
    static CScratchFolder folder;
    return folder;
}
}

void StartTestLog()
{
    // The static initialiser runs Init once, however many tests call this from SetUp.
    static bool started = g_Log.Init("COMMON_TEST_", LogFolder().Path());
    (void)started;
}

// Holds the lines of all tests run so far in this process, so a search needs text that is unique
// to its test.
std::string TestLogText()
{
    std::string all;
    for (const CString& f : ListFiles(LogFolder().Path())) {
        std::string one;
        if (ReadWholeFile(f, one)) all += one;
    }
    return all;
}

// Looks for the program beside the running test executable. The caller owns the returned process
// handle; a failed start gives INVALID_HANDLE_VALUE, not null.
HANDLE StartTestProgram(const char* name, const CString& args)
{
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    *strrchr(exe, '\\') = '\0';
    CString command;
    command.Format("\"%s\\%s\" %s", exe, name, (LPCSTR)args);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes the command line through a non-const pointer, so it gets a writable
    // copy.
    std::string line = (LPCSTR)command;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return INVALID_HANDLE_VALUE;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}
