// WriteProfileWhole: the system's profile edits, made whole; a kill in the middle of a write.
#include "CScopedHandle.h"
#include "CZRTThread.h"
#include "ProfileWrite.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {
const char kConfig[] =
    "[POS]\r\nVestrim=1234567890\r\nStoreId=POS01\r\n"
    "[PRINTER]\r\nPrintCnt=1\r\nPrinter1Name=\xC1\xD6\xB9\xE6\r\nPrinter1LanPrintPort=9100\r\n"
    "[ORDER]\r\nStartNo=1\r\nLastNo=1\r\nLastDate=20261218\r\n"
    "[TAIL]\r\nEnd=1\r\n";

struct EditCase {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
};

// Every line of the file before the writer ran, the wait number's aside: a file cut short by a kill
// lacks some.
::testing::AssertionResult IsWhole(const std::string& bytes)
{
    const char* lines[] = {"[POS]", "Vestrim=1234567890", "StoreId=POS01", "[PRINTER]", "PrintCnt=1",
                           "Printer1Name=\xC1\xD6\xB9\xE6", "Printer1LanPrintPort=9100", "[ORDER]", "StartNo=1",
                           "LastDate=20261218", "[TAIL]", "End=1"};
    for (const char* line : lines)
        if (bytes.find(line) == std::string::npos)
            return ::testing::AssertionFailure() << "lacks \"" << line << "\" (" << bytes.size() << " bytes)";
    const size_t at = bytes.find("LastNo=");
    if (at == std::string::npos || at + 7 >= bytes.size() || bytes[at + 7] < '0' || bytes[at + 7] > '9')
        return ::testing::AssertionFailure() << "no wait number (" << bytes.size() << " bytes)";
    return ::testing::AssertionSuccess();
}

CString Read(const char* section, const char* key, const char* path)
{
    char buf[256] = {};
    GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, path);
    return buf;
}

