// WriteCrashRecordSection: read the file whole, put the section in, write it back, all in static
// buffers. A day's "CrashDmp.log" holds a few hundred bytes a crash; a file beyond the buffer only
// gets the section added at its end.
#include "CrashRecordFile.h"
#include "CScopedHandle.h"
#include "CrashText.h"
#include "CrashThread.h"
#include <winternl.h>
#include <cstring>

namespace {
const DWORD kFileMax = 512 * 1024;
const DWORD kBodyMax = 8192;
const DWORD kPathMax = 1200;
const DWORD kBusyWaitMs = 3000;
const DWORD kBusyPollMs = 5;

struct CBuffers {
    char in[kFileMax];
    char out[kFileMax + kBodyMax];
    char body[kBodyMax];
    wchar_t path[kPathMax];
};
// The writers' own, and the last resort's.
CBuffers g_buffers[2];
volatile LONG g_busy = 0;

typedef NTSTATUS(NTAPI* NtCreateFileFunction)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                               ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
NtCreateFileFunction g_ntCreateFile = nullptr;
const ULONG kNonDirectoryFile = 0x00000040;

// The file at path, for reading and writing, made if missing; opened without the heap where the
// system's native open is at hand. The wide path goes into wide (kPathMax characters).
HANDLE OpenRecordFile(const char* path, wchar_t* wide)
{
    if (!g_ntCreateFile)
        return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A drive path becomes \??\C:\..., a share \??\UNC\server\share\...
    const bool share = path[0] == '\\' && path[1] == '\\';
    const wchar_t* prefix = share ? L"\\??\\UNC" : L"\\??\\";
    size_t n = 0;
    for (; prefix[n]; ++n) wide[n] = prefix[n];
    const char* rest = share ? path + 1 : path;
    const int converted = MultiByteToWideChar(CP_ACP, 0, rest, -1, wide + n, (int)(kPathMax - n));
    if (converted <= 1) return INVALID_HANDLE_VALUE;
    UNICODE_STRING name;
    name.Buffer = wide;
    name.Length = (USHORT)((n + (size_t)converted - 1) * sizeof(wchar_t));
    name.MaximumLength = (USHORT)(name.Length + sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE file = nullptr;
    const NTSTATUS status = g_ntCreateFile(&file, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &attributes, &io, nullptr,
                                           FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
                                           FILE_SYNCHRONOUS_IO_NONALERT | kNonDirectoryFile, nullptr, 0);
    return status >= 0 ? file : INVALID_HANDLE_VALUE;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool SameName(const char* a, size_t length, const char* b)
{
    if (strlen(b) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The start of the line after the one at p (or end).
size_t NextLine(const char* text, size_t p, size_t end)
{
    while (p < end && text[p] != '\n') ++p;
    return p < end ? p + 1 : end;
}

// When the line at p is a section header: its name's start and length.
bool HeaderAt(const char* text, size_t p, size_t end, size_t* nameStart, size_t* nameLength)
{
    while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p >= end || text[p] != '[') return false;
    const size_t start = ++p;
    while (p < end && text[p] != ']' && text[p] != '\n') ++p;
    if (p >= end || text[p] != ']') return false;
    *nameStart = start;
    *nameLength = p - start;
    return true;
}

bool WriteAllAt(HANDLE file, const char* data, DWORD size)
{
    DWORD done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!WriteFile(file, data + done, size - done, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}
}

void PrepareCrashRecordFile()
{
    if (HMODULE ntdll = GetModuleHandleA("ntdll.dll"))
        g_ntCreateFile = reinterpret_cast<NtCreateFileFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtCreateFile")));
}

bool WriteCrashRecordSection(const char* path, const char* section, const char* const* keys,
                             const char* const* values, int count, bool lastResort)
{
    if (!path || !section) return false;
    CCrashTurn busy(&g_busy, kBusyWaitMs, kBusyPollMs);
    if (!busy.IsHeld() && !lastResort) return false;
    // The last resort does not wait for a writer that may never come back: it has buffers of its own.
    CBuffers& b = g_buffers[busy.IsHeld() ? 0 : 1];
    char* const in = b.in;
    char* const out = b.out;
    char* const text = b.body;
    CCrashText made(text, kBodyMax);
    made.Add("[").Add(section).Add("]\r\n");
    for (int i = 0; i < count; ++i) made.Add(keys[i]).Add("=").Add(values[i]).Add("\r\n");
    if (!made.IsWhole()) return false;
    const int body = (int)made.Length();

    CScopedHandle file(OpenRecordFile(path, b.path));
    if (!file.IsValid()) return false;
    const DWORD size = GetFileSize(file.Get(), nullptr);
    if (size == INVALID_FILE_SIZE) return false;
    if (size > kFileMax) {
        // Too long to rewrite here: the section goes after what is there.
        if (SetFilePointer(file.Get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) return false;
        return WriteAllAt(file.Get(), "\r\n", 2) && WriteAllAt(file.Get(), text, (DWORD)body) &&
               FlushFileBuffers(file.Get());
    }
    DWORD read = 0;
    while (read < size) {
        DWORD n = 0;
        if (!ReadFile(file.Get(), in + read, size - read, &n, nullptr)) return false;
        if (n == 0) break;
        read += n;
    }

    // The section's lines, from its header up to the next header.
    size_t from = read, to = read;
    for (size_t p = 0; p < read; p = NextLine(in, p, read)) {
        size_t nameStart = 0, nameLength = 0;
        if (!HeaderAt(in, p, read, &nameStart, &nameLength)) continue;
        if (from < read) {
            to = p;
            break;
        }
        if (SameName(in + nameStart, nameLength, section)) from = p;
    }
    DWORD length = 0;
    memcpy(out, in, from);
    length += (DWORD)from;
    if (from == read && read > 0 && in[read - 1] != '\n') {
        memcpy(out + length, "\r\n", 2);
        length += 2;
    }
    memcpy(out + length, text, (size_t)body);
    length += (DWORD)body;
    memcpy(out + length, in + to, read - to);
    length += (DWORD)(read - to);

    if (SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    return WriteAllAt(file.Get(), out, length) && SetEndOfFile(file.Get()) && FlushFileBuffers(file.Get());
}
