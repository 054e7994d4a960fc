// EditProfileText: the lines of a profile text, its sections and keys found by name, and the edit.
#include "ProfileEdit.h"
#include <vector>

namespace {
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        size_t end = stop;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = stop + 1;
    }
    return lines;
}

// A section's header line: its name (between the "[" and the last "]").
bool IsHeader(const std::string& line, std::string* name)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    const size_t close = t.rfind(']');
    if (name) *name = Trim(t.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1));
    return true;
}

// A key's line: its name, before the "=" (the whole line without one); blank and comment lines have none.
bool IsKey(const std::string& line, std::string* name)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    if (name) *name = Trim(t.substr(0, t.find('=')));
    return true;
}

// The lines of the first section of the name: its header, and the line after its last.
bool FindSection(const std::vector<std::string>& lines, const char* section, size_t& header, size_t& end)
{
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!IsHeader(lines[i], &name) || !SameName(name, section)) continue;
        header = i;
        for (end = i + 1; end < lines.size() && !IsHeader(lines[end], nullptr); ++end) {
        }
        return true;
    }
    return false;
}
}

bool EditProfileText(const std::string& text, LPCSTR section, LPCSTR key, LPCSTR value, std::string& out)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data());
    if (text.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return false;
    if (text.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return false;
    std::vector<std::string> lines = SplitLines(text);
    size_t header = 0, end = 0;
    if (!key) {
        if (FindSection(lines, section, header, end)) lines.erase(lines.begin() + header, lines.begin() + end);
    } else if (FindSection(lines, section, header, end)) {
        size_t found = end, last = header;
        std::string name;
        for (size_t i = header + 1; i < end; ++i) {
            if (!IsKey(lines[i], &name)) continue;
            last = i;
            if (found == end && SameName(name, key)) found = i;
        }
        if (!value) {
            if (found != end) lines.erase(lines.begin() + found);
        } else if (found != end) {
            IsKey(lines[found], &name);
            lines[found] = name + "=" + value;
        } else {
            lines.insert(lines.begin() + last + 1, std::string(key) + "=" + value);
        }
    } else if (value) {
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
    }
    out.clear();
    for (const std::string& line : lines) out += line + "\r\n";
    return true;
}