// The writers' lock of a file, held by a writer that hangs: a thread of its own takes it and keeps it
// until the object goes.
class CHungWriter {
public:
    explicit CHungWriter(const char* path) : m_lock(OpenProfileWriteLock(path)), m_thread(Hold)
    {
        m_thread.Start(this);
        WaitForSingleObject(m_held.Get(), 10000);
    }
    ~CHungWriter()
    {
        SetEvent(m_release.Get());
        m_thread.Stop();
    }
    CHungWriter(const CHungWriter&) = delete;
    CHungWriter& operator=(const CHungWriter&) = delete;

private:
    static int Hold(void* user)
    {
        CHungWriter* self = static_cast<CHungWriter*>(user);
        WaitForSingleObject(self->m_lock.Get(), INFINITE);
        SetEvent(self->m_held.Get());
        WaitForSingleObject(self->m_release.Get(), INFINITE);
        ReleaseMutex(self->m_lock.Get());
        return 0;
    }
    CScopedHandle m_lock;
    CScopedHandle m_held{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CScopedHandle m_release{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CZRTThread m_thread;
};

// The file held open by another program, as an editor or a virus scanner holds it: shared for reading
// and writing, not for deleting, so no other file can take its place.
CScopedHandle HoldOpen(const char* path)
{
    return CScopedHandle(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

FILETIME WriteTime(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path, GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}
}

// What the system's profile code reads in a file: every section and key in order (the keys before
// the first section too), the key names it lists, and the value of one key.
std::string Seen(const char* path, const char* section, const char* key)
{
    std::vector<char> names(65536), keys(65536);
    GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), path);
    std::string out;
    auto listing = [&](const char* name) {
        out += std::string("[") + name + "]\n";
        GetPrivateProfileSectionA(name, keys.data(), (DWORD)keys.size(), path);
        for (const char* line = keys.data(); *line; line += strlen(line) + 1) out += std::string(line) + "\n";
    };
    listing("");
    for (const char* name = names.data(); *name; name += strlen(name) + 1) listing(name);
    out += "keys of [" + std::string(section) + "]:";
    GetPrivateProfileStringA(section, nullptr, "", keys.data(), (DWORD)keys.size(), path);
    for (const char* name = keys.data(); *name; name += strlen(name) + 1) out += std::string(" ") + name;
    if (key) out += std::string("\n") + key + " = " + (LPCSTR)Read(section, key, path);
    return out;
}

// Each edit gives the file the same sections, keys and values, in the same order, as the system's
// write in place gives it, whatever the file looked like before: the profile code ends a line at CR,
// LF or CR LF, takes a line as a section's header only with its "[" first and a "]" after it, trims
// blanks, tabs, vertical tabs, form feeds and Ctrl-Z around names (in the file and in the call),
// matches names without regard to case in ASCII only, reads the keys before the first section as a
// section without a name, and reads a line beginning with ";" as any other key. A lead byte of the
// code page takes the byte after it into its character, be it a line end, a bracket or "=".
TEST(ProfileWriteTest, EachEditLeavesWhatTheSystemsWriteInPlaceLeaves)
{
    const std::string odd =
        "[POS]\nVestrim = 1234567890\n\n; a comment\nStoreId=POS01\n\n[ Order ]\nLastNo=1\n[POS]\nVestrim=dup\n";
    const std::string utf16 = std::string("\xFF\xFE[\0O\0R\0D\0E\0R\0]\0\r\0\n\0L\0a\0s\0t\0N\0o\0=\0001\0\r\0\n\0", 38);
    // An editor's old line ends.
    const std::string crOnly = "[POS]\rVestrim=1234567890\r[ORDER]\rStartNo=1\rLastNo=40\rLastDate=20261218\r";
    const std::string loneCr = "[ORDER]\r\nStartNo=1\rLastNo=40\r\nLastDate=20261218\r\n";
    // "[ORDER" is a key of [POS] to the profile code.
    const std::string noBracket = "[POS]\r\nVestrim=1234567890\r\n[ORDER\r\nStartNo=1\r\nLastNo=3\r\n";
    const std::string trimmed = "[\vORDER\x1a]\r\n\x1aLastNo\v=40\r\n\f StartNo \t= 1\r\n\x1a[\tPOS ]\r\nX=1\r\n";
    const std::string nameless = "Top=1\r\n[ORDER]\r\nLastNo=40\r\n";
    const std::string semicolons = "[ORDER]\r\n;LastNo=7\r\n ;Shop=x\r\nLastNo=40\r\n";
    // 0xB0 is a lead byte: "40\xB0\n" is one character more and no line end, "[POS\xB0]" has no "]".
    const std::string swallowed = "[ORDER]\nLastNo=40\xB0\nStartNo=1\n[POS\xB0]\nStoreId=POS01\n[PRINTER]\nPrintCnt=1\n";
    // Greek capital and small omega: another case outside ASCII is another name.
    const std::string omega = "[\xA5\xD8]\r\nK=1\r\n";
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
    } const cases[] = {
        {"a new value", kConfig, "ORDER", "LastNo", "65"},
        {"a key in another case", kConfig, "order", "lastno", "66"},
        {"a new key", kConfig, "PRINTER", "Printer2Name", "\xC4\xAB\xBF\xEE\xC5\xCD"},
        {"a new section", kConfig, "FLOOD", "K1", "v"},
        {"a key deleted", kConfig, "POS", "StoreId", nullptr},
        {"a key not there deleted", kConfig, "POS", "Nothing", nullptr},
        {"a section deleted", kConfig, "POS", nullptr, nullptr},
        {"an empty value", kConfig, "STORE", "Tel", ""},
        {"blanks, a comment and a twice-named section: a value", odd, "POS", "Vestrim", "9"},
        {"blanks, a comment and a twice-named section: a new key", odd, "pos", "Added", "1"},
        {"a name in blanks", odd, "Order", "LastNo", "2"},
        {"a twice-named section deleted", odd, "POS", nullptr, nullptr},
        {"a text in UTF-16", utf16, "ORDER", "LastNo", "5"},
        {"lines ending in CR alone", crOnly, "ORDER", "LastNo", "41"},
        {"lines ending in CR alone: a new key", crOnly, "POS", "StoreId", "POS01"},
        {"lines ending in CR alone: a key deleted", crOnly, "ORDER", "StartNo", nullptr},
        {"a lone CR inside CR LF lines", loneCr, "ORDER", "StartNo", "5"},
        {"a lone CR inside CR LF lines: the key after it", loneCr, "ORDER", "LastNo", "41"},
        {"a header without its bracket", noBracket, "ORDER", "LastNo", "4"},
        {"a header without its bracket: the section deleted", noBracket, "ORDER", nullptr, nullptr},
        {"a header without its bracket: the section before it", noBracket, "POS", "StoreId", "POS01"},
        {"a key given with a blank after it", kConfig, "ORDER", "LastNo ", "42"},
        {"a section given in blanks", kConfig, " ORDER ", "LastNo", "43"},
        {"names given with a vertical tab and Ctrl-Z", kConfig, "\vORDER", "LastNo\x1a", "44"},
        {"a new key given in blanks", kConfig, "ORDER", " Shop ", "bsnum:1"},
        {"a key given in blanks deleted", kConfig, "POS", " StoreId\t", nullptr},
        {"a section given with a blank deleted", kConfig, "POS ", nullptr, nullptr},
        {"white space around names in the file", trimmed, "ORDER", "StartNo", "2"},
        {"white space around names in the file: a key after them", trimmed, "ORDER", "LastNo", "41"},
        {"white space around a header in the file", trimmed, "POS", "X", "2"},
        {"keys before the first section", nameless, "", "Top", "2"},
        {"keys before the first section: a new one, named by blanks", nameless, "  ", "Added", "3"},
        {"keys before the first section deleted", nameless, "", nullptr, nullptr},
        {"a key that begins with a semicolon", semicolons, "ORDER", ";LastNo", "8"},
        {"a key that begins with a semicolon after a blank", semicolons, "ORDER", ";Shop", "y"},
        {"a lead byte before a line end", swallowed, "ORDER", "StartNo", "5"},
        {"a lead byte before the bracket of a header", swallowed, "ORDER", "StoreId", "POS02"},
        {"a lead byte before the bracket of a header: the section after it", swallowed, "PRINTER", "PrintCnt", "2"},
        {"names in another case outside ASCII", omega, "\xA5\xF8", "K", "2"},
        {"names in another case outside ASCII deleted", omega, "\xA5\xF8", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder folder;
        const CString whole = folder.File("Whole.ini"), direct = folder.File("Direct.ini");
        ASSERT_TRUE(WriteWholeFile(whole, c.before));
        ASSERT_TRUE(WriteWholeFile(direct, c.before));
        EXPECT_TRUE(WriteProfileWhole(c.section, c.key, c.value, whole));
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, direct));
        EXPECT_EQ(Seen(whole, c.section, c.key), Seen(direct, c.section, c.key));
        EXPECT_EQ(GetFileAttributesA(whole + ".new"), INVALID_FILE_ATTRIBUTES) << "the copy is left beside the file";
    }
}

