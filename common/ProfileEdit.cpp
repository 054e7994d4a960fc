// EditProfileText: the lines, sections and keys of a profile text as the system's profile code reads
// them, and the edit, which leaves every other line as it was.
#include "ProfileEdit.h"
#include <algorithm>
#include <vector>

namespace {
// One line of the text: its characters from begin to end, then its line end up to next.
struct Line {
    size_t begin, end, next;
};

enum LineKind { kBlank, kHeader, kKey };

// What the profile code trims around names: blanks, tabs, line ends, vertical tabs, form feeds and
// Ctrl-Z (an old end-of-file mark).
bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A; }

// The code page's characters, as the profile code converts the text: a lead byte takes the byte after
// it whatever it is (a line end, a bracket, "="), unless that is NUL.
size_t CharLength(const std::string& text, size_t at)
{
    const unsigned char c = (unsigned char)text[at];
    return c >= 0x80 && at + 1 < text.size() && text[at + 1] != '\0' && IsDBCSLeadByte(c) ? 2 : 1;
}

// Lines end at CR, LF or CR LF.
std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t begin = 0, at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c != '\r' && c != '\n') {
            at += CharLength(text, at);
            continue;
        }
        size_t next = at + 1;
        if (c == '\r' && next < text.size() && text[next] == '\n') ++next;
        lines.push_back({ begin, at, next });
        begin = at = next;
    }
    if (begin < text.size()) lines.push_back({ begin, text.size(), text.size() });
    return lines;
}

std::wstring Wide(const char* text, size_t length)
{
    std::wstring out(length, L'\0');
    const int n = length ? MultiByteToWideChar(CP_ACP, 0, text, (int)length, &out[0], (int)length) : 0;
    out.resize(n > 0 ? n : 0);
    return out;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty()) return std::string();
    std::string out(text.size() * 2, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), &out[0], (int)out.size(), nullptr,
                                      nullptr);
    out.resize(n > 0 ? n : 0);
    return out;
}

std::wstring Trim(const std::wstring& s, size_t b, size_t e)
{
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A name as the profile code keeps it: trimmed, and up to a NUL.
std::wstring NameOf(const std::wstring& s, size_t b, size_t e)
{
    std::wstring name = Trim(s, b, e);
    const size_t nul = name.find(L'\0');
    if (nul != std::wstring::npos) name.resize(nul);
    return name;
}

// Case is told apart outside ASCII.
bool SameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x += L'a' - L'A';
        if (y >= L'A' && y <= L'Z') y += L'a' - L'A';
        if (x != y) return false;
    }
    return true;
}

// A section's header has its "[" first and a "]" after it; its name lies between the "[" and the last
// "]". Any other line that is not blank is a key, named by what comes before its first "=" (the whole
// line without one), a line beginning with ";" too.
LineKind Parse(const std::string& text, const Line& line, std::wstring* name)
{
    const std::wstring w = Wide(text.data() + line.begin, line.end - line.begin);
    size_t b = 0;
    while (b < w.size() && IsSpace(w[b])) ++b;
    if (b == w.size()) return kBlank;
    if (w[b] == L'[') {
        const size_t close = w.rfind(L']');
        if (close != std::wstring::npos && close > b) {
            if (name) *name = NameOf(w, b + 1, close);
            return kHeader;
        }
    }
    if (name) *name = NameOf(w, b, std::min(w.find(L'=', b), w.size()));
    return kKey;
}

// The first section of the name: its keys' lines from first to the line before end, the next header.
// Its header is the line before first; the keys before the first header are the section without a
// name, which has none.
bool FindSection(const std::string& text, const std::vector<Line>& lines, const std::wstring& section, size_t& first,
                 size_t& end)
{
    std::wstring name;
    bool found = section.empty();
    first = 0;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        if (Parse(text, lines[i], &name) != kHeader) continue;
        if (found) break;
        if (SameName(name, section)) {
            found = true;
            first = i + 1;
        }
    }
    end = i;
    return found;
}

// A text given to the edit, as the profile code takes it: a lead byte that ends it is dropped.
std::wstring Given(const char* text)
{
    const std::string s(text);
    size_t at = 0;
    while (at < s.size() && at + CharLength(s, at) < s.size()) at += CharLength(s, at);
    const bool lone = at + 1 == s.size() && (unsigned char)s[at] >= 0x80 && IsDBCSLeadByte((unsigned char)s[at]);
    return Wide(s.data(), lone ? at : s.size());
}

// A name given to the edit: trimmed for a write, as it is given for a delete.
std::wstring GivenName(const char* name, bool trim)
{
    const std::wstring w = Given(name);
    return trim ? NameOf(w, 0, w.size()) : w;
}

// A text as the system writes it: without the white space before it.
std::string Written(const char* text)
{
    const std::string s = Narrow(Given(text));
    size_t b = 0;
    while (b < s.size() && IsSpace((unsigned char)s[b])) ++b;
    return s.substr(b);
}
}

bool EditProfileText(const std::string& text, LPCSTR section, LPCSTR key, LPCSTR value, std::string& out)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data());
    if (text.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return false;
    if (text.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return false;
    const std::vector<Line> lines = SplitLines(text);
    // A write trims the names it is given; a delete takes them as they are.
    const bool write = key && value;
    const std::wstring givenSection = GivenName(section, write);
    size_t first = 0, end = 0;
    const bool found = FindSection(text, lines, givenSection, first, end);
    // The change: the lines from cut to resume give way to added (each ending in CR LF).
    size_t cut = lines.size(), resume = lines.size();
    std::string added;
    if (!key) {
        if (found) {
            cut = givenSection.empty() ? 0 : first - 1;
            resume = end;
        }
    } else {
        const std::wstring givenKey = GivenName(key, write);
        size_t match = end, last = found && !givenSection.empty() ? first - 1 : lines.size();
        std::wstring name;
        for (size_t i = first; found && i < end; ++i) {
            if (Parse(text, lines[i], &name) != kKey) continue;
            last = i;
            if (match == end && SameName(name, givenKey)) match = i;
        }
        const std::string v = write ? Written(value) : std::string();
        if (match != end) {
            cut = match;
            resume = match + 1;
            if (write) {
                Parse(text, lines[match], &name);
                added = Narrow(name) + "=" + v + "\r\n";
                // The line as it was gives no change.
                if (text.compare(lines[match].begin, lines[match].end - lines[match].begin, added, 0,
                                 added.size() - 2) == 0) {
                    out = text;
                    return true;
                }
            }
        } else if (write) {
            const std::string entry = Written(key) + "=" + v + "\r\n";
            if (found) {
                cut = resume = last == lines.size() ? 0 : last + 1;
                added = entry;
            } else {
                added = "[" + Written(section) + "]\r\n" + entry;
            }
        }
    }
    if (cut == lines.size() && added.empty()) {
        out = text;
        return true;
    }
    // The lines kept keep their bytes and line ends; a last line without one gets CR LF when a line
    // comes after it.
    const size_t cutAt = cut < lines.size() ? lines[cut].begin : text.size();
    const size_t resumeAt = resume < lines.size() ? lines[resume].begin : text.size();
    out.assign(text, 0, cutAt);
    if (!added.empty() && !out.empty() && cut == lines.size() && !lines.empty() &&
        lines.back().next == lines.back().end)
        out += "\r\n";
    out += added;
    out.append(text, resumeAt, std::string::npos);
    return true;
}
