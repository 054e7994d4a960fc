// CPrintJournal: the journal's line format, its replay at start and its appends.
#include "CPrintJournal.h"
#include "CSimpleLog.h"
#include "CrashText.h"
#include "ErrorText.h"
#include "ToastPush.h"
#include "WaitUtil.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {
const char kMagic[] = "KJ1 ";
// The shortest line that starts a request (a T or A line with empty data): a file part that could not
// be read holds at most its length divided by this of requests.
const LONGLONG kShortestRequestLine = 20;
// A record that takes longer than this to reach the disk is logged: every event and acknowledgement
// waits for its record, so a slow disk shows as slow answers to the agent.
const ULONGLONG kSlowWriteMs = 500;
// How often the crash path looks at the journal's lock again.
const DWORD kCrashLockPollMs = 10;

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
    case 'C': case 'X': return 0;
    default: return -1;
    }
}

CPrintJournal::Record MakeRecord(char kind, int id, int a = 0, int b = 0, int c = 0, const CString& data = CString())
{
    CPrintJournal::Record r = {};
    r.kind = kind;
    r.id = id;
    r.values[0] = a;
    r.values[1] = b;
    r.values[2] = c;
    r.data = data;
    return r;
}

std::string LineOf(const CPrintJournal::Record& record)
{
    std::string line = (LPCSTR)CPrintJournal::FormatLine(record);
    line += '\n';
    return line;
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    return WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
}

// The X line of id with its LF, as FormatLine makes it, into out (size bytes, at least 56), without
// the C runtime's formatting or the heap, for the crash path; its length. crashes: the request's count
// with this one, 0 when it cannot be told (the line then counts one more).
int CrashLine(int id, int crashes, char* out, size_t size)
{
    CCrashText line(out, size);
    line.Add(kMagic).Add("X ").Number((unsigned)id);
    if (crashes > 0) line.Add(" ").Number((unsigned)crashes);
    int n = (int)line.Length();
    const unsigned long crc = Crc32(out, (size_t)n);
    out[n++] = ' ';
    for (int shift = 28; shift >= 0; shift -= 4) out[n++] = "0123456789abcdef"[(crc >> shift) & 0xF];
    out[n++] = '\n';
    return n;
}
}

CPrintJournal::CPrintJournal()
    : m_nextId(1), m_liveBytes(0), m_size(0), m_shrinkAt(0), m_needsLineEnd(false), m_mayRewrite(true),
      m_behind(false), m_closed(false), m_lastTry(0), m_crashUnrecorded(0)
{
}

CPrintJournal::~CPrintJournal() { Close(); }

CString CPrintJournal::FormatLine(const Record& record)
{
    char head[96];
    int n = FieldCount(record.kind);
    if (n == 3)
        snprintf(head, sizeof head, "%s%c %d %d %d %d", kMagic, record.kind, record.id, record.values[0],
                 record.values[1], record.values[2]);
    else if (record.kind == 'X' && record.values[0] > 0)
        snprintf(head, sizeof head, "%s%c %d %d", kMagic, record.kind, record.id, record.values[0]);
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
    // A crash mark may carry the request's count of crashes so far.
    if (out.kind == 'X' && p != end && (!ReadInt(p, end, out.values[0]) || out.values[0] <= 0)) return false;
    return p == end;
}