// Texts made of the pieces the profile code splits on, edited with names given in every form: the edit
// leaves what the system's write in place leaves, by every read of the names used. Left out are the
// two pieces the system's write changes by itself, a header without a name and a NUL in a name (see
// the next test).
TEST(ProfileWriteTest, MixedTextsAreEditedAsTheSystemsWriteEditsThem)
{
    const std::string pieces[] = {"[A]", "[a]", "[ A ]", "[A", "\v[A]x", "[A\xB0]", "[B]", "[A]]", "k=1",
                                  " k = 2", ";k=3", "K=4", "k", "=5", "\x1ak\v=6", "k\xB0=7", "j=8\xB0", "j",
                                  "[\xA5\xD8]", "\xA5\xF8=9", "", " ", "\t;x", "k=\"q\"", "\xB0"};
    const char* const ends[] = {"\r\n", "\r", "\n", "\n\r"};
    const char* const sections[] = {"A", "a", " A", "", " ", "B", "C", "[A", "\xA5\xF8", "\xA5\xD8"};
    const char* const keys[] = {"k", "K", " k ", ";k", "", "j", "new", "k\xB0", "\xA5\xF8"};
    const char* const values[] = {"v", "", " w", nullptr};
    // What the profile code reads, and every key of the section, and the key in every section.
    auto all = [&](const char* path, const char* section, const char* key) {
        std::string out = Seen(path, section, key);
        for (const char* k : keys) out += std::string("\n") + section + "|" + k + " = " + (LPCSTR)Read(section, k, path);
        for (const char* s : sections)
            if (key) out += std::string("\n") + s + "|" + key + " = " + (LPCSTR)Read(s, key, path);
        return out;
    };
    unsigned seed = 45;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    CScratchFolder folder;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (unsigned n = 1 + next(8); n > 0; --n) {
            text += pieces[next(sizeof pieces / sizeof *pieces)];
            text += n > 1 || next(4) ? ends[next(4)] : "";
        }
        const char* section = sections[next(sizeof sections / sizeof *sections)];
        const char* key = next(6) ? keys[next(sizeof keys / sizeof *keys)] : nullptr;
        const char* value = key ? values[next(4)] : nullptr;
        SCOPED_TRACE(::testing::Message() << "round " << round << ": [" << section << "] " << (key ? key : "(none)")
                                          << " = " << (value ? value : "(none)") << " in " << ::testing::PrintToString(text));
        // Names of their own: the profile code's cache knows a file by its name and time.
        const CString whole = folder.File(("Whole" + std::to_string(round) + ".ini").c_str()),
                      direct = folder.File(("Direct" + std::to_string(round) + ".ini").c_str());
        ASSERT_TRUE(WriteWholeFile(whole, text));
        ASSERT_TRUE(WriteWholeFile(direct, text));
        EXPECT_TRUE(WriteProfileWhole(section, key, value, whole));
        EXPECT_TRUE(WritePrivateProfileStringA(section, key, value, direct));
        ASSERT_EQ(all(whole, section, key), all(direct, section, key));
        DeleteFileA(whole);
        DeleteFileA(direct);
    }
}

