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
// the reserved files or below a reserved folder, and must not name the file of an earlier accepted
// module (names compared as Windows compares file names, so "a/B.dll" and "A\\b.DLL" are the same
// module). Names are also compared as the disk holds them, since Windows opens a file by any of its
// names: a part of the name that exists there must be that file's own long name (not its 8.3 short
// alias) and not a link to another place, every part but the last a folder and the last not one,
// and a file that is there must not be one that a reserved name, a kept program or an earlier
// module also names (a second link).
class CModuleNameRules {
public:
    explicit CModuleNameRules(const char* folder);
    // A file (or, as a tree, a folder and all it holds) that no module may replace: the run's own
    // files, and the files and folders the programs write. reason is what a refusal says.
    void Reserve(const char* path, const char* reason = "a file of the update run itself");
    void ReserveTree(const char* path, const char* reason);
    // A program whose file may be a module under its own name, never under another.
    void KeepProgram(const char* path);
    // path := the module's full path; FALSE with the reason (and path empty) when refused.
    BOOL Accept(const char* name, CString& path, CString& reason);

private:
    struct Known {
        std::wstring path;
        CString reason;
        bool tree;     // the folder and everything below it
        bool program;  // a kept program: its own name is accepted
    };
    void Add(const char* path, const char* reason, bool tree, bool program);
    // A reserved or earlier name, or a name below a reserved folder.
    const char* CheckKnown(const std::wstring& wide, CString& reason) const;
    // A file that is there and that a known name also opens, by another name.
    const char* CheckOtherName(const std::wstring& wide, CString& reason) const;

    CString m_folder;
    std::vector<Known> m_known;
};

// Whether name, a text of the ANSI code page (949), converts to characters and back unchanged: a
// name that does not would name another file each time it is converted, or none.
bool IsCodePageText(const char* name);

// Creates path and its missing parents. 0 when it was created, ERROR_ALREADY_EXISTS when it
// existed, else the Win32 error. Folders it created are appended to created (deepest last).
int CreateDirectoryRecursively(const char* path, CStringArray* created = nullptr);

// Removes the folders of created that are empty, deepest first.
void RemoveCreatedDirectories(const CStringArray& created);

// Whether two paths name the same file, compared as Windows compares file names.
bool SameModulePath(const char* a, const char* b);