bool CPrintJournal::Open(const char* path, std::vector<Entry>& owed)
{
    const char* const name = "CPrintJournal::Open";
    CZRTCriticalAutoRelease hold(&m_lock);
    owed.clear();
    // Read once only: what it held is being printed, and would print twice if read again.
    if (!m_path.IsEmpty()) return !m_behind;
    m_path = path;
    std::string bytes;
    DWORD readError = 0;
    LONGLONG fileBytes = 0;
    {
        CScopedHandle in(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!in.IsValid()) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) readError = error;
        } else {
            char buf[65536];
            for (;;) {
                DWORD got = 0;
                if (!ReadFile(in.Get(), buf, sizeof buf, &got, nullptr)) {
                    readError = GetLastError();
                    break;
                }
                if (got == 0) break;
                bytes.append(buf, got);
            }
        }
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        if (readError != 0 && GetFileAttributesExA(path, GetFileExInfoStandard, &attributes))
            fileBytes = ((LONGLONG)attributes.nFileSizeHigh << 32) | attributes.nFileSizeLow;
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
            // The last line read before a read error is cut by the error, not by a power cut.
            if (whole || readError == 0)
                LOG_ERROR("[%s] Entry [%d] torn or garbled (%d bytes%s), skipped", name, lineNo, length,
                          whole ? "" : ", no line end");
        } else if (length > 0) {
            if (r.id > maxId) maxId = r.id;
            auto found = index.find(r.id);
            if (r.kind == 'T' || r.kind == 'A') {
                if (found == index.end()) {
                    index[r.id] = entries.size();
                    entries.push_back(Entry{r.id, r.values[0], false, CString(), {}, 0});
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
            } else if (r.kind == 'X') {
                // A count holds for the lines before it too (a catch-up writes the owed work again
                // after what the file holds); a line without one is one crash more.
                int& crashes = entries[found->second].crashes;
                crashes = r.values[0] > 0 ? std::max(crashes, r.values[0]) : crashes + 1;
            } else {
                closed[found->second] = true;
            }
        }
        start = stop + 1;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (closed[i]) continue;
        const Entry& e = entries[i];
        owed.push_back(e);
        Owed& o = m_owed[e.id];
        o.eventType = e.eventType;
        o.acknowledged = e.acknowledged;
        o.data = e.data;
        o.printed = e.printed;
        o.crashes = e.crashes;
        o.bytes = (LONGLONG)EntryLines(e.id, o, &o.headBytes).size();
        m_liveBytes += o.bytes;
    }
    m_nextId = maxId + 1;

    if (readError != 0) {
        // What could not be read may still be owed: the file stays as it is, the records of this run
        // go after it, and its next reading may get further. New ids keep clear of the ids it may hold.
        const LONGLONG unread = fileBytes > (LONGLONG)bytes.size() ? fileBytes - (LONGLONG)bytes.size() : 0;
        m_nextId += (int)std::min<LONGLONG>(unread / kShortestRequestLine + 1, 0x10000000);
        m_mayRewrite = false;
        m_needsLineEnd = true;
        LOG_ERROR("[%s] Journal [%s] read error after [%d] of [%lld] bytes [%d] %s: the file is kept as it is and "
                  "only appended to, what could not be read does not print now",
                  name, (LPCSTR)m_path, (int)bytes.size(), (long long)fileBytes, (int)readError,
                  (LPCSTR)GetErrorText(readError));
        DWORD error = 0;
        if (OpenForAppend(&error)) return true;
        ReportUnwritable(name, error);
        return false;
    }
    // The file starts again with only what is owed. When it cannot be put in place, the file as it was
    // read is still whole and takes the records after what it holds.
    if (Rewrite()) return true;
    // A last line torn by a kill or power cut must not swallow the first record that follows it.
    m_needsLineEnd = !bytes.empty() && bytes.back() != '\n';
    DWORD error = 0;
    if (OpenForAppend(&error)) {
        LOG_WARN("[%s] Journal [%s] records go after what it holds", name, (LPCSTR)m_path);
        m_shrinkAt = m_size + SHRINK_BYTES;
        return true;
    }
    ReportUnwritable(name, error);
    return false;
}

void CPrintJournal::ReportUnwritable(const char* name, DWORD error)
{
    m_behind = true;
    m_lastTry = GetTickCountCompat();
    // Until the file is mended, every start prints again what it owes: support must hear of it.
    LOG_ERROR("[%s] Journal [%s] cannot be written [%d] %s: [%d] requests it owes print again at every start "
              "while it lasts, and what this run owes is kept in memory only",
              name, (LPCSTR)m_path, (int)error, (LPCSTR)GetErrorText(error), (int)m_owed.size());
    ToastPush(0, "[%s] 출력 기록 파일 쓰기 실패 (%s) [%d] %s\r\n시작할 때마다 미출력 %d건이 다시 출력됩니다. 파일을 "
                 "점검해주세요.",
              name, (LPCSTR)m_path, (int)error, (LPCSTR)GetErrorText(error), (int)m_owed.size());
}

void CPrintJournal::Close()
{
    CZRTCriticalAutoRelease hold(&m_lock);
    if (m_closed) return;
    m_closed = true;
    if (m_behind) CatchUp();
    if (m_behind)
        LOG_ERROR("[%s] Journal [%s] closed without [%d] requests owed as they stand", "CPrintJournal::Close",
                  (LPCSTR)m_path, (int)m_owed.size());
    if (m_file.IsValid()) FlushFileBuffers(m_file.Get());
    m_file.Reset();
}

bool CPrintJournal::IsBehind() const
{
    CZRTCriticalAutoRelease hold(&m_lock);
    return m_behind;
}

LONGLONG CPrintJournal::GetFileBytes() const
{
    CZRTCriticalAutoRelease hold(&m_lock);
    return m_size;
}

bool CPrintJournal::OpenForAppend(DWORD* error)
{
    const char* const name = "CPrintJournal::OpenForAppend";
    m_file.Reset();
    m_file.Reset(CreateFileA(m_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file.IsValid()) {
        const DWORD code = GetLastError();
        LOG_ERROR("[%s] Journal [%s] cannot be opened [%d] %s", name, (LPCSTR)m_path, (int)code,
                  (LPCSTR)GetErrorText(code));
        if (error) *error = code;
        return false;
    }
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(m_file.Get(), &size)) m_size = size.QuadPart;
    return true;
}

