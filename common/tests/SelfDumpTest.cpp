// The crash handler's filter called as the system calls it, with a captured context: the dump, its
// record, the one notice, old dumps pruned, and the launcher's variant. A real crash of a whole
// program is tested end to end.
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "CrashThread.h"
#include "FileUtil.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {
int g_notices = 0;
DWORD g_noticeThread = 0;
void CountNotice()
{
    ++g_notices;
    g_noticeThread = GetCurrentThreadId();
}

// Calls the filter as the system would for an exception of code at this point.
LONG CallFilter(DWORD code = EXCEPTION_ACCESS_VIOLATION)
{
    CONTEXT context = {};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = code;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    EXCEPTION_POINTERS pointers = { &record, &context };
    return CSelfDump::CbTopLevelExceptionFilter(&pointers);
}

// A notice that stands until it is let go, as the box does until the staff answer it.
HANDLE g_noticeUp = CreateEventA(nullptr, TRUE, FALSE, nullptr);
HANDLE g_noticeAnswered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
void StandingNotice()
{
    ++g_notices;
    SetEvent(g_noticeUp);
    WaitForSingleObject(g_noticeAnswered, 30000);
}

// A thread that crashes (calls the filter) at once; done once the filter has returned.
struct CCrashingThread {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    static DWORD WINAPI Run(void* param)
    {
        CallFilter();
        SetEvent(static_cast<CCrashingThread*>(param)->done);
        return 0;
    }
    void Start() { thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr); }
    bool Returned(DWORD ms) { return WaitForSingleObject(done, ms) == WAIT_OBJECT_0; }
    ~CCrashingThread()
    {
        if (thread) WaitForSingleObject(thread, 30000);
        CloseHandle(thread);
        CloseHandle(done);
    }
};

DWORD WINAPI AwaitCrashThenSignal(void* done)
{
    CSelfDump::AwaitCrashInProgress();
    SetEvent(static_cast<HANDLE>(done));
    return 0;
}

