// The printer test page over the real command layer and a recording port: binding results, the
// set-up-only use, the page's rows and modes by the size settings, widths, feeds and port failures.
// Literals are compiled to code page 949, as the printed text is.
#include "CPrintTestPage.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "LayoutTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Checks CPrintTestPage by letting it print into a RecordingPrinter, whose bytes Lines() turns
// into text rows with a bracketed mode in front, and comparing those rows with literal
// expectations. PageRig joins one page to one opened printer and runs the two calls in the order
// the page needs: SetPrintData binds printer, line length and feeds, then StartPrintData prints.
// The size settings live in the global g_PrinterSetting, which all the tests share, so the fixture
// puts its defaults back around each test. Where a port failure or a refused binding is the
// subject, tests call the page directly and look at result codes and raw bytes.
CSimpleLog g_Log;
CPrinterSetting g_PrinterSetting;

namespace {

// The store as a fresh installation reads it, whatever a test changed.
void ResetSettings()
{
    // These three settings are the ones the tests below change. A test that changes another one
    // must have it restored here too, or the value leaks into the tests that run after it.
    g_PrinterSetting.SetMenunameSize(PRINT_SIZE_NORMAL);
    g_PrinterSetting.SetReqCustomerSize(PRINT_SIZE_LARGE);
    g_PrinterSetting.SetPrintOptiongroup(1);
}

// The page keeps the printer's address between SetPrintData and StartPrintData, so the printer is
// declared first and thus destroyed after the page.
struct PageRig {
    RecordingPrinter printer;
    CPrintTestPage page;
    // The printer is opened here because the page refuses a closed one with result 3. The default
    // of -1 lets a whole page through; the failure test passes 0 and above.
    explicit PageRig(int failAfter = -1) : printer(failAfter) { printer.Open(); }
    // The printed lines, the time of printing masked.
    std::vector<std::string> Print(int lengthType = LINE_LENGTH_TYPE_42, int lineFeed = 4)
    {
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and can't be
        // used in a function that returns the lines.
        EXPECT_EQ(page.SetPrintData(&printer, lengthType, lineFeed), 0);
        EXPECT_EQ(page.StartPrintData(), 0);
        std::vector<std::string> lines = Lines(printer.bytes);
        for (std::string& line : lines) {
            // Keeps whatever stands before the label, so the mode is still compared: "[00] 주문시간 :
            // " plus any time becomes "[00] 주문시간 : <now>".
            const size_t at = line.find("주문시간 : ");
            if (at != std::string::npos) line = line.substr(0, at) + "주문시간 : <now>";
        }
        return lines;
    }
};

class TestPage : public ::testing::Test {
protected:
    // The reset before a test guards against values left by earlier code, the one after it against
    // handing changed values to later tests in the same process.
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }
};

// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
std::string Pad(int n) { return std::string((size_t)n, ' '); }

