// Call records of the stand-ins, one JSON object per line, so tests can read what was asked.
#include "StandinRecord.h"
#include <cstdio>

// Builds one JSON line per recorded call and appends it to a file under a named mutex, so several
// processes can share one record. Text should reach it as UTF-8, because the quoting passes bytes
// from 0x80 up unchanged. The folder comes back without a trailing backslash, and a null module
// means the running program.
std::string ModuleFolder(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    std::string s(path);
    size_t slash = s.rfind('\\');
    return slash == std::string::npos ? s : s.substr(0, slash);
}

std::string Cp949ToUtf8(const char* text)
{
    if (!text || !*text) return std::string();
    // Length -1 takes in the terminator, so both counts include it: "A" gives wn 2 and n 2, and
    // the final NUL is popped below.
    int wn = MultiByteToWideChar(949, 0, text, -1, nullptr, 0);
    std::wstring w((size_t)wn, L'\0');
    MultiByteToWideChar(949, 0, text, -1, &w[0], wn);
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &out[0], n, nullptr, nullptr);
    if (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

std::string Utf8ToCp949(const std::string& s)
{
    if (s.empty()) return s;
    // Explicit lengths leave the terminator out, so nothing is trimmed afterwards; empty input has
    // already returned, as a zero length makes this call fail.
    int wn = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w((size_t)wn, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), &w[0], wn);
    int n = WideCharToMultiByte(949, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(949, 0, w.data(), wn, &out[0], n, nullptr, nullptr);
    return out;
}

std::string JsonQuote(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) { char b[8]; snprintf(b, sizeof b, "\\u%04x", c); out += b; }
            else out += (char)c;
        }
    }
    return out + "\"";
}

void AppendCallRecord(const std::string& path, const char* call, const std::vector<std::string>& args, int result)
{
    std::string line = "{\"call\":" + JsonQuote(call) + ",\"args\":[";
    for (size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + JsonQuote(args[i]);
    line += "],\"result\":" + std::to_string(result) + ",\"tick\":" + std::to_string(GetTickCount64()) + "}\n";
    // A named mutex keeps lines from two processes or threads whole.
    HANDLE m = CreateMutexA(nullptr, FALSE, "KestoStandinRecord");
    if (m) WaitForSingleObject(m, 5000);
    // Append access puts the write at the file's end without a seek, and the share flags let
    // another process hold the file open meanwhile.
    HANDLE f = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD w = 0;
        WriteFile(f, line.data(), (DWORD)line.size(), &w, nullptr);
        CloseHandle(f);
    }
    if (m) { ReleaseMutex(m); CloseHandle(m); }
}
