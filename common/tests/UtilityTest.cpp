// Message boxes on their own threads, ToastPush through its hook, processes and program files.
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "MessageBoxUtil.h"
#include "ProcessUtil.h"
#include "TestSupport.h"
#include "ToastPush.h"
#include "WaitUtil.h"
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Runs the message box, ToastPush, process and file helpers against the real thing: windows and
// files on this machine and the test program's own executable. The box helpers form a chain:
// KestoBoxes enumerates through this callback, WaitForBoxes polls it until enough boxes are open,
// BoxText reads one and CloseBox dismisses it. A box test has to close what it opened, because the
// tests compare exact box counts. The ToastPush test swaps handlers and reads the outcome from
// g_pushed and from the shared log, which is searched for whole entries because other tests write
// to it too.
BOOL CALLBACK CollectKestoBox(HWND hwnd, LPARAM lp)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = {}, title[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    GetWindowTextA(hwnd, title, sizeof title);
    // "#32770" is the system's window class for dialogs, message boxes included. The process check
    // keeps out a box with the same caption that belongs to another running program.
    if (pid == GetCurrentProcessId() && strcmp(cls, "#32770") == 0 && strcmp(title, "KestoOrder") == 0)
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

// The message boxes of this process captioned "KestoOrder".
std::vector<HWND> KestoBoxes()
{
    std::vector<HWND> boxes;
    EnumWindows(&CollectKestoBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// Generous: under Wine the first window of a process can take some ten seconds to appear.
std::vector<HWND> WaitForBoxes(size_t count)
{
    std::vector<HWND> boxes;
    // Each pass enumerates afresh, for at most 600 x 50 ms = 30 seconds. On a timeout the boxes
    // found so far are returned, and there may also be more than count, so callers check the size
    // themselves.
    for (int i = 0; i < 600 && (boxes = KestoBoxes()).size() < count; ++i) Sleep(50);
    return boxes;
}

BOOL CALLBACK FindTextStatic(HWND child, LPARAM lp)
{
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    char buf[1024] = {};
    GetWindowTextA(child, buf, sizeof buf);
    if (lstrcmpiA(cls, "Static") == 0 && buf[0]) {
        *reinterpret_cast<CString*>(lp) = buf;
        // Ends the enumeration at the first match, so a later static control cannot overwrite the
        // text.
        return FALSE;
    }
    return TRUE;
}

// The text of the box: its static control that carries text (the icon's one has none).
CString BoxText(HWND box)
{
    CString text;
    EnumChildWindows(box, &FindTextStatic, reinterpret_cast<LPARAM>(&text));
    return text;
}

void CloseBox(HWND box)
{
    // Posted, not sent, so the box's own thread handles it as a press of OK. The loop then waits
    // up to 200 x 20 ms = 4 seconds for the window to go, and returns without an error if it is
    // still there.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 200 && IsWindow(box); ++i) Sleep(20);
}

TEST(ShowMessageBoxFunction, ShowsOnItsOwnThreadAndLogs)
{
    StartTestLog();
    // A null text is answered with 6 and opens no box, which the exact count of two further down
    // confirms.
    EXPECT_EQ(6, ShowMessageBoxFunction(nullptr, nullptr));
    EXPECT_EQ(0, ShowMessageBoxFunction(nullptr, "프린터 연결 실패\r\n다시 확인해 주세요"));
    EXPECT_EQ(0, ShowMessageBoxFunction(nullptr, "second box"));
    // Both are open at once: the caller was never blocked by either.
    std::vector<HWND> boxes = WaitForBoxes(2);
    ASSERT_EQ(2u, boxes.size());
    std::vector<CString> texts;
    for (HWND box : boxes) {
        texts.push_back(BoxText(box));
        EXPECT_TRUE(GetDlgItem(box, IDOK) != nullptr);
        EXPECT_TRUE(GetDlgItem(box, IDCANCEL) == nullptr);
        CloseBox(box);
    }
    // The boxes run on separate threads and are enumerated in no fixed order, so either text may
    // come first.
    EXPECT_TRUE(texts[0] == "second box" || texts[1] == "second box");
    EXPECT_TRUE(texts[0] == "프린터 연결 실패\r\n다시 확인해 주세요" || texts[1] == "프린터 연결 실패\r\n다시 확인해 주세요");
    EXPECT_TRUE(KestoBoxes().empty());
    // The line break inside the box's text is logged as a space, which keeps the entry on one
    // line.
    EXPECT_NE(std::string::npos, TestLogText().find("[INFO ] [ThreadShowMessageBoxFunction] MessageBox : 프린터 연결 "
                                                    "실패 다시 확인해 주세요\r\n"));
}

TEST(ShowMessageBoxFunction, LongTextIsCutAtACharacterBoundary)
{
    std::string text;
    for (int i = 0; i < 150; ++i) text += "가"; // 300 bytes
    ASSERT_EQ(0, ShowMessageBoxFunction(nullptr, text.c_str()));
    std::vector<HWND> boxes = WaitForBoxes(1);
    ASSERT_EQ(1u, boxes.size());
    CString shown = BoxText(boxes[0]);
    CloseBox(boxes[0]);
    // 258 bytes are 129 whole characters of two bytes each.
    EXPECT_EQ(text.substr(0, 258), shown.str()); // 259 would end on a lead byte
}

TEST(ThreadShowMessageBoxFunction, NullRecord)
{
    EXPECT_EQ(6u, ThreadShowMessageBoxFunction(nullptr));
}

struct Pushed {
    int type = -1;
    std::string text;
    int calls = 0;
};
// Global because a handler is a plain function that gets no user pointer. AcceptingPush copies the
// text, so it can be checked after the push has returned.
Pushed g_pushed;

int AcceptingPush(int type, const char* text)
{
    g_pushed.type = type;
    g_pushed.text = text;
    ++g_pushed.calls;
    return 1;
}
// A return of 0 is logged as "Fail", just like a missing handler or one that throws; the 1 of
// AcceptingPush is logged as "Success".
int RefusingPush(int, const char*) { return 0; }
int ThrowingPush(int, const char*) { throw std::runtime_error("queue gone"); }

TEST(ToastPush, GoesThroughTheHandlerAndLogsTheOutcome)
{
    StartTestLog();
    SetToastPushHandler(nullptr);
    ToastPush(0, "no handler %d", 1);
    SetToastPushHandler(&AcceptingPush);
    ToastPush(1, "[%s] %s 실패 (%d)", "CPrintCtrlProcess", "주방", 3);
    // Still one call: the push made before a handler was set is not delivered later.
    EXPECT_EQ(1, g_pushed.calls);
    EXPECT_EQ(1, g_pushed.type);
    EXPECT_EQ("[CPrintCtrlProcess] 주방 실패 (3)", g_pushed.text);
    // 5000 bytes must arrive whole, so formatting may not cut at a smaller fixed buffer.
    const std::string big(5000, 'z');
    ToastPush(0, "%s", big.c_str());
    EXPECT_EQ(big, g_pushed.text);
    SetToastPushHandler(&RefusingPush);
    ToastPush(0, "refused %s", "x");
    SetToastPushHandler(&ThrowingPush);
    ToastPush(0, "thrown %s", "y"); // nothing reaches the caller
    // The handler stays set beyond this test, so it is taken out again for whatever runs next.
    SetToastPushHandler(nullptr);

    const std::string log = TestLogText();
    EXPECT_NE(std::string::npos, log.find("[INFO ] [ToastPush] ToastCtrlProcess Push Data Fail Type Data [no handler 1]\r\n"));
    EXPECT_NE(std::string::npos,
              log.find("[INFO ] [ToastPush] ToastCtrlProcess Push Data Success Type Data [[CPrintCtrlProcess] 주방 실패 (3)]\r\n"));
    EXPECT_NE(std::string::npos, log.find("[ToastPush] ToastCtrlProcess Push Data Fail Type Data [refused x]\r\n"));
    EXPECT_NE(std::string::npos, log.find("[ToastPush] ToastCtrlProcess Push Data Fail Type Data [thrown y]\r\n"));
}

CString OwnExeName()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* slash = strrchr(path, '\\');
    return CString(slash ? slash + 1 : path);
}

TEST(IsProcessRunning, MatchesTheExecutableNameInAnyCase)
{
    StartTestLog();
    CString upper = OwnExeName();
    upper.MakeUpper();
    CString lower = OwnExeName();
    lower.MakeLower();
    // The test program itself is the one process sure to be running.
    EXPECT_EQ(1, IsProcessRunning(OwnExeName()));
    EXPECT_EQ(1, IsProcessRunning(upper));
    EXPECT_EQ(1, IsProcessRunning(lower));
    EXPECT_EQ(0, IsProcessRunning("no_such_program_here.exe"));
    EXPECT_EQ(-2, IsProcessRunning(""));
    EXPECT_EQ(-2, IsProcessRunning(nullptr));
    const std::string log = TestLogText();
    EXPECT_NE(std::string::npos, log.find("[INFO ] [IsProcessRunning] Input Param Empty\r\n"));
    EXPECT_NE(std::string::npos, log.find("[INFO ] [IsProcessRunning] Input Param NULL\r\n"));
}

TEST(ExcuteProcess, StartsAProgramOfTheProgramFolder)
{
    int error = -1;
    // This test program once more, running no test at all.
    EXPECT_TRUE(ExcuteProcess(OwnExeName(), "--gtest_filter=NoSuchTest.None", &error, 0, 1000));
    // Success leaves the error variable untouched, so it still holds its initial -1.
    EXPECT_EQ(-1, error);
    EXPECT_FALSE(ExcuteProcess("no_such_program_here.exe", "", &error, 0, 0));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
    // 300 characters exceed MAX_PATH (260). The first call also shows that the error pointer may
    // be null.
    EXPECT_FALSE(ExcuteProcess(CString('x', 300), "", nullptr, 0, 0));
    EXPECT_FALSE(ExcuteProcess(CString('x', 300), "", &error, 0, 0));
    EXPECT_EQ(ERROR_BUFFER_OVERFLOW, error);
}

TEST(FileUtil, ProgramFolderAndVersion)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    *strrchr(path, '\\') = '\0';
    EXPECT_STREQ(path, GetModuleFolder());
    EXPECT_NE('\\', GetModuleFolder().Right(1)[0]);

    EXPECT_STREQ("1.2.3.4", GetModuleFileVersion(OwnExeName())); // from this program's version resource
    // A missing file, an overlong name and a null name all give an empty version instead of an
    // error.
    EXPECT_STREQ("", GetModuleFileVersion("no_such_file.dll"));
    EXPECT_STREQ("", GetModuleFileVersion(CString('x', 300)));
    EXPECT_STREQ("", GetModuleFileVersion(nullptr));
}

TEST(FileUtil, ResourceStrings)
{
    EXPECT_STREQ("테스트 문자열", GetResourceString(101));
    EXPECT_STREQ("", GetResourceString(9999));
}

TEST(FileUtil, ReadTextFileTrimsAndDropsEmptyLines)
{
    CScratchFolder dir;
    const struct {
        std::string content;
        const char* expected;
    } cases[] = {
        {"\r\n  first line  \r\n\r\n\tsecond\t\r\n   \r\n", "first line\r\nsecond\r\n"},
        {"[PRINTER]\nPort=COM1\nlast without end", "[PRINTER]\r\nPort=COM1\r\nlast without end\r\n"},
        {"  주문서 \r\n", "주문서\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so content left over from the case before would show
        // up in the comparison.
        ASSERT_TRUE(WriteWholeFile(dir.File("text.ini"), c.content));
        EXPECT_STREQ(c.expected, ReadTextFile(dir.File("text.ini")));
    }
    // A missing file and a null path read the same as an empty file; the result alone does not
    // tell them apart.
    EXPECT_STREQ("", ReadTextFile(dir.File("missing.ini")));
    EXPECT_STREQ("", ReadTextFile(nullptr));
}

TEST(FileUtil, FileExistsOnlyForFiles)
{
    CScratchFolder dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("a.txt"), "a"));
    EXPECT_TRUE(FileExists(dir.File("a.txt")));
    // The folder does exist, but only files count.
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir.File("b.txt")));
    EXPECT_FALSE(FileExists(nullptr));
}
}