TEST_F(TestPage, BindingResults)
{
    // The values index the printers array in the loop, so both must keep the same order.
    enum { NO_PRINTER, CLOSED_PRINTER, OPEN_PRINTER };
    const struct {
        const char* what;
        int printer;
        int lengthType;
        int result;
        int width;
    } cases[] = {
        {"no printer", NO_PRINTER, LINE_LENGTH_TYPE_42, 3, 0},
        {"printer not open", CLOSED_PRINTER, LINE_LENGTH_TYPE_42, 3, 0},
        {"42 columns", OPEN_PRINTER, LINE_LENGTH_TYPE_42, 0, 42},
        {"48 columns", OPEN_PRINTER, LINE_LENGTH_TYPE_48, 0, 48},
        {"unknown line length", OPEN_PRINTER, 2, 1, 0},
        {"negative line length", OPEN_PRINTER, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageRig rig;
        RecordingPrinter closed;
        CPrinterCommunicate* printers[] = {nullptr, &closed, &rig.printer};
        EXPECT_EQ(rig.page.SetPrintData(printers[c.printer], c.lengthType, 4), c.result);
        // A refused binding must leave the page not ready, whichever of the codes 1 and 3 it gave.
        EXPECT_EQ(rig.page.IsReady(), c.result == 0 ? 1 : 0);
        if (c.result == 0) {
            // The width is compared after a successful binding; the 0 in the refused rows is a
            // filler.
            EXPECT_EQ(rig.page.GetLineWidth(), c.width);
        }
        // A refused page prints nothing.
        if (c.result != 0) {
            // StartPrintData answers 1 for every refused row, also where the binding itself gave
            // 3.
            EXPECT_EQ(rig.page.StartPrintData(), 1);
        }
        // Holds for the accepted rows as well, because binding alone sends no byte, not even the
        // ESC @ that opens a printed page.
        EXPECT_EQ(rig.printer.bytes, "");
    }
}

TEST_F(TestPage, SetUpOnlySendsNothing)
{
    // The start-up check opens the printer and sets the page up, and prints nothing.
    for (int type : {LINE_LENGTH_TYPE_42, LINE_LENGTH_TYPE_48}) {
        PageRig rig;
        ASSERT_EQ(rig.page.SetPrintData(&rig.printer, type, 4), 0);
        EXPECT_EQ(rig.printer.bytes, "") << type;
    }
}

TEST_F(TestPage, WholePageAt42Columns)
{
    PageRig rig;
    // Byte counts in code page 949, two per Korean syllable. The menu rows use columns of 24, 6
    // and 10 with one blank between: "케이준감자튀김" is 14 bytes, so 24 - 14 + 1 blanks lead to the next
    // column, and 24 + 1 + 6 + 1 + 10 = 42. The total row uses 30 + 1 + 11 = 42, and its 20,000 is
    // 15,000 + 2,500 + 2,500. The four empty rows before "CUT" come from the default line feed of
    // 4.
    const std::vector<std::string> expected = {
        "[08] --------- 테스트 출력입니다. ---------", "",
        "[18] 테스트 출력 ", "", "",
        "[00] 상      호 : 테스트 매장",
        "[00] 사업자번호 : 0000000000",
        "[00] 대  표  자 : 테스트",
        "[00] 주      소 : 테스트 주소",
        "[00] " + std::string(42, '-'),
        "[38] [사장님께]",
        "[38] 테스트 출력입니다", "",
        "[00] " + std::string(42, '='),
        "[00] 주문시간 : <now>",
        "[00] 주문NO : 1234567890",
        "[00] " + std::string(42, '-'),
        "[10] 메 뉴 명" + Pad(24 - 8 + 1) + Pad(6 - 5) + "수 량 " + Pad(10 - 5) + "금 액",
        "[00] " + std::string(42, '-'),
        "[18] 케이준감자튀김" + Pad(24 - 14 + 1) + Pad(5) + "5 " + Pad(4) + "15,000",
        "[00] - 소스",
        "[00]   : 케찹" + Pad(24 - 8 + 1) + Pad(5) + "5 " + Pad(5) + "2,500",
        "[00]   : 설탕" + Pad(24 - 8 + 1) + Pad(5) + "5 " + Pad(5) + "2,500",
        "[00] " + std::string(42, '-'),
        "[00] 총 결제금액" + Pad(30 - 11 + 1) + Pad(11 - 6) + "20,000",
        "", "", "", "", "CUT",
    };
    EXPECT_EQ(rig.Print(), expected);
    // ESC @ resets the printer, so it has to come before anything else on the page.
    EXPECT_EQ(rig.printer.bytes.substr(0, 2), "\x1b@");
}

TEST_F(TestPage, MenuColumnWidths)
{
    CStringArray menus;
    menus.Add("{\"amt\":15000,\"cnt\":5}");
    // Normal and small names fill the line with one blank between columns: 24 + 1 + 6 + 1 + 10 =
    // 42 and 28 + 1 + 7 + 1 + 11 = 48. The large widths add up to 38 and 44, which leaves four
    // columns of each line outside them.
    const struct {
        int lengthType;
        int menuSize;
        std::vector<int> widths;
    } cases[] = {
        {LINE_LENGTH_TYPE_42, PRINT_SIZE_NORMAL, {24, 6, 10}}, {LINE_LENGTH_TYPE_48, PRINT_SIZE_NORMAL, {28, 7, 11}},
        {LINE_LENGTH_TYPE_42, PRINT_SIZE_SMALL, {24, 6, 10}},  {LINE_LENGTH_TYPE_48, PRINT_SIZE_SMALL, {28, 7, 11}},
        {LINE_LENGTH_TYPE_42, PRINT_SIZE_LARGE, {16, 10, 12}}, {LINE_LENGTH_TYPE_48, PRINT_SIZE_LARGE, {22, 10, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lengthType * 10 + c.menuSize);
        // Set before the page is bound, so the result doesn't depend on whether the page reads the
        // size at binding or later.
        g_PrinterSetting.SetMenunameSize(c.menuSize);
        PageRig rig;
        ASSERT_EQ(rig.page.SetPrintData(&rig.printer, c.lengthType, 4), 0);
        std::vector<int> widths;
        EXPECT_EQ(rig.page.GetPaymentLineMenusCharacter(widths, menus), 0);
        EXPECT_EQ(widths, c.widths);
    }
}

TEST_F(TestPage, ShopValueColumnAt48Columns)
{
    // The label with its colon takes 2 + 6 + 2 + 2 = 12 columns, and 12 + 1 + 35 = 48 fills the
    // line.
    PageRig rig;
    const auto lines = rig.Print(LINE_LENGTH_TYPE_48);
    // [12, 35]: the value starts after the label and one blank.
    EXPECT_EQ(lines[5], "[00] 상      호 : 테스트 매장");
    EXPECT_EQ(lines[9], "[00] " + std::string(48, '-'));
    EXPECT_EQ(lines.back(), "CUT");
}

TEST_F(TestPage, SizeSettingsChangeTheModes)
{
    // The memo size drives the memo rows alone, and the menu size the header, menu and option
    // rows. The last row passes 7 for both sizes and expects the same modes as the small row.
    const struct {
        int memoSize;
        int menuSize;
        int groups;
        const char* memo;   // mode of both owner memo lines
        const char* header; // modes of the header row, the menu row and the option rows
        const char* menu;
        const char* option;
    } cases[] = {
        {PRINT_SIZE_LARGE, PRINT_SIZE_NORMAL, 1, "[38]", "[10]", "[18]", "[00]"},
        {PRINT_SIZE_NORMAL, PRINT_SIZE_LARGE, 1, "[10]", "[30]", "[38]", "[10]"},
        {PRINT_SIZE_SMALL, PRINT_SIZE_SMALL, 0, "[08]", "[00]", "[08]", "[00]"},
        {7, 7, 0, "[08]", "[00]", "[08]", "[00]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memoSize);
        g_PrinterSetting.SetReqCustomerSize(c.memoSize);
        g_PrinterSetting.SetMenunameSize(c.menuSize);
        g_PrinterSetting.SetPrintOptiongroup(c.groups);
        PageRig rig;
        const auto lines = rig.Print();
        // Fixed indexes work up to the menu row at 19, because the rows above it take one line
        // each at every size.
        EXPECT_EQ(lines[10], std::string(c.memo) + " [사장님께]");
        EXPECT_EQ(lines[11], std::string(c.memo) + " 테스트 출력입니다");
        EXPECT_EQ(lines[17].substr(0, 4), c.header);
        EXPECT_EQ(lines[19].substr(0, 4), c.menu);
        // A large menu name wraps in its column, so the option lines are found by their text.
        const int group = Find(lines, "- 소스");
        const int option = Find(lines, "케찹");
        // Stops the case when the option isn't found: Find gives -1 then, which would be an index
        // far out of range after the cast.
        ASSERT_GT(option, 19);
        EXPECT_EQ(lines[(size_t)option].substr(0, 4), c.option);
        if (c.groups) {
            EXPECT_EQ(lines[(size_t)group], std::string(c.option) + " - 소스");
            EXPECT_EQ(group + 1, option);
            // Offset 5 skips the mode and its blank, as in "[00] ". The text is 8 bytes here and 6
            // in the other branch, as each Korean syllable takes two.
            EXPECT_EQ(lines[(size_t)option].substr(5, 8), "  : 케찹");
        } else {
            // Without group lines the option names start with "- ".
            EXPECT_EQ(group, -1);
            EXPECT_EQ(lines[(size_t)option].substr(5, 6), "- 케찹");
        }
    }
}

TEST_F(TestPage, LineFeedChangesOnlyTheFeedsBeforeTheCut)
{
    PageRig first;
    const auto reference = first.Print(LINE_LENGTH_TYPE_42, 1);
    for (int feeds = 1; feeds <= 5; ++feeds) {
        PageRig rig;
        auto lines = rig.Print(LINE_LENGTH_TYPE_42, feeds);
        std::vector<std::string> expected = reference;
        // Inserts before the last element, the cut. One feed adds nothing to the reference, five
        // feeds add four empty lines.
        expected.insert(expected.end() - 1, (size_t)(feeds - 1), "");
        EXPECT_EQ(lines, expected) << feeds;
    }
}

TEST_F(TestPage, PortFailureEndsThePageUncut)
{
    for (int failAfter : {0, 1, 2, 5, 10, 20}) {
        PageRig rig(failAfter);
        // Succeeds even with a failure point of 0, because binding sends nothing that could fail.
        ASSERT_EQ(rig.page.SetPrintData(&rig.printer, LINE_LENGTH_TYPE_42, 4), 0);
        EXPECT_EQ(rig.page.StartPrintData(), 1) << failAfter;
        // ESC i is the cut command; after a failed send the page must stop and not go on to cut.
        EXPECT_EQ(rig.printer.bytes.find("\x1bi"), std::string::npos) << failAfter;
    }
}

} // namespace
