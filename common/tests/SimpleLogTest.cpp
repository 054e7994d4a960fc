// CSimpleLog: the files it writes, the line format, levels, concurrency, the date change, and the
// bounded lock of the crash path.
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <process.h>
#include <atomic>
#include <regex>
#include <string>
#include <vector>

namespace {
// The test clock: a fixed local time the tests move on by hand.
SYSTEMTIME g_now;

// Handed to CSimpleLog::SetClock, so every time the log reads from its clock is exactly g_now.
// Time stands still until a test calls SetNow again, which is what lets the tests compare whole
// lines, milliseconds included.
void TestClock(SYSTEMTIME* now) { *now = g_now; }

// Clears the whole structure first, so the one field not set here, wDayOfWeek, stays 0 whatever
// the date.
void SetNow(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms)
{
    g_now = SYSTEMTIME{};
    g_now.wYear = year;
    g_now.wMonth = month;
    g_now.wDay = day;
    g_now.wHour = hour;
    g_now.wMinute = minute;
    g_now.wSecond = second;
    g_now.wMilliseconds = ms;
}

class SimpleLogTest : public ::testing::Test {
protected:
    // The clock is replaced before a test body creates its log, so even the Start line written by
    // Init carries 09:05:03.042.
    void SetUp() override
    {
        SetNow(2026, 12, 14, 9, 5, 3, 42);
        CSimpleLog::SetClock(&TestClock);
    }
    // Logs are locals of the test bodies, so they have written their STOP line by the time the
    // clock is put back. m_dir is a fixture member and is removed later still, once those files
    // are closed.
    void TearDown() override { CSimpleLog::SetClock(nullptr); }

    // The date comes as six digits because the prefix the tests pass to Init already ends in the
    // century: "261214" gives the folder 20261214 and the file KESTOORDER_EXE_20261214.log inside
    // it.
    CString DayFile(const char* date) const
    {
        return m_dir.Path() + "\\20" + date + "\\KESTOORDER_EXE_20" + date + ".log";
    }
    // A day file that cannot be opened reads as "", because the result of ReadWholeFile is ignored
    // and the text starts out empty.
    std::string Read(const char* date) const
    {
        std::string text;
        ReadWholeFile(DayFile(date), text);
        return text;
    }