bool CPrintJournal::Append(const std::string& bytes, char kind, int id)
{
    const char* const name = "CPrintJournal::Append";
    if (!m_file.IsValid()) return false;
    std::string line;
    if (m_needsLineEnd) line += '\n';
    line += bytes;
    // The record counts once it is on disk: a power cut after this returns keeps it.
    LARGE_INTEGER zero = {};
    const ULONGLONG started = GetTickCountCompat();
    bool ok = SetFilePointerEx(m_file.Get(), zero, nullptr, FILE_END) && WriteAll(m_file.Get(), line) &&
              FlushFileBuffers(m_file.Get());
    const DWORD error = ok ? 0 : GetLastError();
    const ULONGLONG took = GetTickCountCompat() - started;
    if (took > kSlowWriteMs)
        LOG_WARN("[%s] Record [%c %d] took [%d] ms to reach the disk", name, kind, id, (int)took);
    if (!ok) {
        LOG_ERROR("[%s] Write Fail [%c %d] [%d] %s", name, kind, id, (int)error, (LPCSTR)GetErrorText(error));
        m_needsLineEnd = true;
        return false;
    }
    m_needsLineEnd = false;
    m_size += (LONGLONG)line.size();
    return true;
}

bool CPrintJournal::Write(const Record& record, LONGLONG* lineBytes, int closedId)
{
    const std::string line = LineOf(record);
    if (lineBytes) *lineBytes = (LONGLONG)line.size();
    if (m_closed) return false;
    const ULONGLONG now = GetTickCountCompat();
    if (!m_behind) {
        if (Append(line, record.kind, record.id)) return true;
        m_behind = true;
        m_lastTry = now;
    }
    if (closedId > 0) m_closedUnwritten.push_back(closedId);
    if (now - m_lastTry >= RETRY_MS) CatchUp();
    return !m_behind;
}

std::string CPrintJournal::EntryLines(int id, const Owed& entry, LONGLONG* headBytes) const
{
    std::string lines = LineOf(MakeRecord(entry.acknowledged ? 'A' : 'T', id, entry.eventType, 0, 0, entry.data));
    if (headBytes) *headBytes = (LONGLONG)lines.size();
    for (const Printed& p : entry.printed) lines += LineOf(MakeRecord('P', id, p.printer, p.order, p.sheets));
    // The crash marks outlive every rewrite: they are what tells the next start a crash from a kill.
    const int crashes = entry.crashes + (id == m_crashUnrecorded ? 1 : 0);
    if (crashes > 0) lines += LineOf(MakeRecord('X', id, crashes));
    return lines;
}

std::string CPrintJournal::Snapshot() const
{
    std::string out;
    for (const auto& item : m_owed) out += EntryLines(item.first, item.second, nullptr);
    return out;
}

