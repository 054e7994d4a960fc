// File moves of the update run that a power cut cannot leave half done: data flushed before a
// file takes a module's place, every new name written through to disk before the call returns.
#pragma once

#include "afxstr.h"

// Writes the file's data still held in the system's cache to disk. FALSE (GetLastError set) when
// it cannot be opened or flushed.
BOOL FlushFileToDisk(const char* path);

// Moves from over to (replacing it), the new name on disk before it returns (MOVEFILE_WRITE_THROUGH).
BOOL MoveFileThrough(const char* from, const char* to);

// Copies from over to, the copy flushed to disk.
BOOL CopyFileThrough(const char* from, const char* to);

// Puts source at target, where target may be the file of a running program, which Windows lets be
// renamed but not replaced or deleted. When the plain replace is refused, target is first moved to
// aside (replacing what is there) and source follows at once: target is missing only between these
// two renames. When source cannot follow, target is moved back. FALSE (GetLastError set) when
// source is not at target.
BOOL SwapFileIn(const char* source, const char* target, const char* aside);

// Deletes a file the update run wrote (a download, a backup), also when a failed attempt left it
// read-only or hidden. TRUE when no file is left at path.
BOOL DeleteRunFile(const char* path);
