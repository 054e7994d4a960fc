// Program folder, version resource, text files and string resources.
#pragma once

#include "afxstr.h"

CString GetModuleFolder();
CString GetModuleFileVersion(const char* fileName);
CString ReadTextFile(const char* path);
CString GetResourceString(UINT id);
bool FileExists(const char* path);
// LoadResourceImage (a PNG resource into an image object) comes with the image class it fills.
