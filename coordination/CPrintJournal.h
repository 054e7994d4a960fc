// The print journal: the file in the program folder that keeps every print request the program owes
// across an exit, a kill, a crash or a power cut.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "CScopedHandle.h"
#include "CZRTCriticalSection.h"
#include "afxstr.h"
#include <map>
#include <string>
#include <vector>

// One line per record, appended and flushed before the step it records is acted on:
//   KJ1 T <id> <event> <data>              an event taken from the agent (answered TRUE)
//   KJ1 A <id> <event> <data>              the request to print, written before its acknowledgement
//                                          leaves for the agent (data: the orders with wait numbers)
//   KJ1 P <id> <printer> <order> <sheets>  sheets of one order printed on one printer
//   KJ1 C <id>                             nothing more owed for the request
//   KJ1 X <id> [<crashes>]                 the program crashed on the thread that had the request in
//                                          hand (a kill or power cut leaves none); the request's count
//                                          of crashes so far, or without it one crash more
// each followed by " " and the CRC-32 of everything before it, in eight hexadecimal digits. In the
// data, "\" is written "\\", CR "\r" and LF "\n", so a record is one line. A line that is torn (a power
// cut in mid-write) or garbled fails its check and is skipped; the lines after it still count.
//
// What is owed is also held in memory, so the file can always be written again from it: that is how
// it shrinks (written again with only what is owed once it has grown past SHRINK_BYTES and twice that),
// and how it catches up after a write failed (every record stays in memory, and the whole owed state is
// written again at the next record after RETRY_MS, and at the close).
class CPrintJournal {
public:
    // The file is written again with only what is owed once it has grown past this and past twice that.
    enum { SHRINK_BYTES = 1 << 20 };
    // After a failed write the file is written again at the first record once this long has passed.
    enum { RETRY_MS = 30000 };

    // Sheets printed before the last stop, by printer index and order index.
    struct Printed {
        int printer;
        int order;
        int sheets;
    };
    // A request still owed: taken but not acknowledged yet, or acknowledged with some sheets owed.
    struct Entry {
        int id;
        int eventType;
        bool acknowledged;
        CString data;
        std::vector<Printed> printed;
        int crashes;  // crashes of the program while a worker had it in hand
    };

    CPrintJournal();
    ~CPrintJournal();
    CPrintJournal(const CPrintJournal&) = delete;
    CPrintJournal& operator=(const CPrintJournal&) = delete;

    // Once: reads the file at path (if any) into owed, oldest first, and writes it again with only
    // those entries. A file that cannot be read to its end is kept as it is and only appended to. false
    // when the records cannot be written: they are then kept in memory only (tried again now and then),
    // and what owed holds prints again at the next start; said at ERROR and in a report.
    bool Open(const char* path, std::vector<Entry>& owed);
    // Last try to write what is not on disk yet, then the file is closed; records after it are refused.
    void Close();
    // The file lacks records that memory holds.
    bool IsBehind() const;
    // Bytes in the file.
    LONGLONG GetFileBytes() const;

    // Each returns once the record is on disk (false: it is kept in memory only, see above). Taken gives
    // the request's id, 0 when the journal was never opened.
    int Taken(int eventType, const CString& data);
    bool Acknowledged(int id, int eventType, const CString& data);
    bool PrintedSheets(int id, int printer, int order, int sheets);
    bool Closed(int id);
    // On the crashed thread, from the crash handler: the X record of request id. Allocates nothing,
    // and waits at most CRASH_LOCK_WAIT_MS for the journal's lock (another thread may hold it while it
    // waits for the heap's lock that the crashed thread holds); without the lock the record still goes
    // to the end of the file, on a line of its own.
    void MarkCrashed(int id);
    enum { CRASH_LOCK_WAIT_MS = 2000 };

    // Parses one line without its LF; false when it is torn or garbled. Public for the tests.
    struct Record {
        char kind;
        int id;
        int values[3];
        CString data;
    };
    static bool ParseLine(const char* line, int length, Record& out);
    static CString FormatLine(const Record& record);
    // For the tests: the lock every record takes.
    CZRTCriticalSection& LockForTests() const { return m_lock; }

private:
    struct Owed {
        int eventType;
        bool acknowledged;
        CString data;
        std::vector<Printed> printed;
        int crashes;
        LONGLONG headBytes;  // its T or A line in the file, LF included
        LONGLONG bytes;      // all its lines
    };

    // The record goes to the file, or, while the file is behind, waits for the next catch-up.
    // closedId: the request a C record closes.
    bool Write(const Record& record, LONGLONG* lineBytes, int closedId);
    bool Append(const std::string& bytes, char kind, int id);
    // One owed entry's lines: its T or A line (*headBytes: its bytes), then its P and X lines.
    std::string EntryLines(int id, const Owed& entry, LONGLONG* headBytes) const;
    // The owed entries' lines, oldest first.
    std::string Snapshot() const;
    // The file written again from memory: beside it, then put in its place, then opened for appending.
    bool Rewrite();
    // The owed entries and the closes not yet written appended to the file as it is.
    bool AppendSnapshot();
    bool OpenForAppend(DWORD* error);
    void CatchUp();
    void ShrinkWhenGrown();
    // Open's ERROR line and report: the records cannot be written.
    void ReportUnwritable(const char* name, DWORD error);

    // guards every field below: the UI thread, the event worker and the print worker all write
    mutable CZRTCriticalSection m_lock;
    CScopedHandle m_file;
    CString m_path;
    int m_nextId;
    std::map<int, Owed> m_owed;  // every request not closed, by id: the order they were taken in
    LONGLONG m_liveBytes;        // what the owed entries take in a file written again
    LONGLONG m_size;             // bytes in the file
    LONGLONG m_shrinkAt;         // a shrink that failed is tried again once the file has grown to this
    bool m_needsLineEnd;         // a failed write may have left part of a line
    bool m_mayRewrite;           // false once part of the file could not be read: it is only appended to
    bool m_behind;               // a write failed: the file lacks records memory holds
    bool m_closed;
    ULONGLONG m_lastTry;         // tick of the last failed write or catch-up
    std::vector<int> m_closedUnwritten;  // closed while behind; an appended catch-up writes their C
    volatile LONG m_crashUnrecorded;     // a crash marked in the file only (the lock was out of reach)
};
