// Module name checks and folder creation for the update run.
#include "ModulePath.h"
#include "CScopedHandle.h"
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
    // The name is cut at its first dot and then loses trailing blanks, so "nul .tar.gz" becomes
    // "NUL" and is refused.
    int dot = base.Find('.');
    if (dot >= 0) base = base.Left(dot);
    base.TrimRight(" ");
    base.MakeUpper();
    static const char* const devices[] = { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$" };
    for (const char* d : devices)
        if (base == d) return true;
    // Four characters exactly: "COM1" and "lpt9.txt" are devices, while "COM10" is an ordinary
    // name.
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
    if (!IsCodePageText(name)) return "characters outside the code page";
    if (IsSeparator(name[0])) return "absolute or UNC path";
    // The bytes are read as unsigned, or those from 0x80 up could count as below 0x20.
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
        if (*p < 0x20 || strchr("<>:\"|?*", *p)) return *p == ':' ? "drive or stream name" : "invalid character";
    }
    CString component;
    for (const char* p = name;; ++p) {
        // The end of the text closes a component just as a separator does, so "a//b" and "a/" both
        // yield an empty component and are refused.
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
    // A result of MAX_PATH or more is the size needed, with no path in the buffer. The empty
    // string stands for failure.
    if (n == 0 || n >= MAX_PATH) return CString();
    return CString(full);
}

bool IsDirectory(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsBelow(const std::wstring& path, const std::wstring& folder)
{
    // The backslash right after the folder's length keeps "Log2\a" from counting as below "Log";
    // the size test before it keeps the index in range.
    return path.size() > folder.size() && path[folder.size()] == L'\\' && SameFileName(path.substr(0, folder.size()), folder);
}

// Which file a path opens, whichever of its names it goes by; invalid when nothing is there.
struct FileIdentity {
    bool valid = false;
    DWORD volume = 0, high = 0, low = 0;
    // Two paths that could not be opened are never the same file, though their numbers are all
    // zero.
    bool Same(const FileIdentity& o) const { return valid && o.valid && volume == o.volume && high == o.high && low == o.low; }
};

FileIdentity IdentityOf(const std::wstring& path)
{
    FileIdentity id;
    // No access rights are asked for and all sharing is allowed, so a program that is running can
    // be looked up too; FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
    CScopedHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info)) return id;
    id.valid = true;
    id.volume = info.dwVolumeSerialNumber;
    id.high = info.nFileIndexHigh;
    id.low = info.nFileIndexLow;
    return id;
}

// The parts of relative below folder as the disk holds them: each part that is there must be there
// under this very name (Windows also opens a file by its 8.3 short alias), must not be a link (a
// junction or symbolic link, which anyone who may write its folder can make, leads the run and a
// repair out of the program folder), every part but the last a folder, and the last not one (a
// module that is a folder fails every update).
const char* CheckOnDisk(const std::wstring& folder, const std::wstring& relative)
{
    std::wstring path = folder;
    for (size_t start = 0;;) {
        // For "bin\a.dll" the first round tests "bin" and moves start to 4, the second tests
        // "a.dll" as the last part.
        const size_t end = relative.find(L'\\', start);
        const bool last = end == std::wstring::npos;
        const std::wstring part = relative.substr(start, last ? std::wstring::npos : end - start);
        path += L'\\';
        path += part;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;  // the run makes it, under this name
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link to another place";
        wchar_t found[MAX_PATH + 1] = {};
        const DWORD n = GetLongPathNameW(path.c_str(), found, MAX_PATH + 1);
        if (n == 0 || n > MAX_PATH) return "a name whose file cannot be looked up";
        const wchar_t* slash = wcsrchr(found, L'\\');
        // Comparing the last component is enough, since the parts above it passed in earlier
        // rounds. For "LONGNA~1.DLL" the long name found differs from the part asked for.
        if (!SameFileName(slash ? slash + 1 : found, part)) return "the short name of another file";
        const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (last) return isFolder ? "a folder" : nullptr;
        if (!isFolder) return "a file in place of a folder";
        start = end + 1;
    }
}
}

bool IsCodePageText(const char* name)
{
    if (!name) return false;
    bool plain = true;
    for (const unsigned char* p = (const unsigned char*)name; *p && plain; ++p) plain = *p < 0x80;
    if (plain) return true;
    // MB_ERR_INVALID_CHARS gives 0 for bytes that form no character; the count includes the
    // terminator.
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (units <= 0) return false;
    std::vector<wchar_t> wide((size_t)units);
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide.data(), units) != units) return false;
    BOOL usedDefault = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr, 0, nullptr, &usedDefault);
    if (bytes <= 0 || usedDefault) return false;
    std::vector<char> back((size_t)bytes);
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, back.data(), bytes, nullptr, &usedDefault) != bytes ||
        usedDefault)
        return false;
    // A conversion without errors may still return other bytes when two byte sequences stand for
    // one character, so the text itself is compared.
    return strcmp(back.data(), name) == 0;
}