// The only code that takes bytes out of the file. The new file is whole on disk before it replaces
// the old one, so a power cut at any moment leaves one or the other.
bool CPrintJournal::Rewrite()
{
    const char* const name = "CPrintJournal::Rewrite";
    const std::string out = Snapshot();
    const CString fresh = m_path + ".new";
    bool ok = false;
    {
        CScopedHandle file(CreateFileA(fresh, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ok = file.IsValid() && WriteAll(file.Get(), out) && FlushFileBuffers(file.Get());
    }
    // The file is replaced, so it must not be open.
    if (ok) {
        m_file.Reset();
        ok = MoveFileExA(fresh, m_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }
    if (!ok) {
        const DWORD error = GetLastError();
        LOG_ERROR("[%s] Journal [%s] not written again [%d] %s", name, (LPCSTR)m_path, (int)error,
                  (LPCSTR)GetErrorText(error));
        DeleteFileA(fresh);
        return false;
    }
    if (!OpenForAppend(nullptr)) return false;
    m_shrinkAt = 0;
    m_needsLineEnd = false;
    m_closedUnwritten.clear();
    return true;
}

bool CPrintJournal::AppendSnapshot()
{
    if (!m_file.IsValid() && !OpenForAppend(nullptr)) return false;
    std::string out = Snapshot();
    for (int id : m_closedUnwritten) out += LineOf(MakeRecord('C', id));
    if (!Append(out, 'S', (int)m_owed.size())) return false;
    m_closedUnwritten.clear();
    return true;
}

void CPrintJournal::CatchUp()
{
    m_lastTry = GetTickCountCompat();
    if (!(m_mayRewrite && Rewrite()) && !AppendSnapshot()) return;
    m_behind = false;
    LOG_INFO("[%s] Journal [%s] written again, [%d] requests owed", "CPrintJournal::CatchUp", (LPCSTR)m_path,
             (int)m_owed.size());
}

void CPrintJournal::ShrinkWhenGrown()
{
    if (!m_mayRewrite || m_behind || m_closed || m_size < SHRINK_BYTES || m_size < 2 * m_liveBytes ||
        m_size < m_shrinkAt)
        return;
    if (Rewrite()) return;
    // The file as it was is still whole: records go on after it, and the shrink waits for more growth.
    if (m_file.IsValid() || OpenForAppend(nullptr)) {
        m_shrinkAt = m_size + SHRINK_BYTES;
        return;
    }
    m_behind = true;
    m_lastTry = GetTickCountCompat();
}

int CPrintJournal::Taken(int eventType, const CString& data)
{
    CZRTCriticalAutoRelease hold(&m_lock);
    if (m_path.IsEmpty() || m_closed) return 0;
    const Record r = MakeRecord('T', m_nextId++, eventType, 0, 0, data);
    Owed& e = m_owed[r.id];
    e.eventType = eventType;
    e.acknowledged = false;
    e.data = data;
    e.crashes = 0;
    LONGLONG bytes = 0;
    Write(r, &bytes, 0);
    e.headBytes = e.bytes = bytes;
    m_liveBytes += bytes;
    return r.id;
}

bool CPrintJournal::Acknowledged(int id, int eventType, const CString& data)
{
    CZRTCriticalAutoRelease hold(&m_lock);
    auto found = m_owed.find(id);
    if (found == m_owed.end()) return false;
    Owed& e = found->second;
    e.eventType = eventType;
    e.acknowledged = true;
    e.data = data;
    LONGLONG bytes = 0;
    const bool ok = Write(MakeRecord('A', id, eventType, 0, 0, data), &bytes, 0);
    m_liveBytes += bytes - e.headBytes;
    e.bytes += bytes - e.headBytes;
    e.headBytes = bytes;
    return ok;
}

bool CPrintJournal::PrintedSheets(int id, int printer, int order, int sheets)
{
    CZRTCriticalAutoRelease hold(&m_lock);
    auto found = m_owed.find(id);
    if (found == m_owed.end()) return false;
    Owed& e = found->second;
    e.printed.push_back(Printed{printer, order, sheets});
    LONGLONG bytes = 0;
    const bool ok = Write(MakeRecord('P', id, printer, order, sheets), &bytes, 0);
    e.bytes += bytes;
    m_liveBytes += bytes;
    return ok;
}

bool CPrintJournal::Closed(int id)
{
    CZRTCriticalAutoRelease hold(&m_lock);
    auto found = m_owed.find(id);
    if (found == m_owed.end()) return false;
    m_liveBytes -= found->second.bytes;
    m_owed.erase(found);
    const bool ok = Write(MakeRecord('C', id), nullptr, id);
    ShrinkWhenGrown();
    return ok;
}

void CPrintJournal::MarkCrashed(int id)
{
    // A crash inside the journal's own work leaves its memory half changed: only the file is written then.
    bool locked = false;
    const bool mine = m_lock.IsHeldByCaller();
    for (DWORD waited = 0; !mine && !(locked = m_lock.TryLock()) && waited < CRASH_LOCK_WAIT_MS;
         waited += kCrashLockPollMs)
        Sleep(kCrashLockPollMs);
    // Memory is read and changed only under the lock: the mark then also survives a rewrite by the
    // threads that go on while the crash is handled, and a failed write is caught up as any other.
    auto found = locked ? m_owed.find(id) : m_owed.end();
    if (locked && found == m_owed.end()) {
        m_lock.Unlock();
        return;
    }
    // Without the lock (or with memory half changed) the count cannot be read: the line counts one
    // more, and a rewrite meanwhile by the threads that go on keeps it.
    if (!locked) InterlockedExchange(&m_crashUnrecorded, id);
    // Whatever the crashed thread left of a line stays on a line of its own, and so does the mark.
    char line[80];
    line[0] = '\n';
    const int n = 1 + CrashLine(id, locked ? found->second.crashes + 1 : 0, line + 1, sizeof line - 1);
    const HANDLE file = m_file.Get();
    bool written = false;
    if (!m_closed && file != INVALID_HANDLE_VALUE && file != nullptr) {
        // To the file's end, not at the handle's position: without the lock, another thread's append
        // may be under way.
        OVERLAPPED end = {};
        end.Offset = end.OffsetHigh = 0xFFFFFFFF;
        DWORD done = 0;
        written = WriteFile(file, line, (DWORD)n, &done, &end) && done == (DWORD)n && FlushFileBuffers(file);
    }
    if (!locked) return;
    if (written) m_size += n;
    ++found->second.crashes;
    found->second.bytes += n - 1;
    m_liveBytes += n - 1;
    if (!written && !m_behind && !m_closed) {
        m_behind = true;
        m_lastTry = GetTickCountCompat();
    }
    m_lock.Unlock();
}
