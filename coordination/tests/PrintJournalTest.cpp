// The print journal: its lines, its replay at start, its shrink, and what it does when the file cannot
// be written or read.
#include "CPrintJournal.h"
#include "CScopedHandle.h"
#include "TestSupport.h"
#include "ToastPush.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {
std::string TempJournal(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + name + std::to_string(GetCurrentProcessId()) + ".dat";
    DeleteFileA(path.c_str());
    return path;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string Line(char kind, int id, int a, int b, int c, const char* data)
{
    CPrintJournal::Record r = {};
    r.kind = kind;
    r.id = id;
    r.values[0] = a;
    r.values[1] = b;
    r.values[2] = c;
    r.data = data;
    return std::string((LPCSTR)CPrintJournal::FormatLine(r));
}
}

TEST(CPrintJournal, LinesRoundTripAndDamagedLinesFailTheirCheck)
{
    const std::string data = "[{\"no\":\"A\\\\1\",\r\n\"menu\":\"김밥\"}]";
    const std::string good = Line('A', 7, 36001, 0, 0, data.c_str());
    EXPECT_EQ(good.find('\n'), std::string::npos);
    CPrintJournal::Record r;
    ASSERT_TRUE(CPrintJournal::ParseLine(good.data(), (int)good.size(), r));
    EXPECT_EQ(r.kind, 'A');
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(r.values[0], 36001);
    EXPECT_EQ(std::string((LPCSTR)r.data), data);

    std::string flipped = good;
    flipped[20] ^= 1;
    // (name, line)
    const std::pair<const char*, std::string> damaged[] = {
        {"torn in the data", good.substr(0, good.size() / 2)},
        {"torn in the check", good.substr(0, good.size() - 3)},
        {"one bit flipped", flipped},
        {"empty", ""},
        {"other text", "hello world 12345678"},
        {"unknown kind", Line('Q', 1, 0, 0, 0, "")},
        {"id zero", Line('C', 0, 0, 0, 0, "")},
        {"two lines run together", good.substr(0, 30) + Line('C', 2, 0, 0, 0, "")},
    };
    for (const auto& d : damaged) {
        CPrintJournal::Record out;
        EXPECT_FALSE(CPrintJournal::ParseLine(d.second.data(), (int)d.second.size(), out)) << d.first;
    }
    const std::string printed = Line('P', 3, 1, 2, 6, "");
    ASSERT_TRUE(CPrintJournal::ParseLine(printed.data(), (int)printed.size(), r));
    EXPECT_EQ(r.values[0] * 100 + r.values[1] * 10 + r.values[2], 126);
}

