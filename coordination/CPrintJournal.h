// The print journal: the file in the program folder that keeps every print request the program owes
// across an exit, a kill, a crash or a power cut.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "CScopedHandle.h"
#include "CZRTCriticalSection.h"
#include "afxstr.h"
#include <vector>

// One line per record, appended and flushed before the step it records is acted on:
//   KJ1 T <id> <event> <data>              an event taken from the agent (answered TRUE)
//   KJ1 A <id> <event> <data>              the request to print, written before its acknowledgement
//                                          leaves for the agent (data: the orders with wait numbers)
//   KJ1 P <id> <printer> <order> <sheets>  sheets of one order printed on one printer
//   KJ1 C <id>                             nothing more owed for the request
// each followed by " " and the CRC-32 of everything before it, in eight hexadecimal digits. In the
// data, "\" is written "\\", CR "\r" and LF "\n", so a record is one line. A line that is torn (a power
// cut in mid-write) or garbled fails its check and is skipped; the lines after it still count.
class CPrintJournal {
public:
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
    };

    CPrintJournal();
    ~CPrintJournal();
    CPrintJournal(const CPrintJournal&) = delete;
    CPrintJournal& operator=(const CPrintJournal&) = delete;

    // Reads the file at path (if any) into owed, oldest first, rewrites it with only those entries and
    // keeps it open for appending. false when the file cannot be written: the journal then records
    // nothing and every id is 0.
    bool Open(const char* path, std::vector<Entry>& owed);
    void Close();
    bool IsOpen() const { return m_file.IsValid(); }

    // Each returns once the record is on disk. Taken gives the request's id, 0 when nothing was written.
    int Taken(int eventType, const CString& data);
    bool Acknowledged(int id, int eventType, const CString& data);
    bool PrintedSheets(int id, int printer, int order, int sheets);
    bool Closed(int id);

    // Parses one line without its LF; false when it is torn or garbled. Public for the tests.
    struct Record {
        char kind;
        int id;
        int values[3];
        CString data;
    };
    static bool ParseLine(const char* line, int length, Record& out);
    static CString FormatLine(const Record& record);

private:
    bool Append(const Record& record);
    void ShrinkWhenEmpty();

    // guards every field below: the UI thread, the event worker and the print worker all write
    CZRTCriticalSection m_lock;
    CScopedHandle m_file;
    CString m_path;
    int m_nextId;
    int m_openCount;       // entries taken and not closed
    LONGLONG m_size;       // bytes in the file
    bool m_needsLineEnd;   // a failed write may have left part of a line
};