    CScratchFolder m_dir;
};

TEST_F(SimpleLogTest, WritesTheDayFileInTheDayFolder)
{
    {
        // The inner scope matters: the STOP line is written when the log is destroyed, so the file
        // is read only after the closing brace. The line printed before Init appears nowhere in
        // the expected text, which shows it is dropped and not kept for later.
        CSimpleLog log;
        log.Print(LOG_LEVEL_INFO, "[%s] before Init", "Test");
        ASSERT_TRUE(log.Init("KESTOORDER_EXE_20", m_dir.Path()));
        log.Print(LOG_LEVEL_INFO, "[%s] after Init %d", "Test::Method", 5);
    }
    EXPECT_EQ("[09:05:03.042][TRACE] ========== CSimpleLog Start ===========\r\n"
              "[09:05:03.042][INFO ] [Test::Method] after Init 5\r\n"
              "[09:05:03.042][TRACE] ========== CSimpleLog STOP ===========\r\n",
              Read("261214"));
    EXPECT_EQ(1u, ListFiles(m_dir.Path()).size());
}

TEST_F(SimpleLogTest, LevelsAndTheirTags)
{
    CSimpleLog log;
    ASSERT_TRUE(log.Init("KESTOORDER_EXE_20", m_dir.Path()));
    // LOG_LEVEL_DEVEL is filtered out altogether, while numbers outside the known levels, 7 and
    // -1, are still written but without a tag.
    const struct {
        int level;
        const char* line; // empty: nothing written
    } cases[] = {
        {LOG_LEVEL_ERROR, "[09:05:03.042][ERROR] m\r\n"}, {LOG_LEVEL_WARN, "[09:05:03.042][WARN ] m\r\n"},
        {LOG_LEVEL_INFO, "[09:05:03.042][INFO ] m\r\n"},  {LOG_LEVEL_DEBUG, "[09:05:03.042][DEBUG] m\r\n"},
        {LOG_LEVEL_TRACE, "[09:05:03.042][TRACE] m\r\n"}, {LOG_LEVEL_DEVEL, ""},
        {7, "[09:05:03.042]m\r\n"},                       {-1, "[09:05:03.042]m\r\n"},
    };
    for (const auto& c : cases) {
        // Remembers where the file ended, so the comparison sees only what this one Print added.
        // When nothing is written, substr at the end of the text gives "", which matches the empty
        // expected line.
        const size_t before = Read("261214").size();
        log.Print(c.level, "m");
        EXPECT_EQ(c.line, Read("261214").substr(before)) << c.level;
    }
}

TEST_F(SimpleLogTest, ArgumentsAreNotFormatText)
{
    CSimpleLog log;
    ASSERT_TRUE(log.Init("KESTOORDER_EXE_20", m_dir.Path()));
    const size_t before = Read("261214").size();
    // The percent signs in the argument must come out literally. If the finished message went
    // through formatting a second time, its %d, %s and %n would reach for arguments that do not
    // exist.
    log.Print(LOG_LEVEL_INFO, "[%s] %s", "T", "100% done %d %s %n");
    log.Print(LOG_LEVEL_INFO, "%s", "여러 줄\r\n{\"a\": 1}");
    EXPECT_EQ("[09:05:03.042][INFO ] [T] 100% done %d %s %n\r\n"
              "[09:05:03.042][INFO ] 여러 줄\r\n{\"a\": 1}\r\n",
              Read("261214").substr(before));
}

TEST_F(SimpleLogTest, LongMessagesAreCutWithTheirSize)
{
    CSimpleLog log;
    ASSERT_TRUE(log.Init("KESTOORDER_EXE_20", m_dir.Path()));
    // The longest message that is written whole: the first case below has exactly this length and
    // gets no cut marker, and the second, one byte longer, gets one.
    const std::string cap(LOG_MESSAGE_MAX_BYTES, 'x');
    // One byte, then two-byte characters: the cap falls inside one, which is left out whole.
    std::string korean("a");
    while (korean.size() < 3 * LOG_MESSAGE_MAX_BYTES) korean += "\xb0\xa1";
    // The size in the marker is that of the whole message, not of the part kept. In the korean
    // case the characters start at odd offsets (1, 3, 5...), so the one starting at
    // LOG_MESSAGE_MAX_BYTES - 1 would be split by the cap, and the text kept is one byte shorter
    // than the cap.
    const struct {
        std::string message;
        std::string written;
    } cases[] = {
        { cap, cap },
        { cap + "y", cap + "... [cut: " + std::to_string(cap.size() + 1) + " bytes in all]" },
        { std::string(100000000, 'z'), std::string(LOG_MESSAGE_MAX_BYTES, 'z') + "... [cut: 100000000 bytes in all]" },
        { korean, korean.substr(0, LOG_MESSAGE_MAX_BYTES - 1) + "... [cut: " + std::to_string(korean.size()) + " bytes in all]" },
    };
    for (const auto& c : cases) {
        const size_t before = Read("261214").size();
        log.Print(LOG_LEVEL_DEBUG, "%s", c.message.c_str());
        EXPECT_EQ("[09:05:03.042][DEBUG] " + c.written + "\r\n", Read("261214").substr(before)) << c.message.size();
    }
}

TEST(LogExcerpt, LongTextsAreCutAtACharacterWithTheirSize)
{
    // The expected "4097 bytes in all" for limit + "y" fixes LOG_EXCERPT_BYTES at 4096.
    const std::string limit(LOG_EXCERPT_BYTES, 'x');
    // 4097 bytes: the 'a' at offset 0, then pairs at 1-2, 3-4 and so on up to 4095-4096. Keeping
    // 4096 bytes would take only the first half of the last pair, so 4095 are kept.
    const std::string korean = "a" + std::string(LOG_EXCERPT_BYTES, '\xb0');  // lead bytes: 0xB0 0xB0 is one character
    // A whole of -1 makes the excerpt report the length of the text itself; any other value here
    // is reported as given, even beyond 32 bits. With cut set, the marker is added although the
    // text is far below the limit.
    const struct {
        std::string text;
        long long whole;
        bool cut;
        std::string expected;
    } cases[] = {
        { "", -1, false, "" },
        { "short", -1, false, "short" },
        { limit, -1, false, limit },
        { limit + "y", -1, false, limit + "... [cut: 4097 bytes in all]" },
        { limit + "y", 123456789012LL, false, limit + "... [cut: 123456789012 bytes in all]" },
        // Cut before it came here: said so, with the size of what it was cut from.
        { "styled part", 70000, true, "styled part... [cut: 70000 bytes in all]" },
        { korean, -1, false, korean.substr(0, LOG_EXCERPT_BYTES - 1) + "... [cut: 4097 bytes in all]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, LogExcerpt(c.text.c_str(), c.whole, c.cut).str()) << c.text.substr(0, 20);
    EXPECT_EQ("", LogExcerpt(nullptr).str());
}

// An existing folder in which not even root may create anything (sysfs, seen through Wine's Z:).
const char* const kReadOnlyFolder = "Z:\\sys\\kernel";

TEST_F(SimpleLogTest, InitFailsWithoutAUsableFolder)
{
    // Checks the test's own precondition first: the folder must exist and refuse new entries.
    // Otherwise the kReadOnlyFolder case below could fail for another reason, such as a missing
    // path.
    const DWORD attributes = GetFileAttributesA(kReadOnlyFolder);
    ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_FALSE(CreateDirectoryA(CString(kReadOnlyFolder) + "\\probe", nullptr));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());

    CString notAFolder = m_dir.File("plain.txt");
    ASSERT_TRUE(WriteWholeFile(notAFolder, "x"));
    // The 250 letters, the separator before them and the day folder's nine characters
    // ("\\20261214") already make 260, which is MAX_PATH, before the scratch path and the file
    // name are counted.
    const CString longFolder = m_dir.Path() + "\\" + CString('d', 250);
    const struct {
        const char* prefix;
        CString folder;
    } cases[] = {
        {"KESTOORDER_EXE_20", m_dir.File("missing")},
        {"KESTOORDER_EXE_20", notAFolder},
        {"KESTOORDER_EXE_20", kReadOnlyFolder},
        {"KESTOORDER_EXE_20", longFolder},  // the path would not fit MAX_PATH
        {"KESTOORDER_EXE_20", ""},
        {"", m_dir.Path()},
    };
    for (const auto& c : cases) {
        CSimpleLog log;
        EXPECT_FALSE(log.Init(c.prefix, c.folder)) << (LPCSTR)c.folder;
        log.Print(LOG_LEVEL_ERROR, "dropped"); // a closed log drops the line quietly
    }
    EXPECT_EQ(1u, ListFiles(m_dir.Path()).size()); // only plain.txt
    // Null for both prefix and folder must end in a plain false as well, not in a crash.
    CSimpleLog none;
    EXPECT_FALSE(none.Init(nullptr, nullptr));
}

TEST_F(SimpleLogTest, SecondStartTheSameDayAppends)
{
    {
        CSimpleLog first;
        ASSERT_TRUE(first.Init("KESTOORDER_EXE_20", m_dir.Path()));
        first.Print(LOG_LEVEL_INFO, "one");
    }
    // Same date, later hour: the day file stays the same, and the new time tells the second run's
    // line from the first's.
    SetNow(2026, 12, 14, 18, 0, 0, 0);
    {
        CSimpleLog second;
        ASSERT_TRUE(second.Init("KESTOORDER_EXE_20", m_dir.Path()));
        second.Print(LOG_LEVEL_INFO, "two");
    }
    const std::string text = Read("261214");
    EXPECT_NE(std::string::npos, text.find("[09:05:03.042][INFO ] one\r\n"));
    EXPECT_NE(std::string::npos, text.find("[18:00:00.000][INFO ] two\r\n"));
    EXPECT_LT(text.find("one"), text.find("two"));
    EXPECT_EQ(1u, ListFiles(m_dir.Path()).size());
}

// The change of day is noticed by Print itself, with no new Init. The new file is compared whole,
// so the test also fixes that a file opened at the date change gets no Start line.
TEST_F(SimpleLogTest, FirstLineAfterMidnightGoesToTheNewDay)
{
    CSimpleLog log;
    SetNow(2026, 12, 31, 23, 59, 59, 990);
    ASSERT_TRUE(log.Init("KESTOORDER_EXE_20", m_dir.Path()));
    log.Print(LOG_LEVEL_INFO, "old day");
    SetNow(2027, 1, 1, 0, 0, 0, 5);
    log.Print(LOG_LEVEL_INFO, "new day");
    log.Print(LOG_LEVEL_INFO, "still new day");

    const std::string oldText = Read("261231");
    EXPECT_NE(std::string::npos, oldText.find("[23:59:59.990][INFO ] old day\r\n"));
    EXPECT_EQ(std::string::npos, oldText.find("new day"));
    EXPECT_EQ("[00:00:00.005][INFO ] new day\r\n[00:00:00.005][INFO ] still new day\r\n", Read("270101"));
    // The old day's file is closed: it can be deleted, which an open handle would prevent.
    EXPECT_TRUE(DeleteFileA(DayFile("261231")));
}

TEST_F(SimpleLogTest, FailedReopenAtTheDateChangeEndsTheLog)
{
    CSimpleLog log;
    ASSERT_TRUE(log.Init("KESTOORDER_EXE_20", m_dir.Path()));
    // A file where the next day's folder would go: the folder and its file cannot be made.
    const CString blocker = m_dir.Path() + "\\20261215";
    // The blocker has the name of the next day's folder but is a plain file, so that folder cannot
    // be created while it exists.
    ASSERT_TRUE(WriteWholeFile(blocker, ""));
    SetNow(2026, 12, 15, 0, 0, 1, 0);
    log.Print(LOG_LEVEL_INFO, "lost");
    DeleteFileA(blocker);
    log.Print(LOG_LEVEL_INFO, "lost too"); // no retry
    // Goes back to the day whose file had been open. The line is still dropped, so a failed change
    // of day closes the log for good and not just for the day that failed.
    SetNow(2026, 12, 14, 23, 0, 0, 0);
    log.Print(LOG_LEVEL_INFO, "lost as well");
    EXPECT_EQ(std::string::npos, Read("261214").find("lost"));
    EXPECT_FALSE(FileExists(DayFile("261215")));
}

// Both writers share the log and the ready counter, which belong to the test function and must
// outlive the threads; only the tag differs.
struct WriterArgs {
    CSimpleLog* log;
    char tag;
    std::atomic<int>* ready;
};

// Each thread counts itself in and then spins until both have arrived, so their 500 lines overlap
// instead of running one after the other. The barrier expects exactly two writers: a single one
// would spin forever.
unsigned __stdcall Writer(void* p)
{
    WriterArgs* a = static_cast<WriterArgs*>(p);
    a->ready->fetch_add(1);
    while (a->ready->load() < 2) Sleep(0);
    // A long run of one letter makes torn lines visible: a piece of the other thread's text inside
    // it breaks the pattern the test matches.
    const std::string body(200, a->tag);
    for (int i = 0; i < 500; ++i) a->log->Print(LOG_LEVEL_DEBUG, "[%s] %04d %s", "Writer", i, body.c_str());
    return 0;
}

TEST_F(SimpleLogTest, TwoThreadsWriteWholeLines)
{
    CSimpleLog log;
    ASSERT_TRUE(log.Init("KESTOORDER_EXE_20", m_dir.Path()));
    std::atomic<int> ready{0};
    WriterArgs args[2] = {{&log, 'A', &ready}, {&log, 'B', &ready}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Writer, &args[i], 0, nullptr));
    // The threads use log, args and ready from this stack frame, so they have to finish before the
    // file is checked and the frame goes away.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 60000));
    for (HANDLE h : threads) CloseHandle(h);

    const std::string text = Read("261214");
    // The alternation accepts 200 times A or 200 times B but no mixture, and regex_match must
    // cover the entire line, so leftovers before or after it fail too.
    const std::regex line(R"(\[09:05:03\.042\]\[DEBUG\] \[Writer\] \d{4} (A{200}|B{200}))");
    int counts[2] = {0, 0};
    size_t start = text.find("\r\n") + 2; // after the Start line
    // Walks the file line by line, with each line ending at its "\r\n". The log is still open
    // here, so there is no STOP line to fail the pattern.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(std::string::npos, end);
        const std::string one = text.substr(start, end - start);
        ASSERT_TRUE(std::regex_match(one, line)) << one.substr(0, 60);
        // The last character belongs to the body and so names the writer. The totals of 500 each
        // then show that no line was lost.
        ++counts[one.back() == 'A' ? 0 : 1];
        start = end + 2;
    }
    EXPECT_EQ(500, counts[0]);
    EXPECT_EQ(500, counts[1]);
}