// The day folder of this test program (the daily log's folder, which the filter expects to exist).
class SelfDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        m_logStart = TestLogText().size();
        g_notices = 0;
        m_logRoot = GetModuleFolder() + "\\Log";
        RemoveTree(m_logRoot);
        ASSERT_TRUE(CSelfDump::Install("SelfDumpTest"));
        CSelfDump::SetCrashNotice(&CountNotice);
        // The filter returns here as after a real crash, but the process goes on.
        CSelfDump::SetSystemEndWait(INFINITE);
        m_folder = CSelfDump::GetDumpFolder();
    }
    void TearDown() override
    {
        CSelfDump::SetCrashNotice(nullptr);
        RemoveTree(m_logRoot);
        SetUnhandledExceptionFilter(nullptr);
    }

    void MakeDayFolder()
    {
        CreateDirectoryA(m_logRoot, nullptr);
        CreateDirectoryA(m_logRoot + "\\WiltanLog", nullptr);
        ASSERT_TRUE(CreateDirectoryA(m_folder, nullptr));
    }

    static LONG Crash(DWORD code = EXCEPTION_ACCESS_VIOLATION) { return CallFilter(code); }

    // Waits until "CrashDmp.log" has count sections that each say their dump was written.
    bool RecordsWritten(size_t count, DWORD ms)
    {
        for (DWORD waited = 0; waited < ms; waited += 50) {
            std::vector<std::string> sections = Sections();
            size_t written = 0;
            for (const std::string& name : sections) written += Key(name, "SuccessWriteDump") == "yes" ? 1 : 0;
            if (sections.size() == count && written == count) return true;
            Sleep(50);
        }
        return false;
    }

    std::vector<std::string> Dumps(const char* prefix = "SelfDumpTest")
    {
        std::vector<std::string> out;
        for (const CString& f : ListFiles(m_folder)) {
            CString name = f.Mid(f.ReverseFind('\\') + 1);
            if (name.Left((int)strlen(prefix) + 1) == CString(prefix) + "_" && name.Right(4) == ".dmp")
                out.push_back(name.str());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Section names of "CrashDmp.log", in file order.
    std::vector<std::string> Sections()
    {
        std::vector<std::string> out;
        std::string text;
        if (!ReadWholeFile(m_folder + "\\CrashDmp.log", text)) return out;
        size_t pos = 0;
        while ((pos = text.find('[', pos)) != std::string::npos) {
            size_t end = text.find(']', pos);
            out.push_back(text.substr(pos + 1, end - pos - 1));
            pos = end;
        }
        return out;
    }

    std::string Key(const std::string& section, const char* key)
    {
        char buf[1024] = {};
        GetPrivateProfileStringA(section.c_str(), key, "<none>", buf, sizeof buf, m_folder + "\\CrashDmp.log");
        return buf;
    }

    std::string Log() { return TestLogText().substr(m_logStart); }

    size_t m_logStart = 0;
    CString m_logRoot;
    CString m_folder;
};

TEST_F(SelfDumpTest, FolderAndPrefix)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char day[16];
    snprintf(day, sizeof day, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    EXPECT_EQ(std::string(m_folder), std::string(GetModuleFolder() + "\\Log\\WiltanLog\\" + day));
    EXPECT_EQ(std::string(CSelfDump::GetModulePrefix()), "common_selfdump_test");
    EXPECT_EQ(std::string(CSelfDump::GetPrefix()), "SelfDumpTest");
    ASSERT_TRUE(CSelfDump::Install(nullptr));
    EXPECT_EQ(std::string(CSelfDump::GetPrefix()), "common_selfdump_test");
}

TEST_F(SelfDumpTest, CrashWritesDumpAndRecordThenOneNoticeOnly)
{
    MakeDayFolder();
    EXPECT_EQ(Crash(), EXCEPTION_CONTINUE_SEARCH);
    std::vector<std::string> dumps = Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(m_folder + "\\" + dumps[0].c_str(), bytes));
    EXPECT_EQ(bytes.substr(0, 4), "MDMP");
    EXPECT_EQ(g_notices, 1);
    EXPECT_NE(Log().find("[CSelfDump::CbTopLevelExceptionFilter] ErrorMessageBox End..."), std::string::npos);

    std::vector<std::string> sections = Sections();
    ASSERT_EQ(sections.size(), 1u);
    // The section is the dump's own time, with milliseconds: "YYYYMMDD_HHMMSSmmm".
    ASSERT_EQ(sections[0].size(), 18u);
    EXPECT_EQ("SelfDumpTest_" + sections[0].substr(0, 8) + sections[0].substr(9, 6) + ".dmp", dumps[0]);
    EXPECT_EQ(Key(sections[0], "Prefix"), "SelfDumpTest");
    EXPECT_EQ(Key(sections[0], "DumpPath"), std::string(m_folder) + "\\" + dumps[0]);
    EXPECT_EQ(Key(sections[0], "ProcessId"), std::to_string(GetCurrentProcessId()));
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    EXPECT_EQ(Key(sections[0], "CrashModulePath"), exe);
    EXPECT_EQ(Key(sections[0], "SuccessWriteDump"), "yes");
    std::string text;
    ReadWholeFile(m_folder + "\\CrashDmp.log", text);
    size_t p = text.find("Prefix="), d = text.find("DumpPath="), i = text.find("ProcessId="),
           m = text.find("CrashModulePath="), s = text.find("SuccessWriteDump=");
    EXPECT_TRUE(p < d && d < i && i < m && m < s) << text;

    // A second crash: a second dump and record, and only the skip line instead of a notice.
    Sleep(1100);  // dump names have whole seconds
    EXPECT_EQ(Crash(), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(Dumps().size(), 2u);
    EXPECT_EQ(Sections().size(), 2u);
    EXPECT_EQ(g_notices, 1);
    std::string log = Log();
    size_t skip = log.find("[INFO ] [CSelfDump::CbTopLevelExceptionFilter] KestoOrder App crash occured. Skipped customize function.");
    EXPECT_NE(skip, std::string::npos);
}

// A crash while the notice of another stands writes its dump and record, and its filter returns (so
// that the system would end the process) only once the notice has ended; the notice comes once.
TEST_F(SelfDumpTest, ASecondCrashWaitsWithTheNoticeStanding)
{
    MakeDayFolder();
    ResetEvent(g_noticeUp);
    ResetEvent(g_noticeAnswered);
    CSelfDump::SetCrashNotice(&StandingNotice);
    CCrashingThread first, second;
    first.Start();
    // The notice comes once the dump is on record, or at the latest 60 s after the crash (a dump
    // under a loaded machine's Wine can take most of that).
    ASSERT_EQ(WaitForSingleObject(g_noticeUp, 75000), WAIT_OBJECT_0);
    second.Start();
    EXPECT_TRUE(RecordsWritten(2, 30000)) << Log();
    EXPECT_FALSE(second.Returned(2000));
    EXPECT_FALSE(first.Returned(0));
    SetEvent(g_noticeAnswered);
    EXPECT_TRUE(first.Returned(20000));
    EXPECT_TRUE(second.Returned(20000));
    EXPECT_EQ(g_notices, 1);
    EXPECT_EQ(Dumps().size(), 2u);
    std::string log = Log();
    EXPECT_NE(log.find("Skipped customize function."), std::string::npos) << log;
}

// The program's normal end waits for a crash in progress on another thread: here, whose filter has
// not returned while its notice stands.
TEST_F(SelfDumpTest, TheProgramsEndWaitsForTheCrashInProgress)
{
    MakeDayFolder();
    ResetEvent(g_noticeUp);
    ResetEvent(g_noticeAnswered);
    CSelfDump::SetCrashNotice(&StandingNotice);
    CCrashingThread crash;
    crash.Start();
    ASSERT_EQ(WaitForSingleObject(g_noticeUp, 30000), WAIT_OBJECT_0);
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE end = CreateThread(nullptr, 0, &AwaitCrashThenSignal, ended, 0, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(WaitForSingleObject(ended, 2000), (DWORD)WAIT_TIMEOUT);
    SetEvent(g_noticeAnswered);
    EXPECT_TRUE(crash.Returned(20000));
    EXPECT_EQ(WaitForSingleObject(ended, 20000), WAIT_OBJECT_0);
    WaitForSingleObject(end, 10000);
    CloseHandle(end);
    CloseHandle(ended);
    EXPECT_NE(Log().find("[CSelfDump::AwaitCrashInProgress] The program's end waits for the crash in progress"),
              std::string::npos);
}

TEST_F(SelfDumpTest, TheNoticeRunsOnTheCrashedThreadButAfterAStackOverflow)
{
    // (exception, whether the notice runs on the crashed thread): a thread whose stack is used up
    // has no room for a window.
    const struct { DWORD code; bool onCrashedThread; } cases[] = {
        { EXCEPTION_ACCESS_VIOLATION, true }, { EXCEPTION_STACK_OVERFLOW, false } };
    MakeDayFolder();
    for (const auto& c : cases) {
        ASSERT_TRUE(CSelfDump::Install("SelfDumpTest"));
        g_notices = 0;
        g_noticeThread = 0;
        EXPECT_EQ(Crash(c.code), EXCEPTION_CONTINUE_SEARCH);
        EXPECT_EQ(g_notices, 1) << std::hex << c.code;
        EXPECT_EQ(g_noticeThread == GetCurrentThreadId(), c.onCrashedThread) << std::hex << c.code;
    }
}

TEST_F(SelfDumpTest, DisabledNoticeOnlyWritesTheDump)
{
    MakeDayFolder();
    CSelfDump::DisableCustomizeFunction();
    EXPECT_TRUE(CSelfDump::IsCustomizeFunctionDisabled());
    Crash();
    EXPECT_EQ(Dumps().size(), 1u);
    EXPECT_EQ(Sections().size(), 1u);
    EXPECT_EQ(g_notices, 0);
    // Install clears it again.
    ASSERT_TRUE(CSelfDump::Install("SelfDumpTest"));
    EXPECT_FALSE(CSelfDump::IsCustomizeFunctionDisabled());
}

TEST_F(SelfDumpTest, WithoutTheDayFolderNoDumpNoRecordButTheNotice)
{
    Crash();
    EXPECT_FALSE(FileExists(m_folder + "\\CrashDmp.log"));
    EXPECT_EQ(GetFileAttributesA(m_folder), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(g_notices, 1);
}

TEST_F(SelfDumpTest, OldDumpsOfThePrefixArePrunedBelowOneMebibyteBeforeTheNewOne)
{
    MakeDayFolder();
    const std::string half(512 * 1024, 'x');
    const char* old[] = { "SelfDumpTest_20200101000002.dmp", "SelfDumpTest_20200101000000.dmp",
                          "SelfDumpTest_20200101000001.dmp" };
    for (const char* n : old) ASSERT_TRUE(WriteWholeFile(m_folder + "\\" + n, half));
    ASSERT_TRUE(WriteWholeFile(m_folder + "\\Other_20190101000000.dmp", std::string(2 * 1024 * 1024, 'y')));
    ASSERT_TRUE(WriteWholeFile(m_folder + "\\SelfDumpTest_notes.txt", half));
    Crash();
    std::vector<std::string> dumps = Dumps();
    // 1.5 MiB: the oldest goes (1 MiB is not below the limit), then the next (0.5 MiB remain).
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0], "SelfDumpTest_20200101000002.dmp");
    EXPECT_NE(dumps[1], dumps[0]);
    EXPECT_TRUE(FileExists(m_folder + "\\Other_20190101000000.dmp"));
    EXPECT_TRUE(FileExists(m_folder + "\\SelfDumpTest_notes.txt"));
}

TEST_F(SelfDumpTest, LauncherVariantKeepsTheStartFolderAndGivesNoNotice)
{
    ASSERT_TRUE(CSelfDump::Install("SelfDumpLauncher", SELFDUMP_LAUNCHER));
    m_folder = CSelfDump::GetDumpFolder();
    Crash();
    EXPECT_FALSE(FileExists(m_folder + "\\CrashDmp.log"));
    MakeDayFolder();
    Crash();
    Sleep(1100);
    Crash();
    EXPECT_EQ(Dumps("SelfDumpLauncher").size(), 2u);
    EXPECT_EQ(Sections().size(), 2u);
    EXPECT_EQ(Key(Sections()[0], "Prefix"), "SelfDumpLauncher");
    EXPECT_EQ(g_notices, 0);
    EXPECT_EQ(Log().find("ErrorMessageBox End"), std::string::npos);
}

// The crash path's looks at the locks it must not wait for: the loader's lock is taken only when it
// comes free within the wait, and the heap probe returns only once no thread holds a heap.
struct CHeldLock {
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    ~CHeldLock()
    {
        SetEvent(release);
        if (thread) WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        CloseHandle(held);
        CloseHandle(release);
    }
};

DWORD WINAPI HoldLoaderLockUntilReleased(void* param)
{
    CHeldLock* lock = static_cast<CHeldLock*>(param);
    CCrashLoaderLock loader;
    if (loader.Take(1000)) SetEvent(lock->held);
    WaitForSingleObject(lock->release, INFINITE);
    return 0;
}

DWORD WINAPI HoldHeapUntilReleased(void* param)
{
    CHeldLock* lock = static_cast<CHeldLock*>(param);
    HeapLock(GetProcessHeap());
    SetEvent(lock->held);
    WaitForSingleObject(lock->release, INFINITE);
    HeapUnlock(GetProcessHeap());
    return 0;
}

struct CProbe {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

DWORD WINAPI ProbeHeapsWhenTold(void* param)
{
    CProbe* probe = static_cast<CProbe*>(param);
    WaitForSingleObject(probe->go, INFINITE);
    CrashProbeHeaps();
    SetEvent(probe->done);
    return 0;
}

struct CRecordWriter {
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SYSTEMTIME time = {2024, 3, 2, 5, 11, 22, 33, 444};
    bool lastResort = false;
    BOOL written = FALSE;
    ~CRecordWriter()
    {
        CloseHandle(started);
        CloseHandle(go);
        CloseHandle(done);
    }
};

DWORD WINAPI WriteRecordWhenTold(void* param)
{
    CRecordWriter* writer = static_cast<CRecordWriter*>(param);
    // Made before the heap is held, as the crash path's threads are made at start-up.
    SetEvent(writer->started);
    WaitForSingleObject(writer->go, INFINITE);
    writer->written = CSelfDump::WriteCrashDumpLog("C:\\dumps\\a.dmp", &writer->time, TRUE, writer->lastResort);
    SetEvent(writer->done);
    return 0;
}
}

// The record's writer needs neither the heap nor the profile functions' lock: another thread that
// holds the heap for good (a crash inside it) does not hold it up. Written again, the section is
// replaced in place, and the file reads as an INI file, other sections kept.
TEST_F(SelfDumpTest, TheRecordIsWrittenWhileAnotherThreadHoldsTheHeap)
{
    MakeDayFolder();
    ASSERT_TRUE(WritePrivateProfileStringA("20240304_010203000", "Prefix", "Earlier", m_folder + "\\CrashDmp.log"));
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, m_folder + "\\CrashDmp.log");
    for (bool lastResort : {false, true}) {
        SCOPED_TRACE(lastResort ? "last resort" : "writer");
        CRecordWriter writer;
        writer.lastResort = lastResort;
        HANDLE thread = CreateThread(nullptr, 0, &WriteRecordWhenTold, &writer, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(writer.started, 10000), WAIT_OBJECT_0);
        {
            CHeldLock lock;
            lock.thread = CreateThread(nullptr, 0, &HoldHeapUntilReleased, &lock, 0, nullptr);
            ASSERT_EQ(WaitForSingleObject(lock.held, 10000), WAIT_OBJECT_0);
            SetEvent(writer.go);
            EXPECT_EQ(WaitForSingleObject(writer.done, 5000), WAIT_OBJECT_0);
        }
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        EXPECT_TRUE(writer.written);
    }
    EXPECT_EQ(Sections(), (std::vector<std::string>{"20240304_010203000", "20240305_112233444"}));
    EXPECT_EQ(Key("20240304_010203000", "Prefix"), "Earlier");
    EXPECT_EQ(Key("20240305_112233444", "Prefix"), "SelfDumpTest");
    EXPECT_EQ(Key("20240305_112233444", "DumpPath"), "C:\\dumps\\a.dmp");
    EXPECT_EQ(Key("20240305_112233444", "ProcessId"), std::to_string(GetCurrentProcessId()));
    EXPECT_EQ(Key("20240305_112233444", "SuccessWriteDump"), "yes");
}