// The system's write changes a file by itself where its rewrite and its read disagree: it drops the
// header of a section without a name (whose keys then join the section before) and writes a name only
// up to a NUL (which makes a key no read found one of that name). The edit leaves both as the read
// saw them.
TEST(ProfileWriteTest, WhatTheSystemsRewriteWouldChangeTheEditLeavesAsTheReadSawIt)
{
    const struct {
        const char* what;
        std::string before;
    } cases[] = {
        {"a section without a name", "[ORDER]\r\nLastNo=40\r\n[ ]\r\nStartNo=9\r\n"},
        {"a NUL after a name", "[ORDER]\r\nLastNo=40\r\nStartNo \0 =9\r\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder folder;
        const CString path = folder.File("Config.ini");
        ASSERT_TRUE(WriteWholeFile(path, c.before));
        ASSERT_EQ(Read("ORDER", "StartNo", path), "<none>");
        EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "41", path));
        EXPECT_EQ(Read("ORDER", "LastNo", path), "41");
        EXPECT_EQ(Read("ORDER", "StartNo", path), "<none>");
    }
}

// Each order writes its wait number after a roll-over check that mostly writes the same number again:
// that write waits for no other writer and touches nothing, even while a writer hangs with the lock.
TEST(ProfileWriteTest, AnEditThatChangesNothingTakesNoLockAndWritesNothing)
{
    StartTestLog();
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    ASSERT_TRUE(WriteWholeFile(path, kConfig));
    const FILETIME before = WriteTime(path);
    Sleep(20);
    const size_t logged = TestLogText().size();
    CHungWriter hung(path);
    EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "1", path));
    EXPECT_TRUE(WriteProfileWhole("order", " StartNo ", "1", path));
    EXPECT_TRUE(WriteProfileWhole("POS", "Nothing", nullptr, path));
    EXPECT_TRUE(WriteProfileWhole("NOWHERE", nullptr, nullptr, path));
    const FILETIME after = WriteTime(path);
    EXPECT_EQ(CompareFileTime(&before, &after), 0) << "the file was written";
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, kConfig);
    EXPECT_EQ(TestLogText().find("[WriteProfileWhole]", logged), std::string::npos) << TestLogText().substr(logged);
}

// A writer that hangs while it holds the lock (it had taken 10 s of each write, two a order): the
// write goes ahead after a quarter of a second, said at WARN, and the next ones wait a moment only
// until the lock is free again.
TEST(ProfileWriteTest, AWriterThatHangsWithTheLockIsNotWaitedForLong)
{
    StartTestLog();
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    ASSERT_TRUE(WriteWholeFile(path, kConfig));
    const size_t logged = TestLogText().size();
    const std::string warn = "[WARN ] [WriteProfileWhole] [" + std::string(path) + "] another writer holds its lock past ";
    {
        CHungWriter hung(path);
        EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "41", path));
        EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "42", path));
        EXPECT_TRUE(WriteProfileWhole("ORDER", "Shop", "bsnum:1234567890", path));
        EXPECT_EQ(Read("ORDER", "LastNo", path), "42");
        EXPECT_EQ(Read("ORDER", "Shop", path), "bsnum:1234567890");
        const std::string log = TestLogText().substr(logged);
        EXPECT_EQ(Count(log, warn + "[250] ms: written without the lock"), 1u) << log;
        EXPECT_EQ(Count(log, warn + "[25] ms: written without the lock"), 2u) << log;
    }
    // Free again: the lock is waited for as before, and taken.
    EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "43", path));
    {
        CHungWriter hung(path);
        EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "44", path));
    }
    const std::string log = TestLogText().substr(logged);
    EXPECT_EQ(Count(log, warn + "[250] ms"), 2u) << log;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_TRUE(IsWhole(bytes));
    EXPECT_EQ(Read("ORDER", "LastNo", path), "44");
}

