// Module names of the update manifest: which are refused, where the accepted ones land.
#include "LauncherProcess.h"
#include "ModulePath.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <string>

// The launcher's program folder, which its rules for the programs' own files are built from.
char g_szProgramFolder[MAX_PATH];

namespace {
struct NameCase {
    const char* name;
    const char* relative; // expected path below the folder, null when refused
};

// The refused names fall into groups: dot parts, parts ending in a dot or space (which Windows
// drops, so "x.dll." would open "x.dll"), rooted, network and drive forms, a stream after a colon,
// empty parts, device names with or without an extension, and wildcards or control characters. An
// accepted name keeps its spelling, with "/" turned into "\".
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
    // Text of the code page only: one that does not convert and back names another file each time.
    { "\xb0\xa1.dll", "\xb0\xa1.dll" },
    { "a\xb0.dll", nullptr },      // a lead byte without its second byte
    { "\xff\xff.dll", nullptr },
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
            // A refusal leaves the path empty and gives a reason, so a caller has no half-built
            // path to use by mistake.
            EXPECT_TRUE(path.IsEmpty()) << c.name;
            EXPECT_FALSE(reason.IsEmpty()) << c.name;
        }
    }
}

// A manifest's names in order, with the index of the entry each one repeats (-1 when accepted).
struct SequenceCase {
    const char* name;
    // The loop checks only whether this is negative; the index shows the reader which entry is
    // repeated. "Sub/Print.dll" has 2 because "sub/Print.dll", the third entry, took that file
    // first.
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
    // One object takes the whole list, since Accept compares a name with those it accepted before.
    // The order therefore matters: the first spelling of a file wins and later ones are refused.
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
    // Nine names less the four repeats.
    EXPECT_EQ(accepted.size(), 5u);
}

TEST(ModuleNameRules, FilesOfTheRunItselfAreRefused)
{
    CScratchFolder folder;
    CModuleNameRules rules(folder.Path());
    // Reserve is given full paths while Accept is given manifest names, so the two meet only once
    // the name has become a path; letter case and the kind of slash make no difference.
    rules.Reserve(folder.File("resource\\update.json"));
    rules.Reserve(folder.File("resource\\update.run"));
    for (const char* name : { "resource/update.json", "Resource\\UPDATE.JSON", "resource/update.run" }) {
        CString path, reason;
        EXPECT_FALSE(rules.Accept(name, path, reason)) << name;
        EXPECT_STREQ((LPCSTR)reason, "a file of the update run itself") << name;
    }
    CString path, reason;
    // A reserved file blocks its own name only, not a longer one that begins with it.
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
    // With a backslash between, the path comes to 253 characters whatever the folder's length: for
    // a folder of 40 it is 40 + 1 + 212. That alone fits in MAX_PATH (260), but with the nine
    // characters of ".download" it would be 262 and no longer fit.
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
    // Parents come before their children. Removal has to go the other way, as Windows removes only
    // an empty folder.
    ASSERT_EQ(created.GetSize(), 2);
    EXPECT_STREQ((LPCSTR)created[0], (LPCSTR)folder.File("old\\a"));
    EXPECT_STREQ((LPCSTR)created[1], (LPCSTR)folder.File("old\\a\\b"));
    CStringArray again;
    // A folder already there has its own answer, and nothing is recorded for it, so a later
    // removal cannot take a folder this call did not make. Forward slashes and a slash at the end
    // are accepted too.
    EXPECT_EQ(CreateDirectoryRecursively(folder.File("old/a/b/"), &again), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(again.GetSize(), 0);

    RemoveCreatedDirectories(created);
    EXPECT_EQ(GetFileAttributesA(folder.File("old\\a")), INVALID_FILE_ATTRIBUTES);
    // "old" was there beforehand and so is not in the list; it stays although it is now empty.
    EXPECT_NE(GetFileAttributesA(folder.File("old")), INVALID_FILE_ATTRIBUTES);
}

TEST(ModulePath, FolderBlockedByAFileFails)
{
    CScratchFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.File("blocker"), "x"));
    CStringArray created;
    int r = CreateDirectoryRecursively(folder.File("blocker\\sub"), &created);
    EXPECT_NE(r, 0);
    // This code is the answer for a folder that is already there. A file in the way must not give
    // it, or a caller would take the folder as ready.
    EXPECT_NE(r, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(created.GetSize(), 0);
}

