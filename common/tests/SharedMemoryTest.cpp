// CSharedMngr and CSharedMemory::SetSharedMemory: what a reader of the mapping sees, in this process
// and in another one, across re-creation, cuts, held mappings and failures.
#include "CScopedHandle.h"
#include "CSharedMngr.h"
#include "CSimpleLog.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The mapping names SetSharedMemory forms: this test program's file name and a key.
std::string ExeName()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// Keys unique to this run, so a mapping left by another test program never answers.
std::string Key(const char* name)
{
    char key[96];
    snprintf(key, sizeof key, "%s-%lu.ini", name, GetCurrentProcessId());
    return key;
}

std::string MappingName(const std::string& key) { return ExeName() + "_" + key; }

// An outside reader's handle on a mapping, opened by name.
struct Reader {
    explicit Reader(const std::string& name) : mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str())) {}
    bool IsOpen() const { return mapping.IsValid(); }
    // count bytes from the start; "" when the mapping or the view is missing.
    std::string Read(size_t count) const
    {
        if (!IsOpen()) return "";
        void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
        if (!view) return "";
        std::string bytes((const char*)view, count);
        UnmapViewOfFile(view);
        return bytes;
    }
    CScopedHandle mapping;
};

std::string ReadByName(const std::string& name, size_t count) { return Reader(name).Read(count); }

// Publishes the way the settings window does: mapping of the text's length, then the text.
bool Publish(CSharedMngr& mngr, const std::string& key, const CString& text)
{
    return mngr.Create(ExeName().c_str(), key.c_str(), (DWORD)text.GetLength()) == 1 &&
           CSharedMemory::SetSharedMemory(key.c_str(), text) == 1;
}

class SharedMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { StartTestLog(); }
};

TEST_F(SharedMemoryTest, TextIsReadBackByNameWithoutTerminator)
{
    const std::string key = Key("read");
    CSharedMngr mngr;
    const CString text = "{\n   \"Name\" : \"프린터1\"\n}\n";
    ASSERT_TRUE(Publish(mngr, key, text));
    EXPECT_TRUE(mngr.IsOpen());
    EXPECT_EQ(mngr.GetName(), CString(MappingName(key).c_str()));
    EXPECT_EQ(mngr.GetSize(), (DWORD)text.GetLength());
    // The mapping holds the text and nothing more: the rest of its page is zero, no terminator of ours.
    const std::string page = ReadByName(MappingName(key), 4096);
    EXPECT_EQ(page.substr(0, (size_t)text.GetLength()), text.str());
    EXPECT_EQ(page.substr((size_t)text.GetLength()), std::string(4096 - text.GetLength(), '\0'));
}

TEST_F(SharedMemoryTest, AnotherProcessReadsTheText)
{
    const std::string key = Key("process");
    CSharedMngr mngr;
    const CString text = "{ \"PrinterInfo\" : [ 1, 2 ], \"MenuNameSize\" : \"기본\" }";
    ASSERT_TRUE(Publish(mngr, key, text));

    CScratchFolder dir;
    const CString out = dir.File("read.bin");
    CString args;
    args.Format("\"%s\" %d \"%s\"", MappingName(key).c_str(), text.GetLength(), (LPCSTR)out);
    CScopedHandle process(StartTestProgram("shared_memory_reader.exe", args));
    ASSERT_TRUE(process.IsValid());
    ASSERT_EQ(WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process.Get(), &code);
    ASSERT_EQ(code, 0u);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(out, bytes));
    EXPECT_EQ(bytes, text.str());
}

TEST_F(SharedMemoryTest, SameLengthKeepsTheMappingAndOverwritesInPlace)
{
    const std::string key = Key("same");
    CSharedMngr mngr;
    ASSERT_TRUE(Publish(mngr, key, "AAAAAAAA"));
    // A second Create of the same name and size keeps the mapping: a re-created one would be zeros.
    ASSERT_EQ(mngr.Create(ExeName().c_str(), key.c_str(), 8), 1);
    EXPECT_EQ(ReadByName(MappingName(key), 8), "AAAAAAAA");
    ASSERT_EQ(CSharedMemory::SetSharedMemory(key.c_str(), "BBBBBBBB"), 1);
    EXPECT_EQ(ReadByName(MappingName(key), 8), "BBBBBBBB");
}

TEST_F(SharedMemoryTest, NewLengthRecreatesTheMappingZeroFilled)
{
    const std::string key = Key("longer");
    CSharedMngr mngr;
    ASSERT_TRUE(Publish(mngr, key, "0123456789"));
    ASSERT_EQ(mngr.Create(ExeName().c_str(), key.c_str(), 16), 1);
    EXPECT_EQ(mngr.GetSize(), 16u);
    EXPECT_EQ(ReadByName(MappingName(key), 16), std::string(16, '\0'));
    ASSERT_EQ(CSharedMemory::SetSharedMemory(key.c_str(), "ABCDEFGHIJKLMNOP"), 1);
    EXPECT_EQ(ReadByName(MappingName(key), 16), "ABCDEFGHIJKLMNOP");
    // Shorter again: a new mapping of the shorter length, nothing of the old text behind it.
    ASSERT_TRUE(Publish(mngr, key, "xyz"));
    EXPECT_EQ(ReadByName(MappingName(key), 16), std::string("xyz") + std::string(13, '\0'));
}

