// Module names of the update manifest: which are refused, where the accepted ones land.
#include "ModulePath.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

namespace {
struct NameCase {
    const char* name;
    const char* relative; // expected path below the folder, null when refused
};

const NameCase kNames[] = {
    { "KestoOrder.exe", "KestoOrder.exe" },
    { "resource/logo.png", "resource\\logo.png" },
    { "lib\\sub\\a.dll", "lib\\sub\\a.dll" },
    { ".hidden", ".hidden" },
    { "a..b.dll", "a..b.dll" },
    { "", nullptr },
    { "..", nullptr },
    { "../x.dll", nullptr },
    { "..\\x.dll", nullptr },
    { "sub/../../x.dll", nullptr },
    { "sub\\..\\x.dll", nullptr },
    { "./x.dll", nullptr },
    { ".\\x.dll", nullptr },
    { "sub/./x.dll", nullptr },
    { "sub/.", nullptr },
    { "...", nullptr },
    { ".../x.dll", nullptr },
    { "sub./x.dll", nullptr },
    { "x.dll.", nullptr },
    { "x.dll ", nullptr },
    { ".. /x.dll", nullptr },
    { "/x.dll", nullptr },
    { "\\x.dll", nullptr },
    { "\\\\server\\share\\x.dll", nullptr },
    { "//server/share/x.dll", nullptr },
    { "\\\\?\\C:\\x.dll", nullptr },
    { "C:\\x.dll", nullptr },
    { "C:/x.dll", nullptr },
    { "C:x.dll", nullptr },
    { "Z:..\\x.dll", nullptr },
    { "x.dll:stream", nullptr },
    { "sub//x.dll", nullptr },
    { "sub\\", nullptr },
    { "NUL", nullptr },
    { "con.txt", nullptr },
    { "sub/COM1.dll", nullptr },
    { "lpt9", nullptr },
    { "a*b.dll", nullptr },
    { "a?b.dll", nullptr },
    { "a\tb.dll", nullptr },
    // The run's own files beside a module: its backup and its download, in any case.
    { "KestoOrder.exe.tmp", nullptr },
    { "KestoOrder.exe.TMP", nullptr },
    { "sub/x.dll.download", nullptr },
    { "x.DownLoad", nullptr },
    { "cache.tmp/x.dll", nullptr },
    { ".tmp", nullptr },
    { "x.tmpl", "x.tmpl" },
    { "x.tmp.dll", "x.tmp.dll" },
    { "tmp", "tmp" },
    { "x.downloaded", "x.downloaded" },
};

TEST(ModulePath, NamesStayBelowTheProgramFolder)
{
    CScratchFolder folder;
    for (const NameCase& c : kNames) {
        CString path, reason;
        BOOL ok = MakeModulePath(folder.Path(), c.name, path, reason);
        if (c.relative) {
            EXPECT_TRUE(ok) << "'" << c.name << "' refused: " << (LPCSTR)reason;
            EXPECT_STREQ((LPCSTR)path, (LPCSTR)folder.File(c.relative)) << c.name;
        } else {
            EXPECT_FALSE(ok) << "'" << c.name << "' accepted as " << (LPCSTR)path;
            EXPECT_TRUE(path.IsEmpty()) << c.name;
            EXPECT_FALSE(reason.IsEmpty()) << c.name;
        }
    }
}

// A manifest's names in order, with the index of the entry each one repeats (-1 when accepted).
struct SequenceCase {
    const char* name;
    int sameAs;
};

TEST(ModuleNameRules, SecondNameOfTheSameFileIsRefused)
{
    CScratchFolder folder;
    const SequenceCase names[] = {
        { "KestoOrder.exe", -1 },
        { "kestoorder.EXE", 0 },
        { "sub/Print.dll", -1 },
        { "SUB\\print.dll", 2 },
        { "Sub/Print.dll", 2 },
        { "sub/Print2.dll", -1 },
        // Letters beyond ASCII fold as the file system folds them.
        { "\xa3\xc1.dll", -1 },           // full-width A in code page 949
        { "\xa3\xe1.dll", 6 },            // full-width a
        { "\xc7\xd1\xb1\xdb.dll", -1 }, // two Hangul syllables, which have no case
    };
    CModuleNameRules rules(folder.Path());
    std::vector<CString> accepted;
    for (const SequenceCase& c : names) {
        CString path, reason;
        BOOL ok = rules.Accept(c.name, path, reason);
        if (c.sameAs < 0) {
            EXPECT_TRUE(ok) << c.name << ": " << (LPCSTR)reason;
            accepted.push_back(path);
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_STREQ((LPCSTR)reason, "the same file as an earlier module") << c.name;
            EXPECT_TRUE(path.IsEmpty()) << c.name;
        }
    }
    EXPECT_EQ(accepted.size(), 5u);
}

TEST(ModuleNameRules, FilesOfTheRunItselfAreRefused)
{
    CScratchFolder folder;
    CModuleNameRules rules(folder.Path());
    rules.Reserve(folder.File("resource\\update.json"));
    rules.Reserve(folder.File("resource\\update.run"));
    for (const char* name : { "resource/update.json", "Resource\\UPDATE.JSON", "resource/update.run" }) {
        CString path, reason;
        EXPECT_FALSE(rules.Accept(name, path, reason)) << name;
        EXPECT_STREQ((LPCSTR)reason, "a file of the update run itself") << name;
    }
    CString path, reason;
    EXPECT_TRUE(rules.Accept("resource/update.json.bak", path, reason)) << (LPCSTR)reason;
    // A refused name takes no place: the rules still refuse the invalid one and accept others.
    EXPECT_FALSE(rules.Accept("../x.dll", path, reason));
    EXPECT_TRUE(rules.Accept("x.dll", path, reason));
}

TEST(ModulePath, NullNameAndTooLongPathAreRefused)
{
    CScratchFolder folder;
    CString path, reason;
    EXPECT_FALSE(MakeModulePath(folder.Path(), nullptr, path, reason));
    CString longName(std::string(MAX_PATH - folder.Path().GetLength() - 8, 'a'));
    EXPECT_FALSE(MakeModulePath(folder.Path(), longName, path, reason));
    EXPECT_STREQ((LPCSTR)reason, "path too long");
}

TEST(ModulePath, CreatesMissingParentsAndRemovesOnlyThose)
{
    CScratchFolder folder;
    CStringArray created;
    ASSERT_TRUE(CreateDirectoryA(folder.File("old"), nullptr));
    EXPECT_EQ(CreateDirectoryRecursively(folder.File("old\\a\\b"), &created), 0);
    ASSERT_EQ(created.GetSize(), 2);
    EXPECT_STREQ((LPCSTR)created[0], (LPCSTR)folder.File("old\\a"));
    EXPECT_STREQ((LPCSTR)created[1], (LPCSTR)folder.File("old\\a\\b"));
    CStringArray again;
    EXPECT_EQ(CreateDirectoryRecursively(folder.File("old/a/b/"), &again), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(again.GetSize(), 0);

    RemoveCreatedDirectories(created);
    EXPECT_EQ(GetFileAttributesA(folder.File("old\\a")), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(folder.File("old")), INVALID_FILE_ATTRIBUTES);
}

TEST(ModulePath, FolderBlockedByAFileFails)
{
    CScratchFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.File("blocker"), "x"));
    CStringArray created;
    int r = CreateDirectoryRecursively(folder.File("blocker\\sub"), &created);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(created.GetSize(), 0);
}
}