// The name is first judged as text by CheckName, then the path built from it is resolved by
// Windows and compared with what was built. A refused name leaves path empty.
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
    // With MAX_PATH at 260, a path of 243 characters passes and one of 244 is refused, which
    // leaves the run's longer names beside it below the limit.
    if (candidate.GetLength() + kDerivedSuffix >= MAX_PATH) {
        reason = "path too long";
        return FALSE;
    }
    // Last word: the resolved path must be the path built, inside the resolved folder.
    CString full = FullPath(candidate), root = FullPath(folder ? folder : "");
    // A drive root keeps its backslash when resolved; trimmed, "C:\" becomes "C:" and the test for
    // a backslash after the root holds there too.
    root.TrimRight("\\");
    // With the root "C:\App" and the name "bin/a.dll", full must have its backslash at index 6 and
    // "bin\a.dll" from index 7. The length test comes first so that both reads stay within the
    // text.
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
    // The recursion stops below a drive or a leading double separator: "C:\App" is created
    // directly, without trying "C:" first.
    if (slash > 0 && p[slash - 1] != ':' && !IsSeparator(p[slash - 1])) {
        int parent = CreateDirectoryRecursively(p.Left(slash), created);
        if (parent != 0 && parent != ERROR_ALREADY_EXISTS) return parent;
    }
    if (!CreateDirectoryA(p, nullptr)) return (int)GetLastError();
    // A folder joins the list after its parents did, and only when this call made it, which is the
    // order RemoveCreatedDirectories walks backwards.
    if (created) created->Add(p);
    return 0;
}

void RemoveCreatedDirectories(const CStringArray& created)
{
    // RemoveDirectoryA refuses a folder that still holds something, so a parent can go only after
    // its child.
    for (INT_PTR i = created.GetSize() - 1; i >= 0; --i) RemoveDirectoryA(created[i]);
}

bool SameModulePath(const char* a, const char* b)
{
    CString fa = FullPath(a), fb = FullPath(b);
    // A path that cannot be resolved matches nothing, not even itself.
    return !fa.IsEmpty() && !fb.IsEmpty() && SameFileName(AnsiToWide(fa), AnsiToWide(fb));
}

CModuleNameRules::CModuleNameRules(const char* folder) : m_folder(folder ? folder : "") {}

void CModuleNameRules::Add(const char* path, const char* reason, bool tree, bool program)
{
    CString full = FullPath(path);
    if (full.IsEmpty()) return;
    full.TrimRight("\\");
    m_known.push_back({ AnsiToWide(full), CString(reason), tree, program });
}

void CModuleNameRules::Reserve(const char* path, const char* reason) { Add(path, reason, false, false); }

void CModuleNameRules::ReserveTree(const char* path, const char* reason) { Add(path, reason, true, false); }

void CModuleNameRules::KeepProgram(const char* path)
{
    const char* slash = path ? strrchr(path, '\\') : nullptr;
    CString reason;
    reason.Format("another name of %s", slash ? slash + 1 : (path ? path : ""));
    // The program flag makes CheckKnown pass over this name, while CheckOtherName still finds a
    // second link to its file.
    Add(path, reason, false, true);
}

const char* CModuleNameRules::CheckKnown(const std::wstring& wide, CString& reason) const
{
    for (const Known& k : m_known) {
        if ((!k.program && SameFileName(wide, k.path)) || (k.tree && IsBelow(wide, k.path))) {
            reason = k.reason;
            return reason;
        }
    }
    return nullptr;
}

const char* CModuleNameRules::CheckOtherName(const std::wstring& wide, CString& reason) const
{
    const FileIdentity id = IdentityOf(wide);
    if (!id.valid) return nullptr;
    for (const Known& k : m_known) {
        // An equal name is skipped, or a kept program would be refused as another name of itself.
        if (!k.tree && !SameFileName(wide, k.path) && id.Same(IdentityOf(k.path))) {
            reason = k.reason;
            return reason;
        }
    }
    return nullptr;
}

BOOL CModuleNameRules::Accept(const char* name, CString& path, CString& reason)
{
    if (!MakeModulePath(m_folder, name, path, reason)) return FALSE;
    const std::wstring wide = AnsiToWide(path);
    CString root = FullPath(m_folder);
    root.TrimRight("\\");
    bool refused = CheckKnown(wide, reason) != nullptr;
    if (!refused) {
        const char* why = CheckOnDisk(AnsiToWide(root), AnsiToWide(path.Mid(root.GetLength() + 1)));
        if (why) reason = why;
        // A reason from CheckOnDisk ends the test here, so CheckOtherName cannot overwrite it.
        refused = why || CheckOtherName(wide, reason);
    }
    if (refused) {
        path.Empty();
        return FALSE;
    }
    // Recorded only once accepted, so a refused name does not block a later one. A kept program is
    // recorded here without its flag, so a second entry for it is refused by CheckKnown.
    Add(path, "the same file as an earlier module", false, false);
    return TRUE;
}
