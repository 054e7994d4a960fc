// The check of texts bound for a private-profile file.
#include "ProfileText.h"

namespace {
// The explicit length 3 puts the NUL into the search set; without it the literal would end after
// CR LF.
bool HasLineEnd(const CString& text)
{
    const std::string& s = text.str();
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}
}

bool IsProfileText(const CString& section, const CString& key, const CString& value, CString& reason)
{
    const struct {
        const CString& text;
        const char* name;
    } members[] = { { section, "section" }, { key, "key" }, { value, "value" } };
    for (const auto& m : members) {
        if (HasLineEnd(m.text)) {
            reason.Format("%s holds CR, LF or NUL", m.name);
            return false;
        }
    }
    // A value may hold "=", since the key ends at the first one. A key "[a" with the value "b]"
    // would give the line "[a=b]", which reads as a section header.
    if (key.Find('=') >= 0) reason = "key holds \"=\"";
    else if (!key.IsEmpty() && key[0] == '[') reason = "key begins with \"[\"";
    else if (section.Find(']') >= 0) reason = "section holds \"]\"";
    else return true;
    return false;
}
