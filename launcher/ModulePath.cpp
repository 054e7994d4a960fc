// Module name checks and folder creation for the update run.
#include "ModulePath.h"
#include "TextFormat.h"
#include <cstring>

namespace {
// Room left for the longest name derived from a module path (its ".tmp" backup, its download).
const int kDerivedSuffix = 16;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// File names compared as Windows compares them: ordinal, without regard to case.
bool SameFileName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

bool EndsWith(const CString& text, const char* suffix)
{
    std::wstring t = AnsiToWide(text), s = AnsiToWide(suffix);
    return t.size() >= s.size() && SameFileName(t.substr(t.size() - s.size()), s);
}

bool IsDeviceName(const CString& component)
{
    // Windows opens a device for these names whatever extension follows.
    CString base = component;
    int dot = base.Find('.');
    if (dot >= 0) base = base.Left(dot);
    base.TrimRight(" ");
    base.MakeUpper();
    static const char* const devices[] = { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$" };
    for (const char* d : devices)
        if (base == d) return true;
    if (base.GetLength() == 4 && (base.Left(3) == "COM" || base.Left(3) == "LPT") && base[3] >= '0' && base[3] <= '9')
        return true;
    return false;
}

const char* CheckComponent(const CString& c)
{
    if (c.IsEmpty()) return "empty path component";
    if (c == "." || c == "..") return "relative path component";
    char last = c[c.GetLength() - 1];
    if (last == '.' || last == ' ') return "component ending in a dot or blank";
    // The run keeps a module's backup and its download beside it under these endings.
    if (EndsWith(c, ".tmp") || EndsWith(c, ".download")) return "name of a backup or download";
    if (IsDeviceName(c)) return "device name";
    return nullptr;
}

const char* CheckName(const char* name)
{
    if (!name || !*name) return "empty name";
    if (IsSeparator(name[0])) return "absolute or UNC path";
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
        if (*p < 0x20 || strchr("<>:\"|?*", *p)) return *p == ':' ? "drive or stream name" : "invalid character";
    }
    CString component;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            if (const char* why = CheckComponent(component)) return why;
            if (*p == '\0') break;
            component.Empty();
        } else {
            component += *p;
        }
    }
    return nullptr;
}

CString FullPath(const char* path)
{
    char full[MAX_PATH] = {};
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return CString();
    return CString(full);
}

bool IsDirectory(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
}

BOOL MakeModulePath(const char* folder, const char* name, CString& path, CString& reason)
{
    path.Empty();
    if (const char* why = CheckName(name)) {
        reason = why;
        return FALSE;
    }
    CString relative(name);
    relative.Replace('/', '\\');
    CString candidate;
    candidate.Format("%s\\%s", folder ? folder : "", (LPCSTR)relative);
    if (candidate.GetLength() + kDerivedSuffix >= MAX_PATH) {
        reason = "path too long";
        return FALSE;
    }
    // Last word: the resolved path must be the path built, inside the resolved folder.
    CString full = FullPath(candidate), root = FullPath(folder ? folder : "");
    root.TrimRight("\\");
    if (full.IsEmpty() || root.IsEmpty() || full.GetLength() <= root.GetLength() + 1 ||
        full.Left(root.GetLength()).CompareNoCase(root) != 0 || full[root.GetLength()] != '\\' ||
        full.Mid(root.GetLength() + 1).CompareNoCase(relative) != 0) {
        reason = "path outside the program folder";
        return FALSE;
    }
    path = full;
    return TRUE;
}

int CreateDirectoryRecursively(const char* path, CStringArray* created)
{
    CString p(path ? path : "");
    p.TrimRight("\\/");
    if (p.IsEmpty()) return ERROR_INVALID_NAME;
    if (IsDirectory(p)) return ERROR_ALREADY_EXISTS;
    int slash = -1;
    for (int i = p.GetLength() - 1; i >= 0; --i)
        if (IsSeparator(p[i])) { slash = i; break; }
    if (slash > 0 && p[slash - 1] != ':' && !IsSeparator(p[slash - 1])) {
        int parent = CreateDirectoryRecursively(p.Left(slash), created);
        if (parent != 0 && parent != ERROR_ALREADY_EXISTS) return parent;
    }
    if (!CreateDirectoryA(p, nullptr)) return (int)GetLastError();
    if (created) created->Add(p);
    return 0;
}

void RemoveCreatedDirectories(const CStringArray& created)
{
    for (INT_PTR i = created.GetSize() - 1; i >= 0; --i) RemoveDirectoryA(created[i]);
}

bool SameModulePath(const char* a, const char* b)
{
    CString fa = FullPath(a), fb = FullPath(b);
    return !fa.IsEmpty() && !fb.IsEmpty() && SameFileName(AnsiToWide(fa), AnsiToWide(fb));
}

CModuleNameRules::CModuleNameRules(const char* folder) : m_folder(folder ? folder : "") {}

void CModuleNameRules::Reserve(const char* path)
{
    CString full = FullPath(path);
    if (!full.IsEmpty()) m_reserved.push_back(AnsiToWide(full));
}

BOOL CModuleNameRules::Accept(const char* name, CString& path, CString& reason)
{
    if (!MakeModulePath(m_folder, name, path, reason)) return FALSE;
    std::wstring wide = AnsiToWide(path);
    for (const std::wstring& r : m_reserved) {
        if (SameFileName(wide, r)) {
            reason = "a file of the update run itself";
            path.Empty();
            return FALSE;
        }
    }
    for (const std::wstring& t : m_taken) {
        if (SameFileName(wide, t)) {
            reason = "the same file as an earlier module";
            path.Empty();
            return FALSE;
        }
    }
    m_taken.push_back(wide);
    return TRUE;
}
