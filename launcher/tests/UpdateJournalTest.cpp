// The record of an update run under way: what is written, and what a cut-off record still gives.
#include "CScopedHandle.h"
#include "TestSupport.h"
#include "UpdateJournal.h"
#include <gtest/gtest.h>

namespace {
// Leaves valid at 0, so that a 1 found after reading can only come from the reader.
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
    // Bytes beyond ASCII, a space and both kinds of slash: names go into the record as they are
    // spelled, not as paths.
    UpdateModuleList list = { Module("KestoOrder.exe", 1), Module("resource/\xb8\xde\xb4\xba.png", 0),
                              Module("sub\\a b.dll", 1) };
    const std::string lines = "1|KestoOrder.exe\r\n0|resource/\xb8\xde\xb4\xba.png\r\n1|sub\\a b.dll\r\n";
    // Written in the replacing phase, then over it in the clean-up phase, then back.
    const std::pair<UpdateRunPhase, std::string> writes[] = {
        { UPDATE_RUN_REPLACING, lines },
        { UPDATE_RUN_CLEANUP, lines + "phase|cleanup\r\n" },
        { UPDATE_RUN_REPLACING, lines },
    };
    // Each pass writes to the same path. The third record is shorter than the second, so a phase
    // line left over from it would show in the bytes.
    for (const auto& w : writes) {
        ASSERT_TRUE(WriteUpdateJournal(path, list, w.first));
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(path, bytes));
        EXPECT_EQ(bytes, w.second);
        // Written beside its place and moved there: no copy is left.
        EXPECT_EQ(GetFileAttributesA(path + ".tmp"), INVALID_FILE_ATTRIBUTES);

        UpdateModuleList read;
        // Starts as the opposite of what is expected, so the check fails if the reader leaves it
        // untouched.
        UpdateRunPhase phase = w.first == UPDATE_RUN_CLEANUP ? UPDATE_RUN_REPLACING : UPDATE_RUN_CLEANUP;
        ASSERT_TRUE(ReadUpdateJournal(path, read, phase));
        EXPECT_EQ(phase, w.first);
        ASSERT_EQ(read.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_STREQ((LPCSTR)read[i].name, (LPCSTR)list[i].name);
            EXPECT_EQ(read[i].installed, list[i].installed);
            EXPECT_EQ(read[i].valid, 1);
        }
    }
}

