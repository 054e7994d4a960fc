// The update run's file moves: the swap of a file in use, and copies over files in the way.
#include "CScopedHandle.h"
#include "ModuleFiles.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

namespace {
// How a file is held open by another user while the swap runs.
enum Hold {
    FREE,
    RENAMABLE, // as Windows holds a running program's file: it may be renamed, not replaced or deleted
    LOCKED,    // opened without FILE_SHARE_DELETE: neither renamed nor replaced
};

// The hold lasts as long as the returned handle, so the caller keeps it in scope around the call
// under test. FILE_SHARE_DELETE is what lets someone else rename an open file; without it a rename
// or delete ends in a sharing violation.
CScopedHandle HoldFile(const char* path, Hold hold)
{
    if (hold == FREE) return CScopedHandle();
    DWORD share = FILE_SHARE_READ | (hold == RENAMABLE ? FILE_SHARE_DELETE : 0);
    return CScopedHandle(CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

// A file that cannot be read gives a marker no case writes as content, so one comparison covers
// both bytes and absence.
std::string Read(const char* path)
{
    std::string bytes;
    return ReadWholeFile(path, bytes) ? bytes : std::string("<none>");
}

// The bytes left at the aside path tell which moves took place: "copy" means the target never went
// there, "old" that it did and stayed, and no file that it went there, using up the copy, and was
// moved back.
TEST(ModuleFiles, SwapPutsTheNewFileInPlaceOrLeavesTheOldOne)
{
    struct Case {
        const char* what;
        Hold target, source;
        bool sourceThere;
        BOOL swapped;
        const char* targetAfter;
        const char* asideAfter;
        DWORD targetAttributes = FILE_ATTRIBUTE_NORMAL;
    };
    const Case cases[] = {
        { "nothing in the way: replaced in one move", FREE, FREE, true, TRUE, "new", "copy" },
        { "target runs: moved aside, new one follows", RENAMABLE, FREE, true, TRUE, "new", "old" },
        { "target read-only: moved aside, new one follows", RENAMABLE, FREE, true, TRUE, "new", "old",
          FILE_ATTRIBUTE_READONLY },
        { "target locked: nothing moves", LOCKED, FREE, true, FALSE, "old", "copy" },
        { "source cannot follow: target moved back", RENAMABLE, LOCKED, true, FALSE, "old", "<none>" },
        { "no source: nothing moves", RENAMABLE, FREE, false, FALSE, "old", "copy" },
    };
    for (const Case& c : cases) {
        CScratchFolder folder;
        CString target = folder.File("KestoOrderLauncher.exe"), source = target + ".download", aside = target + ".tmp";
        ASSERT_TRUE(WriteWholeFile(target, "old"));
        ASSERT_TRUE(WriteWholeFile(aside, "copy"));
        // Set after the content is written, as a read-only file cannot be opened for writing.
        ASSERT_TRUE(SetFileAttributesA(target, c.targetAttributes));
        if (c.sourceThere) {
            ASSERT_TRUE(WriteWholeFile(source, "new"));
        }
        BOOL swapped;
        {
            CScopedHandle heldTarget = HoldFile(target, c.target);
            // A missing source has nothing to open, so it is not held.
            CScopedHandle heldSource = HoldFile(source, c.sourceThere ? c.source : FREE);
            swapped = SwapFileIn(source, target, aside);
        }
        EXPECT_EQ(swapped, c.swapped) << c.what;
        EXPECT_EQ(Read(target), c.targetAfter) << c.what;
        EXPECT_EQ(Read(aside), c.asideAfter) << c.what;
        // The condition groups as (swapped or no source): a swap that worked used up the download,
        // while a failed one leaves it where it was.
        EXPECT_EQ(Read(source), c.swapped || !c.sourceThere ? "<none>" : "new") << c.what;
    }
}

TEST(ModuleFiles, CopyAndDeleteGetPastAttributesLeftByAnEarlierRun)
{
    const DWORD attributes[] = { FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY };
    for (DWORD a : attributes) {
        CScratchFolder folder;
        CString module = folder.File("KestoOrderLauncher.exe"), backup = module + ".tmp";
        // The explicit length carries the bytes beyond the NUL, where a plain C string would end.
        ASSERT_TRUE(WriteWholeFile(module, std::string("MZ\0\x90 launcher", 12)));
        ASSERT_TRUE(WriteWholeFile(backup, "stale backup"));
        ASSERT_TRUE(SetFileAttributesA(backup, a));
        // The module's own attributes are not the backup's: a read-only launcher is backed up too.
        ASSERT_TRUE(SetFileAttributesA(module, a));
        // Windows' own CopyFile is denied when the file in the way is hidden or read-only.
        EXPECT_TRUE(CopyFileThrough(module, backup)) << a;
        EXPECT_EQ(Read(backup), Read(module)) << a;
        // CopyFile also passes the source's attributes on, yet the backup must end with neither
        // bit.
        EXPECT_EQ(GetFileAttributesA(backup) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u) << a;

        ASSERT_TRUE(SetFileAttributesA(backup, a));
        EXPECT_TRUE(DeleteRunFile(backup)) << a;
        EXPECT_EQ(GetFileAttributesA(backup), INVALID_FILE_ATTRIBUTES) << a;
        // The answer says whether the file is gone, so a second delete succeeds too.
        EXPECT_TRUE(DeleteRunFile(backup)) << "nothing to delete";
        ASSERT_TRUE(SetFileAttributesA(module, FILE_ATTRIBUTE_NORMAL));
    }
}

TEST(ModuleFiles, HeldFilesAreNotReportedGone)
{
    CScratchFolder folder;
    CString path = folder.File("Module.dat");
    ASSERT_TRUE(WriteWholeFile(path, "in use"));
    CScopedHandle held = HoldFile(path, LOCKED);
    EXPECT_FALSE(DeleteRunFile(path));
    EXPECT_FALSE(CopyFileThrough(folder.File("missing.dat"), folder.File("copy.dat")));
    EXPECT_FALSE(FlushFileToDisk(folder.File("missing.dat")));
    // Flushing takes a handle with write access, which a hold that shares only reading would
    // refuse.
    held.Reset();
    EXPECT_TRUE(FlushFileToDisk(path));
    EXPECT_EQ(Read(path), "in use");
}
}
