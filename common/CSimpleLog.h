// The daily log writer: one text file per day under the program's log folder.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <cstdarg>
#include "afxstr.h"

enum {
    LOG_LEVEL_ERROR = 0,
    LOG_LEVEL_WARN = 1,
    LOG_LEVEL_INFO = 2,
    LOG_LEVEL_DEBUG = 3,
    LOG_LEVEL_TRACE = 4,
    LOG_LEVEL_DEVEL = 99,
};

enum {
    // A logged document or text from outside is cut after this many bytes (LogExcerpt).
    LOG_EXCERPT_BYTES = 4096,
    // A message longer than this is cut, whatever it holds: no line fills the disk.
    LOG_MESSAGE_MAX_BYTES = 16384,
};

class CSimpleLog {
public:
    CSimpleLog();
    virtual ~CSimpleLog();
    CSimpleLog(const CSimpleLog&) = delete;
    CSimpleLog& operator=(const CSimpleLog&) = delete;

    bool Init(const char* prefix, const char* folder);
    void Print(int level, const char* format, ...) __attribute__((format(gnu_printf, 3, 4)));
    void PrintV(int level, const char* format, va_list args);

    static void GetLogDate(char* buffer); // YYMMDD, buffer of at least 7 bytes

    // Tests replace the local clock (date change at midnight); null restores GetLocalTime.
    typedef void (*ClockFunction)(SYSTEMTIME* now);
    static void SetClock(ClockFunction clock);

    // From now on a line waits at most CRASH_LOCK_WAIT_MS for the writer's lock and is dropped when
    // it cannot have it: set by the crash handler, since the thread that crashed may hold the lock
    // for good (a crash inside the writer) and the crash path's own threads log too. That thread
    // itself still writes: the lock is re-entrant for its owner.
    void SetCrashPath() { InterlockedExchange(&m_crashPath, 1); }
    enum { CRASH_LOCK_WAIT_MS = 1000 };

    // The writer's lock, for callers that must not end a thread in the middle of a line.
    void Lock() { EnterCriticalSection(m_lock); }
    void Unlock() { LeaveCriticalSection(m_lock); }

private:
    bool OpenLogFile(const char* date = nullptr); // date: YYMMDD already read, or null for today
    void CloseLogFile();
    void WriteLog(int level, const char* format, va_list args);

    int m_level = 0;
    bool m_append = false;
    bool m_daily = false;
    char* m_prefix = nullptr;
    char* m_folder = nullptr;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    char m_date[7] = {};
    // Held from the closed check to the write, so date check, reopen and write are one unit.
    // Never deleted: late callers after destruction still find it valid.
    CRITICAL_SECTION* m_lock;
    volatile LONG m_crashPath = 0;
    // Set when a line of the crash path gave up on the lock: later lines only try it once (the
    // process is about to end), so a lock held for good costs one wait, not one a line.
    volatile LONG m_lockStuck = 0;
};

// The one log object of the program; each program (and each test program) defines it
// beside its other process-wide objects so that it outlives the workers that log.
extern CSimpleLog g_Log;

// text as it is logged: whole when it is at most LOG_EXCERPT_BYTES long (and cut is false), else its
// first LOG_EXCERPT_BYTES bytes, never ending inside a double-byte character, and its size in all
// (wholeSize when given, else the text's own length).
CString LogExcerpt(const char* text, long long wholeSize = -1, bool cut = false);

#define LOG_ERROR(...) g_Log.Print(LOG_LEVEL_ERROR, __VA_ARGS__)
#define LOG_WARN(...)  g_Log.Print(LOG_LEVEL_WARN, __VA_ARGS__)
#define LOG_INFO(...)  g_Log.Print(LOG_LEVEL_INFO, __VA_ARGS__)
#define LOG_DEBUG(...) g_Log.Print(LOG_LEVEL_DEBUG, __VA_ARGS__)
#define LOG_TRACE(...) g_Log.Print(LOG_LEVEL_TRACE, __VA_ARGS__)