// A thread that takes the log's lock and keeps it, as a thread that crashed inside the writer does.
struct LockKeeper {
    CSimpleLog* log;
    HANDLE taken;    // set once the lock is held
    HANDLE release;  // set to let it go
};

// Prints twice while owning the lock, once before and once after the test switches on the crash
// path; both lines are expected in the file. The wait is bounded, so the thread ends even if the
// test stops early and never sets release.
unsigned __stdcall KeepLock(void* param)
{
    LockKeeper* k = static_cast<LockKeeper*>(param);
    k->log->Lock();
    k->log->Print(LOG_LEVEL_INFO, "[%s] owner line", "Keeper");  // the owner re-enters its lock
    SetEvent(k->taken);
    WaitForSingleObject(k->release, 60000);
    k->log->Print(LOG_LEVEL_INFO, "[%s] owner line, crash path", "Keeper");
    k->log->Unlock();
    return 0;
}

TEST_F(SimpleLogTest, OnTheCrashPathALineGivesUpOnALockHeldForGood)
{
    CSimpleLog log;
    ASSERT_TRUE(log.Init("KESTOORDER_EXE_20", m_dir.Path()));
    // Both are manual-reset events that start unset, so a signal stays on even if it is set before
    // the other thread begins to wait.
    CScopedHandle taken(CreateEventA(nullptr, TRUE, FALSE, nullptr)), release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    LockKeeper keeper = { &log, taken.Get(), release.Get() };
    CScopedHandle thread(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &KeepLock, &keeper, 0, nullptr)));
    // Without this wait the test could print before the keeper owns the lock, and its lines would
    // then be written instead of dropped.
    ASSERT_EQ(WaitForSingleObject(taken.Get(), 60000), WAIT_OBJECT_0);

    // Set only once the lock is held. From here on a Print that cannot get the lock gives up and
    // drops its line, where it would otherwise wait for a keeper that is itself waiting for this
    // thread.
    log.SetCrashPath();
    // Neither line waits for the keeper, which lets go only after them: they give up and are dropped.
    log.Print(LOG_LEVEL_INFO, "[%s] %s", "CrashPath", "first");
    log.Print(LOG_LEVEL_INFO, "[%s] %s", "CrashPath", "second");
    SetEvent(release.Get());
    // The end of the thread proves that Unlock has run, so the "after" line cannot meet a lock
    // that is still held.
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
    // Free again: the next line is written.
    log.Print(LOG_LEVEL_INFO, "[%s] %s", "CrashPath", "after");

    const std::string text = Read("261214");
    EXPECT_NE(text.find("[Keeper] owner line\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Keeper] owner line, crash path\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[CrashPath] first"), std::string::npos);
    EXPECT_EQ(text.find("[CrashPath] second"), std::string::npos);
    EXPECT_NE(text.find("[CrashPath] after\r\n"), std::string::npos);
}
}
