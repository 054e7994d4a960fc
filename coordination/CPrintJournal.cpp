// CPrintJournal: the journal's line format, its replay at start and its appends.
#include "CPrintJournal.h"
#include "CSimpleLog.h"
#include "ErrorText.h"
#include "WaitUtil.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {
const char kMagic[] = "KJ1 ";
// Once nothing is owed the file starts again from empty when it has grown past this.
const LONGLONG kShrinkBytes = 1 << 20;
// A record that takes longer than this to reach the disk is logged: every event and acknowledgement
// waits for its record, so a slow disk shows as slow answers to the agent.
const ULONGLONG kSlowWriteMs = 500;

unsigned long Crc32(const char* data, size_t length)
{
    static unsigned long table[256];
    static bool made = false;
    if (!made) {
        for (unsigned long n = 0; n < 256; ++n) {
            unsigned long c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    unsigned long crc = 0xFFFFFFFFUL;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ (unsigned char)data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFUL;
}

void Escape(const CString& text, std::string& out)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        char c = text[i];
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
}

bool Unescape(const char* p, const char* end, CString& out)
{
    std::string text;
    for (; p < end; ++p) {
        if (*p != '\\') {
            text += *p;
            continue;
        }
        if (++p == end) return false;
        if (*p == '\\') text += '\\';
        else if (*p == 'r') text += '\r';
        else if (*p == 'n') text += '\n';
        else return false;
    }
    out = CString(text.c_str(), (int)text.size());
    return true;
}

// A decimal integer ending at a space or at end; false for anything else.
bool ReadInt(const char*& p, const char* end, int& value)
{
    const char* start = p;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > 0x7FFFFFFFLL) return false;
        ++p;
    }
    if (p == start || (negative && p == start + 1)) return false;
    if (p < end && *p != ' ') return false;
    value = (int)(negative ? -v : v);
    if (p < end) ++p;
    return true;
}

int FieldCount(char kind)
{
    switch (kind) {
    case 'T': case 'A': return 1;
    case 'P': return 3;
    case 'C': return 0;
    default: return -1;
    }
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    return WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
}
}

CPrintJournal::CPrintJournal() : m_nextId(1), m_openCount(0), m_size(0), m_needsLineEnd(false) {}

CPrintJournal::~CPrintJournal() { Close(); }

CString CPrintJournal::FormatLine(const Record& record)
{
    char head[96];
    int n = FieldCount(record.kind);
    if (n == 3)
        snprintf(head, sizeof head, "%s%c %d %d %d %d", kMagic, record.kind, record.id, record.values[0],
                 record.values[1], record.values[2]);
    else if (n == 1)
        snprintf(head, sizeof head, "%s%c %d %d ", kMagic, record.kind, record.id, record.values[0]);
    else
        snprintf(head, sizeof head, "%s%c %d", kMagic, record.kind, record.id);
    std::string line = head;
    if (n == 1) Escape(record.data, line);
    char crc[16];
    snprintf(crc, sizeof crc, " %08lx", Crc32(line.data(), line.size()));
    line += crc;
    return CString(line.c_str(), (int)line.size());
}

bool CPrintJournal::ParseLine(const char* line, int length, Record& out)
{
    const int magic = (int)sizeof kMagic - 1;
    if (length < magic + 2 + 9 || memcmp(line, kMagic, (size_t)magic) != 0) return false;
    const char* crcText = line + length - 8;
    if (crcText[-1] != ' ') return false;
    char hex[9];
    memcpy(hex, crcText, 8);
    hex[8] = '\0';
    char* stop = nullptr;
    unsigned long crc = strtoul(hex, &stop, 16);
    if (stop != hex + 8 || crc != Crc32(line, (size_t)(length - 9))) return false;
    const char* p = line + magic;
    const char* end = line + length - 9;
    out = Record();
    out.kind = *p++;
    const int fields = FieldCount(out.kind);
    if (fields < 0 || p == end || *p++ != ' ') return false;
    if (!ReadInt(p, end, out.id) || out.id <= 0) return false;
    for (int i = 0; i < fields; ++i)
        if (!ReadInt(p, end, out.values[i])) return false;
    if (fields == 1) return Unescape(p, end, out.data);
    return p == end;
}