TEST(UpdateJournal, ReadingKeepsOnlyWholeLinesOfItsForm)
{
    struct Case {
        const char* bytes;
        std::vector<std::pair<const char*, int>> modules;
        UpdateRunPhase phase;
    };
    // A line counts only once its CR LF is there, because a cut-off tail such as "1|B.d" could
    // pass for a shorter name. The case starting with "2|A.dll" goes through the malformed lines
    // in turn: an unknown flag, no bar, no name, a blank line and no flag. Each is skipped and
    // reading goes on, so "0|C.dll" is still found.
    const Case cases[] = {
        { "", {}, UPDATE_RUN_REPLACING },
        { "1|A.dll\r\n1|B.d", { { "A.dll", 1 } }, UPDATE_RUN_REPLACING },     // cut off in the second line
        { "1|A.dll\r\n0|B.dll\r", { { "A.dll", 1 } }, UPDATE_RUN_REPLACING }, // cut off between CR and LF
        { "1|A.dll\r\n0|B.dll\r\n", { { "A.dll", 1 }, { "B.dll", 0 } }, UPDATE_RUN_REPLACING },
        { "2|A.dll\r\n1A.dll\r\n1|\r\n\r\n|A.dll\r\n0|C.dll\r\n", { { "C.dll", 0 } }, UPDATE_RUN_REPLACING },
        { "1|A.dll\n0|B.dll\n", {}, UPDATE_RUN_REPLACING },                   // no CR: not a line of ours
        { "1|A.dll\r\nphase|cleanup\r\n", { { "A.dll", 1 } }, UPDATE_RUN_CLEANUP },
        // Only the whole line says the clean-up phase.
        { "1|A.dll\r\nphase|cleanup", { { "A.dll", 1 } }, UPDATE_RUN_REPLACING },
        { "1|A.dll\r\nphase|clean\r\nphase|cleanup now\r\n", { { "A.dll", 1 } }, UPDATE_RUN_REPLACING },
    };
    for (const Case& c : cases) {
        CScratchFolder folder;
        CString path = folder.File("update.run");
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        UpdateModuleList read;
        UpdateRunPhase phase = c.phase == UPDATE_RUN_CLEANUP ? UPDATE_RUN_REPLACING : UPDATE_RUN_CLEANUP;
        // Success means that the record could be read, not that it names a module: an empty file
        // and one without a whole line succeed too, with an empty list.
        ASSERT_TRUE(ReadUpdateJournal(path, read, phase)) << c.bytes;
        EXPECT_EQ(phase, c.phase) << c.bytes;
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
    // Filled beforehand to show that a failed read empties the list, so no module of an earlier
    // read is taken for one of this record.
    UpdateModuleList read = { Module("left over", 1) };
    UpdateRunPhase phase = UPDATE_RUN_CLEANUP;
    EXPECT_FALSE(ReadUpdateJournal(folder.File("none.run"), read, phase));
    EXPECT_TRUE(read.empty());
    // A folder in the way: nothing written, nothing left.
    ASSERT_TRUE(CreateDirectoryA(folder.File("blocked"), nullptr));
    // The parent folder is missing, and the write fails rather than creating it.
    EXPECT_FALSE(WriteUpdateJournal(folder.File("blocked\\missing\\update.run"), { Module("A.dll", 1) },
                                    UPDATE_RUN_REPLACING));
    EXPECT_FALSE(WriteUpdateJournal(folder.File("blocked"), { Module("A.dll", 1) }, UPDATE_RUN_REPLACING));
    EXPECT_NE(GetFileAttributesA(folder.File("blocked")) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // The new record is written beside its place before it is moved there. When the folder stops
    // that move, the copy must be removed again.
    EXPECT_EQ(GetFileAttributesA(folder.File("blocked.tmp")), INVALID_FILE_ATTRIBUTES);
}

TEST(UpdateJournal, RecordThatCannotBeReplacedStaysAsItWas)
{
    // A record held open by a reader cannot be replaced: the clean-up phase is then not recorded,
    // and what was there before is still whole.
    CScratchFolder folder;
    CString path = folder.File("update.run");
    ASSERT_TRUE(WriteUpdateJournal(path, { Module("A.dll", 1), Module("B.dll", 0) }, UPDATE_RUN_REPLACING));
    {
        // Without FILE_SHARE_DELETE the open record can be neither replaced nor deleted, so the
        // move of the new one over it fails.
        CScopedHandle reader(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(reader.IsValid());
        EXPECT_FALSE(WriteUpdateJournal(path, { Module("A.dll", 1), Module("B.dll", 0) }, UPDATE_RUN_CLEANUP));
    }
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    // No phase line: a reader still sees the replacing phase, the last one that was recorded.
    EXPECT_EQ(bytes, "1|A.dll\r\n0|B.dll\r\n");
    EXPECT_EQ(GetFileAttributesA(path + ".tmp"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(RemoveUpdateJournal(path));
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
}

TEST(UpdateJournal, DigestsOfWhatTheRunWroteGoBesideTheirModules)
{
    CScratchFolder folder;
    CString path = folder.File("update.run");
    // 32 hex digits in both cases of letter, to show that the digest is kept as written and not
    // folded.
    const char* const digest = "0123456789abcdef0123456789ABCDEF";
    UpdateModuleList list = { Module("KestoOrder.exe", 1), Module("resource/new.png", 0), Module("later.dll", 0) };
    list[1].written = digest;
    ASSERT_TRUE(WriteUpdateJournal(path, list, UPDATE_RUN_REPLACING));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    // Only a module with a digest gets a "w" line, directly after its own. The line repeats the
    // name, which is how the reader finds the module it belongs to.
    EXPECT_EQ(bytes, std::string("1|KestoOrder.exe\r\n0|resource/new.png\r\nw|") + digest + "|resource/new.png\r\n0|later.dll\r\n");

    // Only a whole digest line of a module named before it counts.
    const struct {
        std::string bytes;
        const char* written;  // of B.dll
    } cases[] = {
        { std::string("0|B.dll\r\nw|") + digest + "|B.dll\r\n", digest },
        { std::string("w|") + digest + "|B.dll\r\n0|B.dll\r\n", "" },
        { std::string("0|B.dll\r\nw|") + digest + "|C.dll\r\n", "" },
        { std::string("0|B.dll\r\nw|") + digest + "|B.dll", "" },
        { std::string("0|B.dll\r\nw|") + std::string(digest).substr(1) + "|B.dll\r\n", "" },
        { "0|B.dll\r\nw|0123456789abcdef0123456789abcdeg|B.dll\r\n", "" },
        { "0|B.dll\r\nw||B.dll\r\n", "" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        UpdateModuleList read;
        UpdateRunPhase phase = UPDATE_RUN_CLEANUP;
        ASSERT_TRUE(ReadUpdateJournal(path, read, phase)) << c.bytes;
        // A digest line that does not count costs only the digest: the module itself is still
        // read, and a "w" line for "C.dll" adds no module.
        ASSERT_EQ(read.size(), 1u) << c.bytes;
        EXPECT_STREQ((LPCSTR)read[0].name, "B.dll") << c.bytes;
        EXPECT_STREQ((LPCSTR)read[0].written, c.written) << c.bytes;
    }
}

TEST(UpdateJournal, RecordThatCannotBeReadIsSetAside)
{
    CScratchFolder folder;
    const CString aside = folder.File("update.run.unread");
    // Too large to be a record of ours, and a folder in its place.
    ASSERT_TRUE(WriteWholeFile(folder.File("large.run"), std::string((1 << 20) + 1, 'x')));
    ASSERT_TRUE(CreateDirectoryA(folder.File("folder.run"), nullptr));
    for (const char* name : { "large.run", "folder.run" }) {
        const CString path = folder.File(name);
        UpdateModuleList read;
        UpdateRunPhase phase = UPDATE_RUN_REPLACING;
        EXPECT_FALSE(ReadUpdateJournal(path, read, phase)) << name;
        // The aside path may hold a plain file or a folder, and DeleteFile does not remove
        // folders, so both calls are made. With the place cleared, what is found there afterwards
        // came from this pass.
        RemoveTree(aside);
        DeleteFileA(aside);
        EXPECT_TRUE(SetAsideUpdateJournal(path, aside)) << name;
        EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << name;
        EXPECT_NE(GetFileAttributesA(aside), INVALID_FILE_ATTRIBUTES) << name;
    }
    // One set aside earlier is replaced; nothing at the place is nothing to do.
    ASSERT_TRUE(WriteWholeFile(folder.File("again.run"), "1|A.dll"));
    // The last pass left a folder here, which would keep the plain file from being written.
    RemoveTree(aside);
    ASSERT_TRUE(WriteWholeFile(aside, "older"));
    EXPECT_TRUE(SetAsideUpdateJournal(folder.File("again.run"), aside));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(aside, bytes));
    EXPECT_EQ(bytes, "1|A.dll");
    // The record was moved away by the call before, so its place is empty now, and that counts as
    // success.
    EXPECT_TRUE(SetAsideUpdateJournal(folder.File("again.run"), aside));
}
}
