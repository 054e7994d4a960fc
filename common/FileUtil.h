// Program folder, version resource, text files and string resources.
#pragma once

#include "afxstr.h"

CString GetModuleFolder();
CString GetModuleFileVersion(const char* fileName);
CString ReadTextFile(const char* path);
CString GetResourceString(UINT id);
bool FileExists(const char* path);
// Writes data into a new file at path, which no one else may open meanwhile. Whatever is at path
// goes first, so that a link planted there to another file is never written through; a file left
// half written by a failed write or close is removed again. flush: on the disk before it returns.
bool WriteNewFile(const char* path, const char* data, size_t length, bool flush = false);
// LoadResourceImage (a PNG resource into an image object) comes with the image class it fills.
