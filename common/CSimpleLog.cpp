// Daily log: "[hh:mm:ss.mmm][LEVEL] message\r\n" lines, one file per day and program.
#include "CSimpleLog.h"
#include "TextFormat.h"
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

namespace {
const char* LevelTag(int level)
{
    switch (level) {
    case LOG_LEVEL_ERROR: return "[ERROR] ";
    case LOG_LEVEL_WARN:  return "[WARN ] ";
    case LOG_LEVEL_INFO:  return "[INFO ] ";
    case LOG_LEVEL_DEBUG: return "[DEBUG] ";
    case LOG_LEVEL_TRACE: return "[TRACE] ";
    default:              return "";
    }
}

const char kCutFormat[] = "... [cut: %lld bytes in all]";

CSimpleLog::ClockFunction volatile g_clock = nullptr;

void LocalNow(SYSTEMTIME* now)
{
    CSimpleLog::ClockFunction clock = g_clock;
    if (clock) clock(now);
    else GetLocalTime(now);
}

void FormatLogDate(const SYSTEMTIME& st, char* buffer)
{
    snprintf(buffer, 7, "%02d%02d%02d", st.wYear % 100, st.wMonth % 100, st.wDay % 100);
}

char* CopyText(const char* s)
{
    if (!s) return nullptr;
    size_t n = strlen(s) + 1;
    char* p = static_cast<char*>(malloc(n));
    if (p) memcpy(p, s, n);
    return p;
}

// Lock holder local to this file: the log's section is a raw Win32 one, owned for the process life.
// It waits without joining the section's wait queue: a thread that is ended the hard way while it
// waits (its terminator holds this lock, see CZRTThread) then leaves no dead waiter in the section,
// which would keep a later waiter from ever waking. waitMs bounds the wait (INFINITE: none).
class LogLock {
public:
    LogLock(CRITICAL_SECTION* cs, DWORD waitMs = INFINITE) : m_cs(cs)
    {
        const ULONGLONG start = GetTickCount64();
        for (int spins = 0; !TryEnterCriticalSection(m_cs); ++spins) {
            if (waitMs != INFINITE && GetTickCount64() - start >= waitMs) return;
            if (spins < 64) SwitchToThread();
            else Sleep(1);
        }
        m_held = true;
    }
    ~LogLock()
    {
        if (m_held) LeaveCriticalSection(m_cs);
    }
    bool Held() const { return m_held; }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
private:
    CRITICAL_SECTION* m_cs;
    bool m_held = false;
};
}

CSimpleLog::CSimpleLog()
{
    m_lock = new CRITICAL_SECTION;
    InitializeCriticalSection(m_lock);
}

CSimpleLog::~CSimpleLog()
{
    Print(LOG_LEVEL_TRACE, "========== CSimpleLog STOP ===========");
    LogLock hold(m_lock);
    CloseLogFile();
    free(m_prefix);
    free(m_folder);
    m_prefix = m_folder = nullptr;
}

void CSimpleLog::SetClock(ClockFunction clock) { g_clock = clock; }

void CSimpleLog::GetLogDate(char* buffer)
{
    SYSTEMTIME st;
    LocalNow(&st);
    FormatLogDate(st, buffer);
}

bool CSimpleLog::Init(const char* prefix, const char* folder)
{
    {
        LogLock hold(m_lock);
        m_level = LOG_LEVEL_INFO;
        m_append = true;
        m_daily = true;
        CloseLogFile();
        free(m_prefix);
        free(m_folder);
        m_prefix = CopyText(prefix);
        m_folder = CopyText(folder);
        if (!OpenLogFile()) {
            CloseLogFile();
            return false;
        }
    }
    Print(LOG_LEVEL_TRACE, "========== CSimpleLog Start ===========");
    return true;
}

void CSimpleLog::CloseLogFile()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

bool CSimpleLog::OpenLogFile(const char* date)
{
    if (!m_prefix || !m_folder || !*m_prefix || !*m_folder) return false;
    if (date) memcpy(m_date, date, sizeof m_date);
    else GetLogDate(m_date);
    char dayFolder[MAX_PATH];
    char path[MAX_PATH];
    int n = snprintf(dayFolder, sizeof dayFolder, "%s\\20%s", m_folder, m_date);
    if (n < 0 || n >= (int)sizeof dayFolder) return false;
    CreateDirectoryA(dayFolder, nullptr); // an existing folder is fine
    n = snprintf(path, sizeof path, "%s\\%s%s.log", dayFolder, m_prefix, m_date);
    if (n < 0 || n >= (int)sizeof path) return false;
    m_file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) return false;
    SetFilePointer(m_file, 0, nullptr, FILE_END);
    return true;
}

void CSimpleLog::WriteLog(int level, const char* format, va_list args)
{
    const DWORD waitMs = !m_crashPath ? INFINITE : m_lockStuck ? 0 : (DWORD)CRASH_LOCK_WAIT_MS;
    LogLock hold(m_lock, waitMs);
    if (!hold.Held()) {
        InterlockedExchange(&m_lockStuck, 1);
        return;
    }
    if (m_file == INVALID_HANDLE_VALUE) return;
    // One clock reading for the date check and the time text, so a line stamped after
    // midnight never lands in the previous day's file.
    SYSTEMTIME st;
    LocalNow(&st);
    if (m_daily) {
        char today[7];
        FormatLogDate(st, today);
        if (strcmp(today, m_date) != 0) {
            CloseLogFile();
            if (!OpenLogFile(today)) return; // closed for the rest of the run
        }
    }
    char head[32];
    snprintf(head, sizeof head, "[%02d:%02d:%02d.%03d]", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);

    std::string line(head);
    line += LevelTag(level);
    // Formatted into a bounded buffer: a message of any length costs no more than its cap. One byte
    // more than the cap is kept, so that a character the cap falls inside is seen whole and left out.
    const size_t at = line.size();
    line.resize(at + LOG_MESSAGE_MAX_BYTES + 2);
    int n = vsnprintf(&line[at], LOG_MESSAGE_MAX_BYTES + 2, format, args);
    if (n < 0) n = 0;
    if (n <= LOG_MESSAGE_MAX_BYTES) {
        line.resize(at + (size_t)n);
    } else {
        line.resize(at + (size_t)CutToCharBoundary(&line[at], LOG_MESSAGE_MAX_BYTES));
        char cut[64];
        snprintf(cut, sizeof cut, kCutFormat, (long long)n);
        line += cut;
    }
    line += "\r\n";
    DWORD written = 0;
    WriteFile(m_file, line.data(), (DWORD)line.size(), &written, nullptr);
}

void CSimpleLog::PrintV(int level, const char* format, va_list args)
{
    if (level == LOG_LEVEL_DEVEL || !format) return;
    try {
        WriteLog(level, format, args);
    } catch (...) {
        try {
            va_list none{};
            WriteLog(LOG_LEVEL_ERROR, "[CSimpleLog::Print] try~catch error!!", none);
        } catch (...) {
        }
    }
}

void CSimpleLog::Print(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(level, format, args);
    va_end(args);
}

CString LogExcerpt(const char* text, long long wholeSize, bool cut)
{
    if (!text) return CString();
    const size_t length = strnlen(text, (size_t)LOG_EXCERPT_BYTES + 1);
    if (length <= LOG_EXCERPT_BYTES && !cut) return CString(text);
    CString out(text, CutToCharBoundary(text, LOG_EXCERPT_BYTES));
    out.AppendFormat(kCutFormat, wholeSize >= 0 ? wholeSize : (long long)strlen(text));
    return out;
}