// The 8.3 short alias Windows gives the file or folder at path, as its last part.
std::string ShortAlias(const CString& path)
{
    char alias[MAX_PATH] = {};
    DWORD n = GetShortPathNameA(path, alias, MAX_PATH);
    // When the buffer is too small, GetShortPathName returns the size it needs instead of the
    // length written, so a result of MAX_PATH or more counts as failure, like 0.
    if (n == 0 || n >= MAX_PATH) return std::string();
    const char* slash = strrchr(alias, '\\');
    return slash ? slash + 1 : alias;
}

TEST(ModuleNameRules, NamesAreComparedAsTheDiskHoldsThem)
{
    CScratchFolder folder;
    // Set before ReserveProgramFiles runs below, which builds its paths from this global.
    lstrcpynA(g_szProgramFolder, folder.Path(), MAX_PATH);
    for (const char* file : { "KestoOrder.exe", "KestoOrderLauncher.exe", "Config.ini", "Wiltan_IF.dll", "a file.dat" })
        ASSERT_TRUE(WriteWholeFile(folder.File(file), "x"));
    ASSERT_TRUE(CreateDirectoryA(folder.File("plugins folder"), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.File("Log"), nullptr));
    // A hard link is a second directory entry for the same file. Its name has nothing in common
    // with the first, so only a look at the disk can tell that they are one.
    ASSERT_TRUE(CreateHardLinkA(folder.File("Second.exe"), folder.File("KestoOrder.exe"), nullptr));
    const std::string launcherAlias = ShortAlias(folder.File("KestoOrderLauncher.exe"));
    const std::string mainAlias = ShortAlias(folder.File("KestoOrder.exe"));
    const std::string folderAlias = ShortAlias(folder.File("plugins folder"));
    // Where a volume keeps no short names, the long name comes back. The alias cases would then
    // have nothing to test, so the test stops here.
    ASSERT_NE(launcherAlias, "KestoOrderLauncher.exe");
    ASSERT_NE(mainAlias, "");
    ASSERT_NE(folderAlias, "plugins folder");

    const char* const own = "a file or folder the programs write";
    const char* const shortName = "the short name of another file";
    // The aliases are known only at run time, hence std::string for the name. The accepted names
    // all differ, and the one below the folder's alias is "new2.dll" rather than "new.dll", so
    // that it is refused for the alias and not as a repeat.
    const struct {
        std::string name;
        const char* reason;  // null: accepted
    } cases[] = {
        { "KestoOrder.exe", nullptr },
        { "KestoOrderLauncher.exe", nullptr },
        { "Wiltan_IF.dll", nullptr },
        { "plugins folder/new.dll", nullptr },
        { "new/sub/x.dll", nullptr },
        { launcherAlias, shortName },
        { mainAlias, shortName },
        { folderAlias + "/new2.dll", shortName },
        { "Second.exe", "another name of KestoOrder.exe" },
        { "plugins folder", "a folder" },
        { "a file.dat/x.dll", "a file in place of a folder" },
        { "resource", own },
        { "Log", own },
        { "log/x.dll", own },
        { "Log\\WiltanLog\\20261214\\KESTOORDER_EXE_20261214.log", own },
        { "Config.ini", own },
        { "CONFIG.ini", own },
        { "Config.ini.new", own },
        { "PrintJournal.dat", own },
        { "PrintJournal.dat.new", own },
        { "resource/update.json", "a file of the update run itself" },
        { "resource/update.run", "a file of the update run itself" },
        { "resource/update.run.unread", "a file of the update run itself" },
        { "resource/menu.png", nullptr },
        { "Logs/x.dll", nullptr },
    };
    CModuleNameRules rules(folder.Path());
    // The reserved places differ in reach: "Log" covers everything below it but not "Logs", while
    // "resource" is refused as a name of its own and still lets "resource/menu.png" through.
    ReserveProgramFiles(rules);
    for (const auto& c : cases) {
        CString path, reason;
        const BOOL ok = rules.Accept(c.name.c_str(), path, reason);
        if (!c.reason) {
            EXPECT_TRUE(ok) << c.name << ": " << (LPCSTR)reason;
        } else {
            EXPECT_FALSE(ok) << c.name;
            // The text is compared as well, since a name refused by the wrong rule would otherwise
            // pass. The alias of KestoOrder.exe, for one, must be reported as a short name
            // although that file was accepted earlier in the list.
            EXPECT_STREQ(c.reason, reason) << c.name;
            EXPECT_TRUE(path.IsEmpty()) << c.name;
        }
    }
}
}
