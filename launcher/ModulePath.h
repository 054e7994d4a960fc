// Where a module of the update manifest may be written: only below the program folder.
#pragma once

#include "afxstr.h"

// path := folder, a backslash and name (with '/' as '\\') when name stays below folder;
// FALSE with the reason otherwise. Refused: empty names, absolute, drive-qualified and UNC names,
// "." and ".." components, components Windows would rewrite (trailing dot or blank), device names,
// characters a file name cannot hold, and paths too long for a backup beside them.
BOOL MakeModulePath(const char* folder, const char* name, CString& path, CString& reason);

// Creates path and its missing parents. 0 when it was created, ERROR_ALREADY_EXISTS when it
// existed, else the Win32 error. Folders it created are appended to created (deepest last).
int CreateDirectoryRecursively(const char* path, CStringArray* created = nullptr);

// Removes the folders of created that are empty, deepest first.
void RemoveCreatedDirectories(const CStringArray& created);