// While another program's writer hangs with the lock, this program's own writers (the event worker's
// wait numbers, the window's save) still take turns: no write of one of them is lost to the other's.
TEST(ProfileWriteTest, TheWritersOfOneProgramTakeTurnsWhileAnotherHangsWithTheLock)
{
    StartTestLog();
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    ASSERT_TRUE(WriteWholeFile(path, kConfig));
    const int keys = 15;
    CHungWriter hung(path);
    auto writer = [&](const char* section) {
        for (int i = 0; i < keys; ++i) {
            CString key;
            key.Format("Key%d", i);
            WriteProfileWhole(section, key, section, path);
        }
    };
    std::thread first(writer, "FIRST"), second(writer, "SECOND");
    first.join();
    second.join();
    for (const char* section : {"FIRST", "SECOND"})
        for (int i = 0; i < keys; ++i) {
            CString key;
            key.Format("Key%d", i);
            EXPECT_EQ(Read(section, key, path), std::string(section)) << (LPCSTR)key;
        }
    EXPECT_EQ(Read("ORDER", "LastNo", path), "1");
}

// An editor or a virus scanner holding the file keeps the copy out of its place: each write goes to
// the file itself, said at WARN, and none is lost; while it stays held, the copy is tried once a
// write. Once it is let go, the writes go through the copy again.
TEST(ProfileWriteTest, AFileHeldByAnotherProgramIsWrittenInPlaceWithAWarning)
{
    StartTestLog();
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    ASSERT_TRUE(WriteWholeFile(path, kConfig));
    const size_t logged = TestLogText().size();
    {
        CScopedHandle held = HoldOpen(path);
        ASSERT_TRUE(held.IsValid());
        for (int n = 41; n <= 43; ++n) {
            const CString value = std::to_string(n).c_str();
            EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", value, path));
            EXPECT_EQ(Read("ORDER", "LastNo", path), value);
        }
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(path, bytes));
        EXPECT_TRUE(IsWhole(bytes));
        EXPECT_EQ(GetFileAttributesA(path + ".new"), INVALID_FILE_ATTRIBUTES);
    }
    const std::string log = TestLogText().substr(logged);
    EXPECT_EQ(Count(log, "[WARN ] [WriteProfileWhole] [" + std::string(path) + "] not written through a copy ["), 3u)
        << log;
    EXPECT_EQ(Count(log, ": written in place"), 3u) << log;
    const size_t released = TestLogText().size();
    EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "44", path));
    EXPECT_EQ(Read("ORDER", "LastNo", path), "44");
    EXPECT_EQ(TestLogText().find("[WriteProfileWhole]", released), std::string::npos);
}

