// WriteProfileWhole: the system's profile edits, made whole; a kill in the middle of a write.
#include "CScopedHandle.h"
#include "ProfileWrite.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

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
}

// Every section and key as the system's profile code reads them, in order.
std::string Contents(const char* path)
{
    std::vector<char> names(65536), keys(65536);
    GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), path);
    std::string out;
    for (const char* name = names.data(); *name; name += strlen(name) + 1) {
        out += std::string("[") + name + "]\n";
        GetPrivateProfileSectionA(name, keys.data(), (DWORD)keys.size(), path);
        for (const char* line = keys.data(); *line; line += strlen(line) + 1) out += std::string(line) + "\n";
    }
    return out;
}

// Each edit gives the file the same sections, keys and values, in the same order, as the system's
// write in place gives it, whatever the file looked like before.
TEST(ProfileWriteTest, EachEditLeavesWhatTheSystemsWriteInPlaceLeaves)
{
    const std::string odd =
        "[POS]\nVestrim = 1234567890\n\n; a comment\nStoreId=POS01\n\n[ Order ]\nLastNo=1\n[POS]\nVestrim=dup\n";
    const std::string utf16 = std::string("\xFF\xFE[\0O\0R\0D\0E\0R\0]\0\r\0\n\0L\0a\0s\0t\0N\0o\0=\0001\0\r\0\n\0", 38);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder folder;
        const CString whole = folder.File("Whole.ini"), direct = folder.File("Direct.ini");
        ASSERT_TRUE(WriteWholeFile(whole, c.before));
        ASSERT_TRUE(WriteWholeFile(direct, c.before));
        EXPECT_TRUE(WriteProfileWhole(c.section, c.key, c.value, whole));
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, direct));
        EXPECT_EQ(Contents(whole), Contents(direct));
        EXPECT_EQ(GetFileAttributesA(whole + ".new"), INVALID_FILE_ATTRIBUTES) << "the copy is left beside the file";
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
