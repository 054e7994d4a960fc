// Texts spliced into a private-profile file ("Config.ini"). The format has no escape: a text that
// would end its line, its key or its section name, or start a section of its own, is refused instead.
#pragma once

#include "afxstr.h"

// True when section, key and value can be written as they are: none holds CR, LF or NUL, the key
// holds no "=" and does not begin with "[", the section holds no "]". Otherwise false, and reason
// says which member and why (never the text itself, which may hold the very line break).
bool IsProfileText(const CString& section, const CString& key, const CString& value, CString& reason);