// A disk without room for the copy: the write is refused and the file stays whole. The system's write
// in place empties the file and writes what fits, and still answers success (a 4 KB file ended at
// "...LastNo=40\r\nL", without LastDate and the shop); so does its edit of the copy of a text in
// UTF-16, which is refused unless 64 KiB are free. Runs on a small disk of its own, filled up
// (KESTO_SMALL_DISK, given by small_disk.sh).
TEST(ProfileWriteFullDisk, AWriteWithoutRoomForItsCopyIsRefusedAndTheFileStaysWhole)
{
    const char* disk = getenv("KESTO_SMALL_DISK");
    if (!disk) GTEST_SKIP() << "no small disk of its own (KESTO_SMALL_DISK)";
    StartTestLog();
    std::string config = kConfig;
    for (int i = 0; config.size() < 4096; ++i) config += "[STORE" + std::to_string(i) + "]\r\nName=\xC4\xC9\xBD\xBA\xC5\xE4\r\n";
    const std::string utf16 = "\xFF\xFE"s + std::string(4096, '\0');
    const struct {
        const char* what;
        std::string text;
        LONG room;  // bytes left free
        bool refused;
    } cases[] = {
        {"a text in code page bytes", config, 0, true},
        {"a text in UTF-16, edited by the system", utf16, 0, true},
        {"a text in code page bytes, room for its copy", config, 16384, false},
        {"a text in UTF-16, room for its copy only", utf16, 16384, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString path = CString(disk) + "\\Config.ini", filler = CString(disk) + "\\filler";
        ASSERT_TRUE(WriteWholeFile(path, c.text));
        {
            CScopedHandle fill(CreateFileA(filler, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            ASSERT_TRUE(fill.IsValid());
            const std::string block(4096, 'x');
            DWORD n = 0;
            while (WriteFile(fill.Get(), block.data(), (DWORD)block.size(), &n, nullptr) && n > 0) {
            }
            if (c.room) {
                ASSERT_NE(SetFilePointer(fill.Get(), -c.room, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
                ASSERT_TRUE(SetEndOfFile(fill.Get()));
            }
        }
        const size_t logged = TestLogText().size();
        EXPECT_EQ(WriteProfileWhole("ORDER", "LastNo", "41", path), !c.refused);
        const DWORD error = GetLastError();
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(path, bytes));
        EXPECT_EQ(GetFileAttributesA(path + ".new"), INVALID_FILE_ATTRIBUTES);
        const std::string log = TestLogText().substr(logged);
        EXPECT_EQ(log.find("written in place"), std::string::npos) << log;
        if (c.refused) {
            EXPECT_TRUE(error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) << error;
            EXPECT_TRUE(bytes == c.text) << bytes.size() << " bytes";
            EXPECT_EQ(Count(log, "[ERROR] [WriteProfileWhole] [" + std::string(path) +
                                     "] not written: no room for its copy ["),
                      1u) << log;
            // With room again, the write goes in.
            ASSERT_TRUE(DeleteFileA(filler));
            EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "41", path));
        }
        EXPECT_EQ(Read("ORDER", "LastNo", path), "41");
        DeleteFileA(filler);
        ASSERT_TRUE(DeleteFileA(path));
    }
}

// The program reads each wait number back at once; the system's profile cache must not hand it the
// file as it was before the swap.
TEST(ProfileWriteTest, EveryValueWrittenIsReadBackAtOnce)
{
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    ASSERT_TRUE(WriteWholeFile(path, kConfig));
    for (int n = 2; n <= 200; ++n) {
        CString value;
        value.Format("%d", n);
        ASSERT_TRUE(WriteProfileWhole("ORDER", "LastNo", value, path));
        ASSERT_EQ(Read("ORDER", "LastNo", path), value);
    }
    EXPECT_EQ(Read("POS", "Vestrim", path), "1234567890");
}

TEST(ProfileWriteTest, AFileNotThereYetIsMade)
{
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "3", path));
    EXPECT_EQ(Read("ORDER", "LastNo", path), "3");
}

// Where no copy can be made beside it (here a folder stands under the copy's name), the value is
// still written, in place.
TEST(ProfileWriteTest, WithoutRoomForTheCopyTheValueIsWrittenInPlace)
{
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    ASSERT_TRUE(WriteWholeFile(path, kConfig));
    ASSERT_TRUE(CreateDirectoryA(path + ".new", nullptr));
    EXPECT_TRUE(WriteProfileWhole("ORDER", "LastNo", "7", path));
    EXPECT_EQ(Read("ORDER", "LastNo", path), "7");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_TRUE(IsWhole(bytes));
    RemoveDirectoryA(path + ".new");
}

// A writer killed at a random moment of its writes, 30 times over: the file always holds every line
// it had. Measured under Wine with the system's write in place (profile_writer direct): 8 of 30 kills
// left the file empty, as Wine empties it before it writes it again. The program did the same to
// "Config.ini" when it was killed while it wrote an order's wait number: at the next start the shop's
// login, printers and numbers were gone.
TEST(ProfileWriteTest, AWriterKilledInTheMiddleLeavesTheFileWhole)
{
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    ASSERT_TRUE(WriteWholeFile(path, kConfig));
    unsigned seed = GetTickCount();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        CScopedHandle process(StartTestProgram("profile_writer.exe", "whole \"" + path + "\""));
        ASSERT_TRUE(process.IsValid());
        // Killed once its writes run, at some moment of one of them.
        const CString before = Read("ORDER", "LastNo", path);
        for (int i = 0; i < 2000 && Read("ORDER", "LastNo", path) == before; ++i) Sleep(5);
        seed = seed * 1103515245u + 12345u;
        Sleep((seed >> 16) % 40);
        TerminateProcess(process.Get(), 9);
        ASSERT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(process.Get(), &code);
        ASSERT_EQ(code, 9u) << "the writer ended before the kill";
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(path, bytes));
        ASSERT_TRUE(IsWhole(bytes));
    }
}