TEST(CPrintJournal, ReplayKeepsWhatIsOwedSkipsDamageAndStartsTheFileAgain)
{
    StartTestLog();
    const std::string path = TempJournal("kesto-journal-");
    std::string bytes;
    bytes += Line('T', 1, 36102, 0, 0, "[1]") + "\n";     // taken, not handled
    bytes += Line('A', 2, 36001, 0, 0, "[2]") + "\n";     // acknowledged, kitchen printed
    bytes += Line('P', 2, 0, 0, 1, "") + "\n";
    bytes += Line('A', 3, 36001, 0, 0, "[3]") + "\n";     // done
    bytes += Line('C', 3, 0, 0, 0, "") + "\n";
    bytes += "garbage\n";
    bytes += Line('P', 9, 0, 0, 1, "") + "\n";            // for no request
    bytes += Line('T', 4, 36001, 0, 0, "[4]") + "\n";     // taken, then acknowledged
    bytes += Line('A', 4, 36001, 0, 0, "[4b]") + "\n";
    bytes += Line('A', 5, 36001, 0, 0, "[5]").substr(0, 12);  // torn
    WriteBytes(path, bytes);

    std::vector<CPrintJournal::Entry> owed;
    {
        CPrintJournal journal;
        ASSERT_TRUE(journal.Open(path.c_str(), owed));
        ASSERT_EQ(owed.size(), 3u);
        EXPECT_EQ(owed[0].id, 1);
        EXPECT_FALSE(owed[0].acknowledged);
        EXPECT_EQ(owed[1].id, 2);
        ASSERT_EQ(owed[1].printed.size(), 1u);
        EXPECT_EQ(owed[1].printed[0].sheets, 1);
        EXPECT_EQ(owed[2].id, 4);
        EXPECT_TRUE(owed[2].acknowledged);
        EXPECT_EQ(std::string((LPCSTR)owed[2].data), "[4b]");
        // New ids go on after the largest seen on a whole line, a stray one's too.
        EXPECT_EQ(journal.Taken(36001, "[6]"), 10);
        EXPECT_TRUE(journal.Closed(1));
    }
    EXPECT_NE(TestLogText().find("[CPrintJournal::Open] Entry [6] torn or garbled"), std::string::npos);
    EXPECT_NE(TestLogText().find("[CPrintJournal::Open] Entry [10] torn or garbled (12 bytes, no line end)"),
              std::string::npos);
    // The rewritten file holds only what was owed, plus what this run wrote.
    CPrintJournal again;
    ASSERT_TRUE(again.Open(path.c_str(), owed));
    ASSERT_EQ(owed.size(), 3u);
    EXPECT_EQ(owed[0].id, 2);
    EXPECT_EQ(owed[1].id, 4);
    EXPECT_EQ(owed[2].id, 10);
    again.Close();
    DeleteFileA(path.c_str());
}

