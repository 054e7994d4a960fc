// CMD5Checksum: RFC 1321's test suite as files, block boundaries, sharing violations, missing files.
#include "CMD5Checksum.h"
#include "CScopedHandle.h"
#include "ErrorText.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <string>

namespace {
// One file's bytes and the digest expected of them. The digest is compared with case, so the table
// holds lowercase hex.
struct DigestCase {
    std::string content;
    const char* md5;
};

TEST(CMD5Checksum, DigestsOfFiles)
{
    // The lengths step just past a block's end as well as onto it: 2098177 is two reads of 1048576
    // plus 1025, which leaves one full 1024-byte block and a single byte.
    const DigestCase cases[] = {
        // RFC 1321, appendix A.5
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // around the 1024-byte read blocks
        {std::string(1024, 'a'), "c9a34cfc85d982698c6ac89f76071abd"},
        {std::string(1025, 'a'), "ae187e1febee2a150b64849c32d566ca"},
        {std::string(2048, 'a'), "b7ea2d21ad2ef3e28085d30247603e0b"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
        // around the 1 MiB reads beneath them
        {std::string(1048576, 'a'), "7202826a7791073fe2787f0c94603278"},
        {std::string(2098177, 'a'), "ed2873f6b35f54fc300b2e3b2c0857b8"},
        {"케스토오더", "0a3de4a5458cdcc3d51a33e895d29442"}, // the code page 949 bytes
    };
    CScratchFolder dir;
    const CString path = dir.File("digest.bin");
    for (const DigestCase& c : cases) {
        // Every case reuses one path, so the write must replace the former content entirely: the
        // short last text follows one of 2098177 bytes, and any remainder would change its digest.
        // It also needs the digest before it to have let go of the file.
        ASSERT_TRUE(WriteWholeFile(path, c.content));
        CString out;
        EXPECT_EQ(1, CMD5Checksum::GetFileMD5(path, out)) << c.content.size();
        // Cut to 20 bytes so that a failure does not print a megabyte of text.
        EXPECT_STREQ(c.md5, out) << c.content.substr(0, 20);
    }
}

TEST(CMD5Checksum, OpenFileIsReadFromItsPosition)
{
    CScratchFolder dir;
    const CString path = dir.File("offset.bin");
    ASSERT_TRUE(WriteWholeFile(path, "xyabc"));
    CScopedHandle f(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(f.IsValid());
    // Skips "xy". The expected digest is that of "abc" alone, so a rewind to the start before
    // reading would fail here.
    SetFilePointer(f.Get(), 2, nullptr, FILE_BEGIN);
    CString out;
    EXPECT_EQ(1, CMD5Checksum::GetFileMD5(f.Get(), out));
    EXPECT_STREQ("900150983cd24fb0d6963f7d28e17f72", out);
}

// The digest denies writers while it reads: any other handle with write access, or one that does
// not share reading, makes it fail with the system's sharing-violation text.
TEST(CMD5Checksum, FileHeldByAnotherHandle)
{
    // Windows checks sharing both ways: a holder that writes but shares reading still fails,
    // because the digest's own open does not allow a writer beside it.
    const struct {
        DWORD access;
        DWORD share;
        bool readable;
    } cases[] = {
        {GENERIC_WRITE, 0, false},
        {GENERIC_WRITE, FILE_SHARE_WRITE, false},
        {GENERIC_WRITE, FILE_SHARE_READ, false},
        {GENERIC_READ, 0, false},
        {GENERIC_READ, FILE_SHARE_READ, true},
    };
    CScratchFolder dir;
    const CString path = dir.File("held.bin");
    ASSERT_TRUE(WriteWholeFile(path, "abc"));
    for (const auto& c : cases) {
        // Lives for one pass only; still open in the next, it would make that case's own open
        // fail.
        CScopedHandle other(CreateFileA(path, c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(other.IsValid());
        // Filled beforehand to show that a failure replaces the text too.
        CString out = "stale";
        EXPECT_EQ(c.readable ? 1 : 0, CMD5Checksum::GetFileMD5(path, out)) << c.access << "/" << c.share;
        if (c.readable)
            EXPECT_STREQ("900150983cd24fb0d6963f7d28e17f72", out);
        else
            EXPECT_STREQ(GetErrorText(ERROR_SHARING_VIOLATION), out);
    }
}

TEST(CMD5Checksum, MissingFileGivesTheNotFoundText)
{
    CScratchFolder dir;
    CString out = "stale";
    EXPECT_EQ(0, CMD5Checksum::GetFileMD5(dir.File("none.bin"), out));
    EXPECT_STREQ(GetErrorText(ERROR_FILE_NOT_FOUND), out);
    // Two empty texts would also compare equal above.
    EXPECT_FALSE(out.IsEmpty());
    // Here the folder itself is missing, which Windows reports with a different code than a
    // missing file.
    EXPECT_EQ(0, CMD5Checksum::GetFileMD5(dir.File("no\\such\\folder.bin"), out));
    EXPECT_STREQ(GetErrorText(ERROR_PATH_NOT_FOUND), out);
    // The cast chooses the path overload, since a bare nullptr would fit the handle one as well.
    EXPECT_EQ(0, CMD5Checksum::GetFileMD5((const char*)nullptr, out));
}
}