bool CPrintJournal::Open(const char* path, std::vector<Entry>& owed)
{
    const char* const name = "CPrintJournal::Open";
    CZRTCriticalAutoRelease hold(&m_lock);
    owed.clear();
    if (m_file.IsValid()) return true;
    m_path = path;
    std::string bytes;
    {
        CScopedHandle in(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (in.IsValid()) {
            char buf[65536];
            DWORD got = 0;
            while (ReadFile(in.Get(), buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
        }
    }
    // Replay: each id's records in file order; an id seen first in a later line is a later request.
    std::map<int, size_t> index;
    std::vector<Entry> entries;
    std::vector<bool> closed;
    int lineNo = 0, maxId = 0;
    for (size_t start = 0; start < bytes.size();) {
        size_t stop = bytes.find('\n', start);
        const bool whole = stop != std::string::npos;
        if (!whole) stop = bytes.size();
        ++lineNo;
        const int length = (int)(stop - start);
        Record r;
        if (length > 0 && !ParseLine(bytes.data() + start, length, r)) {
            LOG_ERROR("[%s] Entry [%d] torn or garbled (%d bytes%s), skipped", name, lineNo, length,
                      whole ? "" : ", no line end");
        } else if (length > 0) {
            if (r.id > maxId) maxId = r.id;
            auto found = index.find(r.id);
            if (r.kind == 'T' || r.kind == 'A') {
                if (found == index.end()) {
                    index[r.id] = entries.size();
                    entries.push_back(Entry{r.id, r.values[0], false, CString(), {}});
                    closed.push_back(false);
                    found = index.find(r.id);
                }
                Entry& e = entries[found->second];
                e.eventType = r.values[0];
                e.data = r.data;
                e.acknowledged = e.acknowledged || r.kind == 'A';
            } else if (found == index.end()) {
                LOG_WARN("[%s] Entry [%d] for request [%d] without its request, skipped", name, lineNo, r.id);
            } else if (r.kind == 'P') {
                entries[found->second].printed.push_back(Printed{r.values[0], r.values[1], r.values[2]});
            } else {
                closed[found->second] = true;
            }
        }
        start = stop + 1;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (!closed[i]) owed.push_back(entries[i]);

    // The file starts again with only what is owed, written beside it and then put in its place.
    CString fresh = m_path + ".new";
    std::string out;
    for (const Entry& e : owed) {
        Record r = {};
        r.kind = e.acknowledged ? 'A' : 'T';
        r.id = e.id;
        r.values[0] = e.eventType;
        r.data = e.data;
        out += (LPCSTR)FormatLine(r);
        out += '\n';
        for (const Printed& p : e.printed) {
            Record q = {};
            q.kind = 'P';
            q.id = e.id;
            q.values[0] = p.printer;
            q.values[1] = p.order;
            q.values[2] = p.sheets;
            out += (LPCSTR)FormatLine(q);
            out += '\n';
        }
    }
    bool ok = false;
    {
        CScopedHandle file(CreateFileA(fresh, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ok = file.IsValid() && WriteAll(file.Get(), out) && FlushFileBuffers(file.Get());
    }
    if (ok) ok = MoveFileExA(fresh, m_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok) {
        DWORD error = GetLastError();
        LOG_ERROR("[%s] Journal [%s] cannot be written [%d] %s, print requests are not kept across a stop",
                  name, (LPCSTR)m_path, (int)error, (LPCSTR)GetErrorText(error));
        DeleteFileA(fresh);
        return false;
    }
    m_file.Reset(CreateFileA(m_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file.IsValid()) {
        DWORD error = GetLastError();
        LOG_ERROR("[%s] Journal [%s] cannot be opened [%d] %s", name, (LPCSTR)m_path, (int)error,
                  (LPCSTR)GetErrorText(error));
        return false;
    }
    m_size = (LONGLONG)out.size();
    m_nextId = maxId + 1;
    m_openCount = (int)owed.size();
    m_needsLineEnd = false;
    return true;
}

void CPrintJournal::Close()
{
    CZRTCriticalAutoRelease hold(&m_lock);
    if (m_file.IsValid()) FlushFileBuffers(m_file.Get());
    m_file.Reset();
}

bool CPrintJournal::Append(const Record& record)
{
    if (!m_file.IsValid()) return false;
    std::string line;
    if (m_needsLineEnd) line += '\n';
    line += (LPCSTR)FormatLine(record);
    line += '\n';
    // The record counts once it is on disk: a power cut after this returns keeps it.
    LARGE_INTEGER zero = {};
    const ULONGLONG started = GetTickCountCompat();
    bool ok = SetFilePointerEx(m_file.Get(), zero, nullptr, FILE_END) && WriteAll(m_file.Get(), line) &&
              FlushFileBuffers(m_file.Get());
    const DWORD error = ok ? 0 : GetLastError();
    const ULONGLONG took = GetTickCountCompat() - started;
    if (took > kSlowWriteMs)
        LOG_WARN("[%s] Record [%c %d] took [%d] ms to reach the disk", "CPrintJournal::Append", record.kind, record.id,
                 (int)took);
    if (!ok) {
        LOG_ERROR("[%s] Write Fail [%c %d] [%d] %s", "CPrintJournal::Append", record.kind, record.id, (int)error,
                  (LPCSTR)GetErrorText(error));
        m_needsLineEnd = true;
        return false;
    }
    m_needsLineEnd = false;
    m_size += (LONGLONG)line.size();
    return true;
}

int CPrintJournal::Taken(int eventType, const CString& data)
{
    CZRTCriticalAutoRelease hold(&m_lock);
    if (!m_file.IsValid()) return 0;
    Record r = {};
    r.kind = 'T';
    r.id = m_nextId;
    r.values[0] = eventType;
    r.data = data;
    if (!Append(r)) return 0;
    ++m_nextId;
    ++m_openCount;
    return r.id;
}

bool CPrintJournal::Acknowledged(int id, int eventType, const CString& data)
{
    if (id <= 0) return false;
    CZRTCriticalAutoRelease hold(&m_lock);
    Record r = {};
    r.kind = 'A';
    r.id = id;
    r.values[0] = eventType;
    r.data = data;
    return Append(r);
}

bool CPrintJournal::PrintedSheets(int id, int printer, int order, int sheets)
{
    if (id <= 0) return false;
    CZRTCriticalAutoRelease hold(&m_lock);
    Record r = {};
    r.kind = 'P';
    r.id = id;
    r.values[0] = printer;
    r.values[1] = order;
    r.values[2] = sheets;
    return Append(r);
}

bool CPrintJournal::Closed(int id)
{
    if (id <= 0) return false;
    CZRTCriticalAutoRelease hold(&m_lock);
    Record r = {};
    r.kind = 'C';
    r.id = id;
    bool ok = Append(r);
    if (ok && m_openCount > 0) --m_openCount;
    ShrinkWhenEmpty();
    return ok;
}

void CPrintJournal::ShrinkWhenEmpty()
{
    if (m_openCount != 0 || m_size < kShrinkBytes || !m_file.IsValid()) return;
    // Nothing is owed: every line of the file is history. Ids go on from where they are.
    LARGE_INTEGER zero = {};
    if (SetFilePointerEx(m_file.Get(), zero, nullptr, FILE_BEGIN) && SetEndOfFile(m_file.Get())) {
        FlushFileBuffers(m_file.Get());
        m_size = 0;
    }
}
