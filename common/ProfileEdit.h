// One edit of a private-profile text in code-page bytes, as WritePrivateProfileStringA makes it, so
// that the text can be written to disk whole (see ProfileWrite.h).
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <string>

// The text after the edit: a null value deletes the key (its first line in the first section of the
// name), a null key deletes the first section of the name, else the key's first line in the first
// section of the name gets the value (the key as the file spells it), or the key is added after the
// section's last key, or the section is added at the end. The text is read as the system's profile
// code reads it: lines end at CR, LF or CR LF; a header has its "[" first and a "]" after it (the
// name up to the last), and any other line that is not blank is a key, up to its first "=" (one that
// begins with ";" too); the keys before the first header are the section without a name ("");
// blanks, tabs, vertical tabs, form feeds and Ctrl-Z around names do not count, nor does a name's
// part after a NUL; names match without regard to case in ASCII only; a lead byte of the code page
// takes the byte after it, whatever it is. A write trims the names it is given, a delete does not.
// Every line the edit does not change keeps its bytes and its line end; added lines end in CR LF.
// false for a text in UTF-8 or UTF-16 (a byte-order mark), which the system's profile code has to edit.
bool EditProfileText(const std::string& text, LPCSTR section, LPCSTR key, LPCSTR value, std::string& out);