namespace {
const int kAccepted = 36001;

// Reports pushed while it lives.
class CReportCatcher {
public:
    CReportCatcher()
    {
        Texts().clear();
        SetToastPushHandler(&Catch);
    }
    ~CReportCatcher() { SetToastPushHandler(nullptr); }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    static int Catch(int, const char* text)
    {
        Texts().push_back(text);
        return 1;
    }
};

// The test log's text from its making on.
class CLogMark {
public:
    CLogMark()
    {
        StartTestLog();
        m_at = TestLogText().size();
    }
    std::string Text() const { return TestLogText().substr(m_at); }

private:
    size_t m_at;
};

std::string FileBytes(const CString& path)
{
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

// What a later start reads from the file, as (id, acknowledged, data, printed sheets) lines.
std::vector<std::string> Describe(const std::vector<CPrintJournal::Entry>& owed)
{
    std::vector<std::string> out;
    for (const CPrintJournal::Entry& e : owed) {
        std::string line = std::to_string(e.id) + (e.acknowledged ? " A " : " T ") + (LPCSTR)e.data;
        for (const CPrintJournal::Printed& p : e.printed)
            line += " " + std::to_string(p.printer) + ":" + std::to_string(p.order) + ":" + std::to_string(p.sheets);
        if (e.crashes > 0) line += " crashed " + std::to_string(e.crashes);
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> NextStart(const CString& path)
{
    CPrintJournal journal;
    std::vector<CPrintJournal::Entry> owed;
    journal.Open(path, owed);
    return Describe(owed);
}

// One request through the journal as the program makes it: taken, acknowledged, printed on both
// printers, closed.
void OneRequest(CPrintJournal& journal, const std::string& data)
{
    const int id = journal.Taken(kAccepted, data.c_str());
    journal.Acknowledged(id, kAccepted, data.c_str());
    journal.PrintedSheets(id, 0, 0, 1);
    journal.PrintedSheets(id, 1, 0, 6);
    journal.Closed(id);
}

// Requests left owed, in three states: taken only, acknowledged, acknowledged with a sheet printed.
// Returns what a later start must read; *lines: the bytes of their lines in a file that holds only them.
std::vector<std::string> LeaveOwed(CPrintJournal& journal, int count, size_t dataBytes, LONGLONG* lines)
{
    std::vector<std::string> expected;
    *lines = 0;
    for (int k = 0; k < count; ++k) {
        const std::string data = "[" + std::to_string(k) + std::string(dataBytes, 'o') + "]";
        const int id = journal.Taken(kAccepted, data.c_str());
        std::string line = std::to_string(id) + (k % 3 ? " A " : " T ") + data;
        *lines += (LONGLONG)Line(k % 3 ? 'A' : 'T', id, kAccepted, 0, 0, data.c_str()).size() + 1;
        if (k % 3) journal.Acknowledged(id, kAccepted, data.c_str());
        if (k % 3 == 2) {
            journal.PrintedSheets(id, 1, 0, 6);
            line += " 1:0:6";
            *lines += (LONGLONG)Line('P', id, 1, 0, 6, "").size() + 1;
        }
        expected.push_back(line);
    }
    return expected;
}
}

// The shrink is the only code that takes bytes out of the file: it comes as soon as the file has grown
// past 1 MiB and past twice what is owed, never before, and a later start reads exactly what was owed.
TEST(CPrintJournal, ShrinkWritesOnlyWhatIsOwedOnceTheFileHasGrownPastTwiceThat)
{
    CLogMark log;
    const std::string churn(4000, 'x');
    // (name, requests left owed, data bytes of each)
    const struct {
        const char* name;
        int owed;
        size_t bytes;
    } cases[] = {
        {"nothing owed", 0, 0},
        {"a few owed", 3, 100},
        {"owed past half of the first mark", 160, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        const CString path = folder.File("PrintJournal.dat");
        CPrintJournal journal;
        std::vector<CPrintJournal::Entry> none;
        ASSERT_TRUE(journal.Open(path, none));
        LONGLONG live = 0;
        const std::vector<std::string> expected = LeaveOwed(journal, c.owed, c.bytes, &live);
        LONGLONG before = 0, after = 0;
        for (int i = 0; i < 1000 && after == 0; ++i) {
            const LONGLONG size = journal.GetFileBytes();
            OneRequest(journal, churn);
            if (journal.GetFileBytes() < size) {
                before = size;
                after = journal.GetFileBytes();
            }
        }
        ASSERT_GT(before, 0) << "no shrink";
        const LONGLONG mark = std::max<LONGLONG>(CPrintJournal::SHRINK_BYTES, 2 * live);
        EXPECT_GE(before + 4 * (LONGLONG)churn.size(), mark);
        EXPECT_LT(before, mark + 4 * (LONGLONG)churn.size());
        EXPECT_EQ(after, live);
        // Records after the shrink still count.
        OneRequest(journal, churn);
        journal.Close();
        EXPECT_FALSE(journal.IsBehind());
        EXPECT_EQ(NextStart(path), expected);
    }
    EXPECT_EQ(log.Text().find("[CPrintJournal::Rewrite]"), std::string::npos);
}

// A shrink that cannot put the new file in place leaves the old one whole: records go on after it, the
// shrink is tried again after more growth, and nothing is lost either way.
TEST(CPrintJournal, AShrinkThatCannotReplaceTheFileKeepsItWhole)
{
    CLogMark log;
    CScratchFolder folder;
    const CString path = folder.File("PrintJournal.dat");
    const CString fresh = path + ".new";
    ASSERT_TRUE(CreateDirectoryA(fresh, nullptr));  // the new file cannot be made
    const std::string churn(4000, 'x');
    CPrintJournal journal;
    std::vector<CPrintJournal::Entry> none;
    EXPECT_TRUE(journal.Open(path, none));
    LONGLONG live = 0;
    const std::vector<std::string> expected = LeaveOwed(journal, 3, 50, &live);
    LONGLONG last = journal.GetFileBytes();
    bool shrunk = false;
    for (int i = 0; i < 400 && !shrunk; ++i) {
        if (i == 200) {
            ASSERT_GT(last, 3 * (LONGLONG)CPrintJournal::SHRINK_BYTES / 2);
            ASSERT_TRUE(RemoveDirectoryA(fresh));
        }
        OneRequest(journal, churn);
        shrunk = journal.GetFileBytes() < last;
        ASSERT_TRUE(i >= 200 || !shrunk) << i;
        last = journal.GetFileBytes();
        ASSERT_FALSE(journal.IsBehind());
    }
    EXPECT_TRUE(shrunk);
    journal.Close();
    EXPECT_EQ(NextStart(path), expected);
    EXPECT_EQ(journal.GetFileBytes(), live);
    EXPECT_NE(log.Text().find("[CPrintJournal::Rewrite] Journal [" + std::string((LPCSTR)path) + "] not written again"),
              std::string::npos);
}

// At start the file can be read but neither written again nor appended to: the owed work still comes
// out, support hears of it at ERROR and in a report, and what the run records waits in memory until the
// file takes it again, so nothing of it is lost and nothing done prints again.
TEST(CPrintJournal, AnOpenThatCannotWriteKeepsTheRecordsInMemoryUntilTheFileTakesThem)
{
    CLogMark log;
    CReportCatcher reports;
    CScratchFolder folder;
    const CString path = folder.File("PrintJournal.dat");
    const std::string bytes = Line('A', 1, kAccepted, 0, 0, "[1]") + "\n" + Line('P', 1, 0, 0, 1, "") + "\n" +
                              Line('A', 2, kAccepted, 0, 0, "[2]") + "\n" + Line('T', 3, kAccepted, 0, 0, "[3]") + "\n";
    WriteBytes((LPCSTR)path, bytes);
    ASSERT_TRUE(CreateDirectoryA(path + ".new", nullptr));
    CScopedHandle hold(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hold.IsValid());

    CPrintJournal journal;
    std::vector<CPrintJournal::Entry> owed;
    EXPECT_FALSE(journal.Open(path, owed));
    EXPECT_EQ(Describe(owed), (std::vector<std::string>{"1 A [1] 0:0:1", "2 A [2]", "3 T [3]"}));
    EXPECT_TRUE(journal.IsBehind());
    EXPECT_NE(log.Text().find("[ERROR] [CPrintJournal::Open] Journal [" + std::string((LPCSTR)path) +
                       "] cannot be written [32] "),
              std::string::npos);
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_NE(reports.Texts()[0].find("[CPrintJournal::Open] 출력 기록 파일 쓰기 실패 ("), std::string::npos);
    EXPECT_NE(reports.Texts()[0].find("[32]"), std::string::npos);

    // The run goes on: request 1 prints its receipt, 2 is done, a new one is acknowledged.
    EXPECT_FALSE(journal.PrintedSheets(1, 1, 0, 6));
    EXPECT_FALSE(journal.Closed(2));
    const int id = journal.Taken(kAccepted, "[4]");
    EXPECT_GT(id, 3);
    EXPECT_FALSE(journal.Acknowledged(id, kAccepted, "[4w]"));
    EXPECT_EQ(FileBytes(path), bytes);

    // Mended: the close writes what the run kept.
    hold.Reset();
    ASSERT_TRUE(RemoveDirectoryA(path + ".new"));
    journal.Close();
    EXPECT_FALSE(journal.IsBehind());
    EXPECT_EQ(NextStart(path),
              (std::vector<std::string>{"1 A [1] 0:0:1 1:0:6", "3 T [3]", std::to_string(id) + " A [4w]"}));
}

// The file ends in a line torn by a power cut and cannot be written again at start: the run's records go
// after it on a line of their own, so the first of them is not lost with the torn one.
TEST(CPrintJournal, RecordsAfterATornLastLineStartALineOfTheirOwn)
{
    CScratchFolder folder;
    const CString path = folder.File("PrintJournal.dat");
    WriteBytes((LPCSTR)path, Line('A', 1, kAccepted, 0, 0, "[1]") + "\n" + Line('A', 2, kAccepted, 0, 0, "[2]").substr(0, 12));
    ASSERT_TRUE(CreateDirectoryA(path + ".new", nullptr));
    CPrintJournal journal;
    std::vector<CPrintJournal::Entry> owed;
    EXPECT_TRUE(journal.Open(path, owed));
    EXPECT_EQ(Describe(owed), (std::vector<std::string>{"1 A [1]"}));
    const int id = journal.Taken(kAccepted, "[3]");
    EXPECT_FALSE(journal.IsBehind());
    journal.Close();
    ASSERT_TRUE(RemoveDirectoryA(path + ".new"));
    EXPECT_EQ(NextStart(path), (std::vector<std::string>{"1 A [1]", std::to_string(id) + " T [3]"}));
}

namespace {
// A named pipe that hands its reader the bytes and then breaks: a read error after them.
class CBreakingPipe {
public:
    CBreakingPipe(const std::string& name, const std::string& bytes) : m_bytes(bytes)
    {
        m_pipe.Reset(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 20, 0,
                                      0, nullptr));
        m_thread.Reset(CreateThread(nullptr, 0, &Serve, this, 0, nullptr));
    }
    ~CBreakingPipe() { WaitForSingleObject(m_thread.Get(), 10000); }
    bool IsValid() const { return m_pipe.IsValid() && m_thread.IsValid(); }

private:
    static DWORD WINAPI Serve(void* p)
    {
        CBreakingPipe* self = static_cast<CBreakingPipe*>(p);
        if (!ConnectNamedPipe(self->m_pipe.Get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 1;
        DWORD written = 0;
        WriteFile(self->m_pipe.Get(), self->m_bytes.data(), (DWORD)self->m_bytes.size(), &written, nullptr);
        FlushFileBuffers(self->m_pipe.Get());
        self->m_pipe.Reset();
        return 0;
    }

    std::string m_bytes;
    CScopedHandle m_pipe;
    CScopedHandle m_thread;
};
}

// A read error partway through is not the file's end: what was read is owed, the error is logged with
// its code, and the file is neither cut to what was read nor replaced.
TEST(CPrintJournal, AReadErrorIsLoggedWithItsCodeAndTheFileIsKept)
{
    CReportCatcher reports;
    // Request 1 done, 2 owed, and the first bytes of 3.
    const std::string bytes = Line('A', 1, kAccepted, 0, 0, "[1]") + "\n" + Line('A', 2, kAccepted, 0, 0, "[2]") +
                              "\n" + Line('C', 1, 0, 0, 0, "") + "\n" + Line('A', 3, kAccepted, 0, 0, "[3]").substr(0, 20);
    {
        SCOPED_TRACE("a pipe that breaks after some lines");
        CLogMark mark;
        const std::string name = "\\\\.\\pipe\\kesto-journal-" + std::to_string(GetCurrentProcessId());
        CBreakingPipe pipe(name, bytes);
        ASSERT_TRUE(pipe.IsValid());
        CPrintJournal journal;
        std::vector<CPrintJournal::Entry> owed;
        journal.Open(name.c_str(), owed);
        EXPECT_EQ(Describe(owed), std::vector<std::string>{"2 A [2]"});
        const std::string log = mark.Text();
        const size_t at = log.find("[ERROR] [CPrintJournal::Open] Journal [" + name + "] read error after [" +
                                   std::to_string(bytes.size()) + "] of [");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(log.find("bytes [109] ", at), std::string::npos);
        // The line the error cut is not taken for one a power cut tore.
        EXPECT_EQ(log.find("torn or garbled"), std::string::npos);
    }
    {
        SCOPED_TRACE("a file another program holds");
        CLogMark mark;
        CScratchFolder folder;
        const CString path = folder.File("PrintJournal.dat");
        WriteBytes((LPCSTR)path, bytes);
        CScopedHandle hold(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold.IsValid());
        CPrintJournal journal;
        std::vector<CPrintJournal::Entry> owed;
        EXPECT_FALSE(journal.Open(path, owed));
        EXPECT_TRUE(owed.empty());
        EXPECT_NE(mark.Text().find("[ERROR] [CPrintJournal::Open] Journal [" + std::string((LPCSTR)path) +
                                   "] read error after [0] of [" + std::to_string(bytes.size()) + "] bytes [32] "),
                  std::string::npos);
        // A new request's id keeps clear of every id the unread bytes may hold.
        const int id = journal.Taken(kAccepted, "[9]");
        EXPECT_GT(id, (int)(bytes.size() / 20));
        hold.Reset();
        journal.Close();
        // What could not be read is still there, as it was; the run's records come after it.
        const std::string kept = FileBytes(path);
        EXPECT_EQ(kept.substr(0, bytes.size()), bytes);
        EXPECT_EQ(NextStart(path), (std::vector<std::string>{"2 A [2]", std::to_string(id) + " T [9]"}));
    }
}

// A crash mark is what tells the next start a crash from a kill: it is read back, kept by the start's
// rewrite and by a shrink, and a second one counts as a second crash.
TEST(CPrintJournal, CrashMarksAreReadBackAndOutliveEveryRewrite)
{
    CLogMark log;
    CScratchFolder folder;
    const CString path = folder.File("PrintJournal.dat");
    std::vector<CPrintJournal::Entry> owed;
    int sales = 0, order = 0;
    {
        CPrintJournal journal;
        ASSERT_TRUE(journal.Open(path, owed));
        sales = journal.Taken(36105, "[s]");
        order = journal.Taken(kAccepted, "[o]");
        journal.Acknowledged(order, kAccepted, "[o]");
        journal.MarkCrashed(sales);
        journal.MarkCrashed(0);  // nothing in hand: nothing to mark
        EXPECT_NE(FileBytes(path).find("\n" + Line('X', sales, 1, 0, 0, "") + "\n"), std::string::npos);
    }
    EXPECT_EQ(NextStart(path), (std::vector<std::string>{std::to_string(sales) + " T [s] crashed 1",
                                                         std::to_string(order) + " A [o]"}));
    {
        // The start's rewrite kept the mark; a second crash adds one, and the shrink keeps both.
        CPrintJournal journal;
        ASSERT_TRUE(journal.Open(path, owed));
        journal.MarkCrashed(sales);
        const std::string churn(4000, 'x');
        LONGLONG size = journal.GetFileBytes();
        for (int i = 0; i < 1000 && journal.GetFileBytes() >= size; ++i) {
            size = journal.GetFileBytes();
            OneRequest(journal, churn);
        }
        ASSERT_LT(journal.GetFileBytes(), size) << "no shrink";
    }
    EXPECT_EQ(NextStart(path), (std::vector<std::string>{std::to_string(sales) + " T [s] crashed 2",
                                                         std::to_string(order) + " A [o]"}));
    // A mark's own line end leaves an empty line, which is no damage.
    EXPECT_EQ(log.Text().find("torn or garbled"), std::string::npos);
}

// A catch-up that can only append writes what is owed again after what the file holds, its crash
// marks too: each mark carries the request's count, so a crash still counts once at the next start
// (and a mark without a count, as a crash path without the lock writes it, one more).
TEST(CPrintJournal, ACrashMarkWrittenAgainByACatchUpCountsOnce)
{
    CScratchFolder folder;
    const CString path = folder.File("PrintJournal.dat");
    int id = 0;
    {
        CPrintJournal journal;
        std::vector<CPrintJournal::Entry> owed;
        ASSERT_TRUE(journal.Open(path, owed));
        id = journal.Taken(kAccepted, "[o]");
        journal.MarkCrashed(id);
    }
    // The next start can neither write the file again nor append to it at first.
    ASSERT_TRUE(CreateDirectoryA(path + ".new", nullptr));
    {
        CScopedHandle hold(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold.IsValid());
        CPrintJournal journal;
        std::vector<CPrintJournal::Entry> owed;
        EXPECT_FALSE(journal.Open(path, owed));
        EXPECT_EQ(Describe(owed), (std::vector<std::string>{std::to_string(id) + " T [o] crashed 1"}));
        hold.Reset();
        journal.Close();
    }
    const std::string bytes = FileBytes(path);
    const std::string mark = Line('X', id, 1, 0, 0, "");
    ASSERT_NE(bytes.find(mark), bytes.rfind(mark)) << "the catch-up did not append the mark again";
    EXPECT_EQ(NextStart(path), (std::vector<std::string>{std::to_string(id) + " T [o] crashed 1"}));
    ASSERT_TRUE(RemoveDirectoryA(path + ".new"));
    // A mark without a count after them is one crash more.
    WriteBytes((LPCSTR)path, FileBytes(path) + Line('X', id, 0, 0, 0, "") + "\n");
    EXPECT_EQ(NextStart(path), (std::vector<std::string>{std::to_string(id) + " T [o] crashed 2"}));
}

namespace {
struct HeldLock {
    CZRTCriticalSection* lock;
    HANDLE taken;
    HANDLE go;
};

// Takes the journal's lock, then, told to go, allocates from the process heap before letting it go.
DWORD WINAPI HoldLockThenAllocate(void* param)
{
    HeldLock* held = static_cast<HeldLock*>(param);
    held->lock->Lock();
    SetEvent(held->taken);
    WaitForSingleObject(held->go, INFINITE);
    HeapFree(GetProcessHeap(), 0, HeapAlloc(GetProcessHeap(), 0, 64));
    held->lock->Unlock();
    return 0;
}
}

// The crash path ends in bounded time whoever holds the journal's lock: the crashed thread itself (the
// lock is re-entrant), or another thread that waits for the heap's lock that the crashed thread holds,
// as a crash inside the heap leaves it. Either way the mark reaches the file.
TEST(CPrintJournal, ACrashMarkIsWrittenInBoundedTimeWhoeverHoldsTheLock)
{
    // (name, the lock held by another thread, the longest the mark may take)
    const struct {
        const char* name;
        bool otherThread;
        ULONGLONG mostMs;
    } cases[] = {
        {"held by the crashed thread", false, 500},
        {"held by a thread that waits for the heap", true, CPrintJournal::CRASH_LOCK_WAIT_MS + 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        const CString path = folder.File("PrintJournal.dat");
        std::vector<CPrintJournal::Entry> owed;
        int id = 0;
        {
            CPrintJournal journal;
            ASSERT_TRUE(journal.Open(path, owed));
            id = journal.Taken(kAccepted, "[o]");
            CScopedHandle taken(CreateEventA(nullptr, TRUE, FALSE, nullptr));
            CScopedHandle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
            HeldLock held = {&journal.LockForTests(), taken.Get(), go.Get()};
            CScopedHandle holder;
            if (c.otherThread) {
                holder.Reset(CreateThread(nullptr, 0, &HoldLockThenAllocate, &held, 0, nullptr));
                ASSERT_EQ(WaitForSingleObject(taken.Get(), 10000), WAIT_OBJECT_0);
            } else {
                held.lock->Lock();
            }
            // The crash, inside the heap.
            HeapLock(GetProcessHeap());
            SetEvent(go.Get());
            const ULONGLONG started = GetTickCount64();
            journal.MarkCrashed(id);
            const ULONGLONG took = GetTickCount64() - started;
            HeapUnlock(GetProcessHeap());
            EXPECT_LT(took, c.mostMs);
            if (c.otherThread) {
                EXPECT_GE(took, (ULONGLONG)CPrintJournal::CRASH_LOCK_WAIT_MS - 50);
                EXPECT_EQ(WaitForSingleObject(holder.Get(), 10000), WAIT_OBJECT_0);
            } else {
                held.lock->Unlock();
            }
        }
        EXPECT_EQ(NextStart(path), (std::vector<std::string>{std::to_string(id) + " T [o] crashed 1"}));
    }
}
