// The record of an update run under way: what is written, and what a cut-off record still gives.
#include "TestSupport.h"
#include "UpdateJournal.h"
#include <gtest/gtest.h>

namespace {
UpdateModuleInfo Module(const char* name, int installed)
{
    UpdateModuleInfo info;
    info.name = name;
    info.installed = installed;
    return info;
}

TEST(UpdateJournal, WritesOneLineAModuleAndReadsThemBack)
{
    CScratchFolder folder;
    CString path = folder.File("update.run");
    UpdateModuleList list = { Module("KestoOrder.exe", 1), Module("resource/\xb8\xde\xb4\xba.png", 0),
                              Module("sub\\a b.dll", 1) };
    ASSERT_TRUE(WriteUpdateJournal(path, list));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "1|KestoOrder.exe\r\n0|resource/\xb8\xde\xb4\xba.png\r\n1|sub\\a b.dll\r\n");

    UpdateModuleList read;
    ASSERT_TRUE(ReadUpdateJournal(path, read));
    ASSERT_EQ(read.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_STREQ((LPCSTR)read[i].name, (LPCSTR)list[i].name);
        EXPECT_EQ(read[i].installed, list[i].installed);
        EXPECT_EQ(read[i].valid, 1);
    }
}

TEST(UpdateJournal, ReadingKeepsOnlyWholeLinesOfItsForm)
{
    struct Case {
        const char* bytes;
        std::vector<std::pair<const char*, int>> modules;
    };
    const Case cases[] = {
        { "", {} },
        { "1|A.dll\r\n1|B.d", { { "A.dll", 1 } } },             // cut off in the second line
        { "1|A.dll\r\n0|B.dll\r", { { "A.dll", 1 } } },         // cut off between CR and LF
        { "1|A.dll\r\n0|B.dll\r\n", { { "A.dll", 1 }, { "B.dll", 0 } } },
        { "2|A.dll\r\n1A.dll\r\n1|\r\n\r\n|A.dll\r\n0|C.dll\r\n", { { "C.dll", 0 } } },
        { "1|A.dll\n0|B.dll\n", {} },                           // no CR: not a line of ours
    };
    for (const Case& c : cases) {
        CScratchFolder folder;
        CString path = folder.File("update.run");
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        UpdateModuleList read;
        ASSERT_TRUE(ReadUpdateJournal(path, read)) << c.bytes;
        ASSERT_EQ(read.size(), c.modules.size()) << c.bytes;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_STREQ((LPCSTR)read[i].name, c.modules[i].first) << c.bytes;
            EXPECT_EQ(read[i].installed, c.modules[i].second) << c.bytes;
        }
    }
}

TEST(UpdateJournal, MissingOrUnwritableRecord)
{
    CScratchFolder folder;
    UpdateModuleList read = { Module("left over", 1) };
    EXPECT_FALSE(ReadUpdateJournal(folder.File("none.run"), read));
    EXPECT_TRUE(read.empty());
    // A folder in the way: nothing written, nothing left.
    ASSERT_TRUE(CreateDirectoryA(folder.File("blocked"), nullptr));
    EXPECT_FALSE(WriteUpdateJournal(folder.File("blocked\\missing\\update.run"), { Module("A.dll", 1) }));
    EXPECT_FALSE(WriteUpdateJournal(folder.File("blocked"), { Module("A.dll", 1) }));
    EXPECT_NE(GetFileAttributesA(folder.File("blocked")) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}
}