namespace {
TEST(CrashPathLocksTest, TheLoaderLockIsTakenOnlyWhenFreeWithinTheWait)
{
    CCrashLoaderLock::Prepare();
    {
        CHeldLock lock;
        lock.thread = CreateThread(nullptr, 0, &HoldLoaderLockUntilReleased, &lock, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(lock.held, 10000), WAIT_OBJECT_0);
        CCrashLoaderLock mine;
        EXPECT_FALSE(mine.Take(300));
    }
    CCrashLoaderLock mine;
    EXPECT_TRUE(mine.Take(300));
    // Held: this thread may take it again, as the loader's own calls do.
    EXPECT_TRUE(mine.Take(0));
    mine.Release();
}

TEST(CrashPathLocksTest, TheHeapProbeComesThroughOnlyOnceNoThreadHoldsAHeap)
{
    // The prober is made before the heap is held, as the crash path's helpers are made before a crash.
    CProbe probe;
    HANDLE prober = CreateThread(nullptr, 0, &ProbeHeapsWhenTold, &probe, 0, nullptr);
    ASSERT_NE(prober, nullptr);
    {
        CHeldLock lock;
        lock.thread = CreateThread(nullptr, 0, &HoldHeapUntilReleased, &lock, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(lock.held, 10000), WAIT_OBJECT_0);
        SetEvent(probe.go);
        EXPECT_EQ(WaitForSingleObject(probe.done, 500), (DWORD)WAIT_TIMEOUT);
    }
    EXPECT_EQ(WaitForSingleObject(probe.done, 10000), WAIT_OBJECT_0);
    WaitForSingleObject(prober, 10000);
    CloseHandle(prober);
    CloseHandle(probe.go);
    CloseHandle(probe.done);
}
}