TEST_F(SharedMemoryTest, TextLongerThanTheMappingIsCutAtTheViewsEnd)
{
    // The view of a 5-byte mapping is one page: a longer text fills it and stops there.
    const std::string key = Key("cut");
    CSharedMngr mngr;
    ASSERT_EQ(mngr.Create(ExeName().c_str(), key.c_str(), 5), 1);
    Reader reader(MappingName(key));
    ASSERT_TRUE(reader.IsOpen());
    std::string text;
    for (int i = 0; i < 10000; ++i) text += (char)('A' + i % 26);
    ASSERT_EQ(CSharedMemory::SetSharedMemory(key.c_str(), CString(text.c_str())), 1);
    EXPECT_EQ(reader.Read(4096), text.substr(0, 4096));
}

TEST_F(SharedMemoryTest, MappingHeldByAReaderIsReusedForALongerText)
{
    // An outside reader keeps the old mapping open, so the re-creation hands that one back, and
    // the text goes into it from the start.
    const std::string key = Key("held");
    CSharedMngr mngr;
    ASSERT_TRUE(Publish(mngr, key, "12345678"));
    Reader reader(MappingName(key));
    ASSERT_TRUE(reader.IsOpen());
    ASSERT_EQ(mngr.Create(ExeName().c_str(), key.c_str(), 20), 1);
    EXPECT_EQ(mngr.GetSize(), 20u);
    ASSERT_EQ(CSharedMemory::SetSharedMemory(key.c_str(), "ABCDEFGHIJKLMNOPQRST"), 1);
    EXPECT_EQ(reader.Read(8), "ABCDEFGH");
}

TEST_F(SharedMemoryTest, ShorterTextZeroesTheRestOfTheView)
{
    // Written straight into the mapping, and through a re-creation that a reader holding the old
    // mapping turns into the old mapping: either way nothing of the longer text stays behind.
    const std::string key = Key("shorter");
    CSharedMngr mngr;
    ASSERT_TRUE(Publish(mngr, key, "0123456789"));
    ASSERT_EQ(CSharedMemory::SetSharedMemory(key.c_str(), "abc"), 1);
    EXPECT_EQ(ReadByName(MappingName(key), 4096), std::string("abc") + std::string(4093, '\0'));

    ASSERT_TRUE(Publish(mngr, key, "0123456789"));
    Reader reader(MappingName(key));
    ASSERT_TRUE(reader.IsOpen());
    ASSERT_TRUE(Publish(mngr, key, "xy"));
    EXPECT_EQ(reader.Read(4096), std::string("xy") + std::string(4094, '\0'));
}

TEST_F(SharedMemoryTest, DestructorClosesAndANewOwnerStartsAfresh)
{
    const std::string key = Key("close");
    {
        CSharedMngr mngr;
        ASSERT_TRUE(Publish(mngr, key, "first"));
        ASSERT_TRUE(Reader(MappingName(key)).IsOpen());
    }
    EXPECT_FALSE(Reader(MappingName(key)).IsOpen());
    EXPECT_EQ(CSharedMemory::SetSharedMemory(key.c_str(), "late"), 0);

    CSharedMngr again;
    ASSERT_EQ(again.Create(ExeName().c_str(), key.c_str(), 5), 1);
    EXPECT_EQ(ReadByName(MappingName(key), 5), std::string(5, '\0'));
    ASSERT_EQ(CSharedMemory::SetSharedMemory(key.c_str(), "again"), 1);
    EXPECT_EQ(ReadByName(MappingName(key), 5), "again");
}

TEST_F(SharedMemoryTest, AnotherNameClosesTheOldMapping)
{
    const std::string first = Key("first"), second = Key("second");
    CSharedMngr mngr;
    ASSERT_TRUE(Publish(mngr, first, "one"));
    ASSERT_TRUE(Publish(mngr, second, "two"));
    EXPECT_FALSE(Reader(MappingName(first)).IsOpen());
    EXPECT_EQ(ReadByName(MappingName(second), 3), "two");
}

TEST_F(SharedMemoryTest, FailuresAreLoggedAndReturnZero)
{
    const std::string key = Key("fail");
    CSharedMngr mngr;
    // An empty text cannot be published: the mapping of size 0 is refused.
    EXPECT_EQ(mngr.Create(ExeName().c_str(), key.c_str(), 0), 0);
    EXPECT_FALSE(mngr.IsOpen());
    const std::string created = "[CSharedMngr::Create] CreateFileMapping [" + MappingName(key) + "] Fail... [0x";
    EXPECT_NE(TestLogText().find(created), std::string::npos);

    // A renamed executable: the window's owner name no longer matches the program's file name.
    ASSERT_EQ(mngr.Create("KestoOrder.exe", key.c_str(), 4), 1);
    EXPECT_EQ(CSharedMemory::SetSharedMemory(key.c_str(), "text"), 0);
    const std::string opened =
        "[CSharedMemory::SetSharedMemory] OpenFileMapping [" + MappingName(key) + "] Fail... [0x00000002]";
    EXPECT_NE(TestLogText().find(opened), std::string::npos);
    EXPECT_EQ(ReadByName("KestoOrder.exe_" + key, 4), std::string(4, '\0'));
}

} // namespace
