// Where a module of the update manifest may be written: only below the program folder.
#pragma once

#include "afxstr.h"
#include <string>
#include <vector>

// path := folder, a backslash and name (with '/' as '\\') when name stays below folder;
// FALSE with the reason otherwise. Refused: empty names, absolute, drive-qualified and UNC names,
// "." and ".." components, components Windows would rewrite (trailing dot or blank), components
// ending in ".tmp" or ".download" (the run's backups and downloads), device names, characters a
// file name cannot hold, and paths too long for a backup beside them.
BOOL MakeModulePath(const char* folder, const char* name, CString& path, CString& reason);

// The module names of one manifest, in order: each must make a module path, must not be one of
// the run's own files, and must not name the file of an earlier accepted module (names compared
// as Windows compares file names, so "a/B.dll" and "A\\b.DLL" are the same module).
class CModuleNameRules {
public:
    explicit CModuleNameRules(const char* folder);
    // A file the run itself writes, which no module may replace.
    void Reserve(const char* path);
    // path := the module's full path; FALSE with the reason (and path empty) when refused.
    BOOL Accept(const char* name, CString& path, CString& reason);

private:
    CString m_folder;
    std::vector<std::wstring> m_reserved;
    std::vector<std::wstring> m_taken;
};

// Creates path and its missing parents. 0 when it was created, ERROR_ALREADY_EXISTS when it
// existed, else the Win32 error. Folders it created are appended to created (deepest last).
int CreateDirectoryRecursively(const char* path, CStringArray* created = nullptr);

// Removes the folders of created that are empty, deepest first.
void RemoveCreatedDirectories(const CStringArray& created);

// Whether two paths name the same file, compared as Windows compares file names.
bool SameModulePath(const char* a, const char* b);
