// WriteProfileWhole: the system's profile edits, made whole; a kill in the middle of a write.
#include "CScopedHandle.h"
#include "ProfileWrite.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <string>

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

// The copy is edited by the system's own profile code: the file comes out byte for byte as the
// system's write in place makes it, for every kind of edit.
TEST(ProfileWriteTest, EachEditLeavesTheFileAsTheSystemsWriteInPlaceDoes)
{
    const EditCase cases[] = {
        {"a new value", "ORDER", "LastNo", "65"},
        {"a key in another case", "order", "lastno", "66"},
        {"a new key", "PRINTER", "Printer2Name", "\xC4\xAB\xBF\xEE\xC5\xCD"},
        {"a new section", "FLOOD", "K1", "v"},
        {"a key deleted", "POS", "StoreId", nullptr},
        {"a section deleted", "POS", nullptr, nullptr},
        {"an empty value", "STORE", "Tel", ""},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder folder;
        const CString whole = folder.File("Whole.ini"), direct = folder.File("Direct.ini");
        ASSERT_TRUE(WriteWholeFile(whole, kConfig));
        ASSERT_TRUE(WriteWholeFile(direct, kConfig));
        EXPECT_TRUE(WriteProfileWhole(c.section, c.key, c.value, whole));
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, direct));
        std::string a, b;
        ASSERT_TRUE(ReadWholeFile(whole, a));
        ASSERT_TRUE(ReadWholeFile(direct, b));
        EXPECT_EQ(a, b);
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
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    *strrchr(exe, '\\') = '\0';
    CScratchFolder folder;
    const CString path = folder.File("Config.ini");
    ASSERT_TRUE(WriteWholeFile(path, kConfig));
    unsigned seed = GetTickCount();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        CString command;
        command.Format("\"%s\\profile_writer.exe\" whole \"%s\"", exe, (LPCSTR)path);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        std::string line = (LPCSTR)command;
        ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CScopedHandle process(pi.hProcess), thread(pi.hThread);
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
