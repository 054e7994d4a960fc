// One edit of a private-profile text in code-page bytes, as WritePrivateProfileStringA makes it, so
// that the text can be written to disk whole (see ProfileWrite.h).
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <string>

// The text after the edit: a null value deletes the key (its first line in the first section of the
// name), a null key deletes the first section of the name, else the key's first line in the first section
// of the name gets the value (the key as the file spells it), or the key is added after the section's
// last line, or the section is added at the end. Names match without regard to case, around blanks;
// lines end in CR LF. false for a text in UTF-8 or UTF-16 (a byte-order mark), which the system's
// profile code has to edit.
bool EditProfileText(const std::string& text, LPCSTR section, LPCSTR key, LPCSTR value, std::string& out);
