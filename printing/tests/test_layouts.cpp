// The layout base, the order print data and the kitchen order sheet over the real command layer and a
// recording port. Literals are compiled to code page 949, as the printed text is.
#include "CPrintBase.h"
#include "CPrintData.h"
#include "CPrintOrderSheet.h"
#include "CPrintPayment.h"
#include "CPrintPaymentDelivery.h"
#include "CPrintSales.h"
#include "CPrinterSetting.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "LayoutTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

CSimpleLog g_Log;
// The shop-side switch for printing the origin text is read by CPrintData through this global, not
// through the CPrinterSetting a SheetRig hands to its sheet. PrintDataTest therefore sets it on
// both sides of each of its tests.
CPrinterSetting g_PrinterSetting;

namespace {

const std::string CRLF = "\r\n";

// The six bytes expected ahead of a printed block: ESC ! with the mode, then ESC a with the
// alignment.
std::string Header(int mode, int align)
{
    // The mode and alignment are appended as single chars because both may be 0: a NUL inside a
    // literal would end the C string early. The literal is split before the "a" since a is a hex
    // digit and would otherwise be swallowed by the \x1b escape.
    return std::string("\x1b!") + (char)mode + "\x1b" "a" + (char)align;
}

// The first CR LF after a text ends its own line, so Feeds(2) after a text means one text line and
// one blank line.
std::string Feeds(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += CRLF;
    return s;
}

// The byte stream as readable events: INIT, CUT, FEED, "mm a |text|" per printed line.
std::vector<std::string> Events(const std::string& bytes)
{
    // Mode and alignment are kept across lines, as a printer keeps them, and go back to 0 on INIT.
    // Header(0x18, 1), "가운데" and Feeds(2) become "18 1 |가운데|" and "FEED". Text not yet ended by CR
    // LF stays in line while commands are read, so it is reported at the next line end or as TAIL.
    std::vector<std::string> out;
    int mode = 0, align = 0;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = (unsigned char)bytes[i];
        // Looking for ESC byte by byte works with Korean text: the second byte of a code page 949
        // character is 0x41 or higher, so half a character cannot pass for ESC, CR or LF.
        if (b == 0x1B && i + 1 < bytes.size()) {
            char c = bytes[i + 1];
            if (c == '@') { out.push_back("INIT"); mode = align = 0; i += 1; continue; }
            if (c == 'i') { out.push_back("CUT"); i += 1; continue; }
            // The parameter byte is skipped with the command, since a value such as 1 or 0x18
            // would otherwise land in the text. A command cut off before its parameter is not
            // taken here and falls through to the text.
            if ((c == '!' || c == 'a') && i + 2 < bytes.size()) {
                (c == '!' ? mode : align) = (unsigned char)bytes[i + 2];
                i += 2;
                continue;
            }
        }
        // A line is labelled with the state in force at its end, the mode in two hex digits and
        // the alignment in decimal. A line of blanks is not empty and comes out as text, not as
        // FEED.
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            char head[16];
            snprintf(head, sizeof head, "%02x %d |", mode, align);
            out.push_back(line.empty() ? "FEED" : head + line + "|");
            line.clear();
            i += 1;
            continue;
        }
        // An ESC with an unknown letter, a lone CR and a lone LF also end up here, so a stray
        // command shows in the event text and breaks the comparison.
        line += (char)b;
    }
    // Bytes after the last CR LF are reported under a name of their own, so that an unfinished
    // line is not mistaken for a printed one.
    if (!line.empty()) out.push_back("TAIL |" + line + "|");
    return out;
}

// Every control byte belongs to ESC @, ESC ! n, ESC a n, ESC i or CR LF.
bool OnlyLayoutCommands(const std::string& bytes)
{
    // Parameter bytes are skipped unchecked: the 0x01 of ESC a 1 passes, while a 0x01 standing in
    // the text fails. A tab, a lone LF and an ESC at the very end fail too.
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = (unsigned char)bytes[i];
        if (b == 0x1B) {
            char c = i + 1 < bytes.size() ? bytes[i + 1] : 0;
            if (c == '@' || c == 'i') { i += 1; continue; }
            if ((c == '!' || c == 'a') && i + 2 < bytes.size()) { i += 2; continue; }
            return false;
        }
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') { i += 1; continue; }
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

// Compares whole events, which suits the bare words CUT, INIT and FEED. A text line would have to
// be given with its mode, alignment and both bars.
int CountOf(const std::vector<std::string>& events, const std::string& what)
{
    int n = 0;
    for (const auto& e : events) n += e == what;
    return n;
}

// Matches a part of an event. Starting the part with "18 0 |" pins mode and alignment, and closing
// it with "|" pins the end of the line; without the closing bar, whatever follows the part goes
// unchecked.
bool HasLine(const std::vector<std::string>& events, const std::string& part)
{
    for (const auto& e : events)
        if (e.find(part) != std::string::npos) return true;
    return false;
}

// An order sheet bound to a recording printer and a settings store of its own.
struct SheetRig {
    // The sheet is the last member and so is destroyed first, while the printer, data and settings
    // it was bound to still exist. The tests also change data after binding and expect the getters
    // to show it, so these objects have to stay in place for the sheet's life.
    CPrinterSetting settings;
    RecordingPrinter printer;
    CPrintData data;
    CPrintOrderSheet sheet;

    // By default both numbers are -1 and nothing fails. failAfter breaks the sending off,
    // loseWrite drops one device write; FailedSendEndsTheJobUncut uses the first and
    // SheetWithALostWriteFailsItsCopyAndTheJob the second.
    explicit SheetRig(int failAfter = -1, int loseWrite = -1) : printer(failAfter)
    {
        printer.loseWrite = loseWrite;
        printer.Open();
    }

    // Fills the order's members directly, as SetJsonData would.
    int Bind(const char* serviceType, const char* subServiceType, const char* reserveFlag, int mode = 0)
    {
        // Overwrites just these three texts, so members a test filled beforehand, such as waitNo
        // or telNo, survive the call.
        data.serviceType = serviceType;
        data.subServiceType = subServiceType;
        data.reserveFlag = reserveFlag;
        // Stands in for a successful SetJsonData; without it SetPrintData answers 2 and the sheet
        // stays unbound.
        data.isSet = 1;
        return sheet.SetPrintData(&printer, &data, &settings, mode, 4);
    }
    int Load(const std::string& json, int mode = 0)
    {
        CString text(json.c_str());
        int r = data.SetJsonData(&text);
        // Keeps the parser's refusal apart from the binding's: a text that is not JSON gives 102
        // here, whereas a plain 2 would come from SetPrintData.
        if (r != 0) return 100 + r;
        return sheet.SetPrintData(&printer, &data, &settings, mode, 4);
    }
    std::vector<std::string> Print()
    {
        // An EXPECT rather than an ASSERT, so the events are still returned and checked after a
        // failure. Tests that want a failing job call StartPrintData themselves.
        EXPECT_EQ(sheet.StartPrintData(), 0);
        return Events(printer.bytes);
    }
};

void UseLineLength(CPrinterSetting& settings, TempFolder& folder, int line)
{
    // The line length goes in by way of a settings file and the normal reading of it.
    // MenuColumnWidths does this before Bind, so the sheet is bound to settings that already hold
    // the length.
    folder.write("Config.ini", "[PRINTER]\r\nLINE=" + std::to_string(line) + "\r\n");
    settings.SetConfigFilePath(folder.file("Config.ini").c_str());
    settings.ReadFilePrintInfo(1);
}

// ------------------------------------------------------------------ the wrap

struct WrapCase {
    const char* what;
    // Counted in bytes of code page 949 at normal character width, where a Korean character takes
    // two. A mode with the double-width bit 0x20 halves it, so 42 becomes 21; the bits of 0x18
    // leave it alone.
    int width;
    int mode;
    std::string text;
    // Right alignment is made with blanks on the left and touches just the last line: twelve
    // letters in 10 columns give ten letters, then eight blanks and two letters.
    int alignRight;
    // With 1, lines after the first start with four blanks that are taken out of the width: 80
    // letters in 36 columns split into 36, 32 and 12.
    int indent;
    std::vector<std::string> lines;
};

// The instances are numbered, not named, so the what text in the failure message is what tells
// which case broke.
class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, Lines)
{
    const WrapCase& c = GetParam();
    // The wrap needs no printer, data or settings, so a sheet that was never bound does.
    CPrintOrderSheet sheet;
    PrintDataInfo info;
    // info carries the mode in and the lines out, so the mode has to be set before the call; left
    // out, the double-width cases would be wrapped at full width.
    info.mode = c.mode;
    sheet.SetPrintRelayDataInfo(c.width, c.text.c_str(), c.alignRight, &info, c.indent);
    std::vector<std::string> lines;
    for (INT_PTR i = 0; i < info.lines.GetSize(); ++i) lines.push_back(info.lines[i].str());
    EXPECT_EQ(lines, c.lines) << c.what;
    // The count is kept beside the array, so the two could drift apart; both are held against the
    // expected lines.
    EXPECT_EQ(info.lineCount, (int)c.lines.size()) << c.what;
}

// One column short of 42: a two-byte character placed after it would need column 43, so it moves
// down whole and the first line stays at 41.
const std::string A41(41, 'a');
// Two cases worked out: at double width 42 gives 21 columns, ten Korean characters fill 20 and the
// eleventh would need 22, so it moves down. "주문번호:" takes 9 bytes and the number 13, together 22
// against 21, so the number moves down unbroken. A number is cut just when it is longer than a
// whole line. In a column of 1 a Korean character does not fit either, but one is placed per line
// so that the wrap ends.
INSTANTIATE_TEST_SUITE_P(Layouts, WrapTest, ::testing::Values(
    WrapCase{"45 bytes in 42", 42, 0, std::string(45, 'x'), 0, 0, {std::string(42, 'x'), "xxx"}},
    WrapCase{"korean at byte 41 moves down", 42, 0, A41 + "가bb", 0, 0, {A41, "가bb"}},
    WrapCase{"exactly the width", 42, 0, std::string(42, 'x'), 0, 0, {std::string(42, 'x')}},
    WrapCase{"empty text", 10, 0, "", 0, 0, {""}},
    WrapCase{"empty right-aligned", 5, 0, "", 1, 0, {"     "}},
    WrapCase{"right-aligned amount", 10, 0, "12,000", 1, 0, {"    12,000"}},
    WrapCase{"right-aligned wrap fills only the last", 10, 0, "abcdefghijkl", 1, 0, {"abcdefghij", "        kl"}},
    WrapCase{"indented continuation", 36, 0, std::string(80, 'o'), 0, 1,
             {std::string(36, 'o'), "    " + std::string(32, 'o'), "    " + std::string(12, 'o')}},
    WrapCase{"double width halves", 42, 0x30, std::string(25, 'w'), 0, 0, {std::string(21, 'w'), "wwww"}},
    WrapCase{"double width korean", 42, 0x38, "가나다라마바사아자차카", 0, 0, {"가나다라마바사아자차", "카"}},
    WrapCase{"lines wrapped one by one", 10, 0, "first\r\nsecond line!", 0, 0, {"first", "second lin", "e!"}},
    WrapCase{"LF and lone CR break too", 42, 0, "a\nb\rc", 0, 0, {"a", "b", "c"}},
    WrapCase{"blank line kept, trailing breaks dropped", 42, 0, "a\r\n\r\nb\r\n\n", 0, 0, {"a", "", "b"}},
    WrapCase{"indent goes on after a break", 12, 0, "option name x\r\nmore", 0, 1, {"option name ", "    x", "    more"}},
    WrapCase{"control bytes dropped", 42, 0, "a\x1b" "E\x01\x1d" "b\x7f" "c", 0, 0, {"aEbc"}},
    WrapCase{"tab becomes a blank", 42, 0, "a\tb", 0, 0, {"a b"}},
    WrapCase{"broken lead byte at the end", 42, 0, "ab\xb0", 0, 0, {"ab?"}},
    WrapCase{"lead byte before a line break", 42, 0, "\xb0\r\nx", 0, 0, {"?", "x"}},
    WrapCase{"bytes outside code page 949", 42, 0, "\x80x\xff", 0, 0, {"?x?"}},
    WrapCase{"narrow column still ends", 1, 0, "가나", 0, 0, {"가", "나"}},
    WrapCase{"telephone number moves down whole", 42, 0x38, "주문번호:010-3333-4444", 0, 0, {"주문번호:", "010-3333-4444"}},
    WrapCase{"amount in a memo moves down whole", 10, 0, "합계 12,000원", 0, 0, {"합계 ", "12,000원"}},
    WrapCase{"negative amount keeps its sign", 8, 0, "차감 -3,000", 0, 0, {"차감 ", "-3,000"}},
    WrapCase{"number longer than the line is cut", 10, 0, "123456789012", 0, 0, {"1234567890", "12"}}));

TEST(Layouts, CharBoundaryCheck)
{
    CPrintOrderSheet sheet;
    // 1 means that a cut before this byte offset would split a character. In "ab가" the Korean
    // bytes sit at offsets 2 and 3, so offset 3 splits them and offset 4, the end of the text,
    // does not. In the third call the 2 is still counted from the start of the text, not from the
    // 1.
    EXPECT_EQ(sheet.IsCheckChar2ByteFirstChar("ab가", 0, 3), 1);
    EXPECT_EQ(sheet.IsCheckChar2ByteFirstChar("ab가", 0, 4), 0);
    EXPECT_EQ(sheet.IsCheckChar2ByteFirstChar("a가", 1, 2), 1);
    EXPECT_EQ(sheet.IsCheckChar2ByteFirstChar("ab", 0, 5), 0);  // index past the end: logged, 0
}

// ------------------------------------------------------------------ text blocks and column rows

TEST(Layouts, TextBlockBytes)
{
    SheetRig rig;
    ASSERT_EQ(rig.Bind("TABLE", "", ""), 0);
    rig.printer.bytes.clear();
    // An empty text and a width of 0 are both refused with 5 before a single byte goes out, not
    // even the mode and alignment.
    EXPECT_EQ(rig.sheet.Printer_PrintMsg(42, "", 0, 1, 0), 5);
    EXPECT_EQ(rig.sheet.Printer_PrintMsg(0, "x", 0, 1, 0), 5);
    EXPECT_EQ(rig.printer.bytes, "");

    EXPECT_EQ(rig.sheet.Printer_PrintMsg(42, "가운데", 1, 2, 0x18), 0);
    EXPECT_EQ(rig.printer.bytes, Header(0x18, 1) + "가운데" + Feeds(2));

    rig.printer.bytes.clear();
    // Right alignment is done with blanks and not by the printer: the header says alignment 0, and
    // the 6 bytes of "12,000" get 4 blanks to fill 10. Centring, in the block above, is left to
    // the printer as alignment 1.
    EXPECT_EQ(rig.sheet.Printer_PrintMsg(10, "12,000", 2, 1, 0), 0);
    EXPECT_EQ(rig.printer.bytes, Header(0, 0) + "    12,000" + CRLF);

    rig.printer.bytes.clear();
    // Double width leaves 21 of the 42 columns, so 50 letters come out as 21, 21 and 8. The mode
    // is sent once for the block, not again per line.
    EXPECT_EQ(rig.sheet.Printer_PrintMsg(42, std::string(50, 'm').c_str(), 0, 1, 0x30), 0);
    EXPECT_EQ(rig.printer.bytes, Header(0x30, 0) + std::string(21, 'm') + CRLF + std::string(21, 'm') + CRLF +
                                     std::string(8, 'm') + CRLF);

    // Nothing printable left: the line is still taken, and no command byte goes out.
    rig.printer.bytes.clear();
    // Unlike the empty text above, this one is accepted: both bytes are dropped in the wrap and a
    // single blank takes their place.
    EXPECT_EQ(rig.sheet.Printer_PrintMsg(42, "\x1b\x1d", 0, 1, 0), 0);
    EXPECT_EQ(rig.printer.bytes, Header(0, 0) + " " + CRLF);
}

TEST(Layouts, ColumnRowBytes)
{
    SheetRig rig;
    ASSERT_EQ(rig.Bind("TABLE", "", ""), 0);
    rig.printer.bytes.clear();
    // The widths leave out the one blank between the columns: 36 + 1 + 5 fills the line of 42.
    const std::vector<int> widths = {36, 5}, rightAligns = {0, 1};

    CStringArray header;
    header.Add("메 뉴 명");
    header.Add("수 량");
    EXPECT_EQ(rig.sheet.Printer_PrintColumns(&widths, &header, &rightAligns, 0, 0x10), 0);
    // The heading is 8 bytes, so 28 blanks fill its column and one more separates it from the
    // count heading, which is exactly 5 wide.
    EXPECT_EQ(rig.printer.bytes, Header(0x10, 0) + "메 뉴 명" + std::string(29, ' ') + "수 량" + CRLF);

    rig.printer.bytes.clear();
    CStringArray row;
    row.Add("아메리카노");
    row.Add("2");
    rig.sheet.Printer_PrintColumns(&widths, &row, &rightAligns, 0, 0x18);
    EXPECT_EQ(rig.printer.bytes, Header(0x18, 0) + "아메리카노" + std::string(27, ' ') + "    2" + CRLF);

    // A long name wraps inside its column; the count stays on the first line.
    rig.printer.bytes.clear();
    CStringArray longRow;
    longRow.Add(std::string(40, 'n').c_str());
    longRow.Add("3");
    // The 1 asks for the indented continuation. The second line holds 4 blanks and the last 4
    // letters, 8 of 36 columns, then 28 blanks of filling and the separating one; the count column
    // adds nothing there, not even blanks.
    rig.sheet.Printer_PrintColumns(&widths, &longRow, &rightAligns, 1, 0);
    EXPECT_EQ(rig.printer.bytes, Header(0, 0) + std::string(36, 'n') + " " + "    3" + CRLF + "    nnnn" +
                                     std::string(36 - 8 + 1, ' ') + CRLF);

    const std::vector<int> three = {1, 2, 3};
    // 7 stands for lists of different length, here three widths for two cells, and 5 for a null
    // list.
    EXPECT_EQ(rig.sheet.Printer_PrintColumns(&three, &row, &rightAligns, 0, 0), 7);
    EXPECT_EQ(rig.sheet.Printer_PrintColumns(nullptr, &row, &rightAligns, 0, 0), 5);
    EXPECT_EQ(rig.sheet.Printer_PrintColumns(&widths, nullptr, &rightAligns, 0, 0), 5);
    EXPECT_EQ(rig.sheet.Printer_PrintColumns(&widths, &row, nullptr, 0, 0), 5);
}

// A number wider than its column must not wrap into two numbers: the row lends it room from the name.
TEST(Layouts, AmountNeverSplitsAcrossLines)
{
    // expectedRow is written out by its arithmetic, so that the width lent by the name column can
    // be read from it.
    struct Case { std::vector<int> widths; int mode; const char* amount; std::string expectedRow; };
    // In the first case double width leaves 21 columns: the amount needs 10, the separator 1, and
    // the name keeps exactly its 10. In the second the count column grows from 5 to 7 and the name
    // column shrinks from 36 to 34. In the third 11 grows to 14 and 30 shrinks to 27. The total of
    // the row does not change.
    const Case cases[] = {
        {{30, 11}, 0x30, "-1,234,567", "아메리카노" + std::string(1, ' ') + "-1,234,567"},
        {{36, 5}, 0x10, "1234567", "아메리카노" + std::string(34 - 10 + 1, ' ') + "1234567"},
        {{30, 11}, 0x00, "-2,147,483,648", "아메리카노" + std::string(27 - 10 + 1, ' ') + "-2,147,483,648"},
    };
    for (const Case& c : cases) {
        SheetRig rig;
        ASSERT_EQ(rig.Bind("TABLE", "", ""), 0);
        rig.printer.bytes.clear();
        CStringArray row;
        row.Add("아메리카노");
        row.Add(c.amount);
        const std::vector<int> rightAligns = {0, 1};
        rig.sheet.Printer_PrintColumns(&c.widths, &row, &rightAligns, 1, c.mode);
        EXPECT_EQ(rig.printer.bytes, Header(c.mode, 0) + c.expectedRow + CRLF) << c.amount;
    }
}

// ------------------------------------------------------------------ formatters

TEST(Layouts, TimeTexts)
{
    CPrintOrderSheet sheet;
    // The second argument picks the date (1) or the time (0). The date drops leading zeros, the
    // time keeps them.
    EXPECT_EQ(sheet.GetPrintTime("202403051430", 1).str(), "3월 5일");
    EXPECT_EQ(sheet.GetPrintTime("202403051430", 0).str(), "14:30");
    EXPECT_EQ(sheet.GetPrintTime("202412250905", 1).str(), "12월 25일");
    EXPECT_EQ(sheet.GetPrintTime("202412250905", 0).str(), "09:05");
    // Text too short for the wanted part gives dashes in its place: 7 characters do not reach the
    // day, and 11 do not reach the last digit of the minutes.
    EXPECT_EQ(sheet.GetPrintTime("2024030", 1).str(), "--월 --일");
    EXPECT_EQ(sheet.GetPrintTime("20240305143", 0).str(), "--:--");
    EXPECT_EQ(sheet.GetBracketText("").str(), "");
    EXPECT_EQ(sheet.GetBracketText("현금").str(), "(현금)");

    SheetRig rig;
    ASSERT_EQ(rig.Bind("TABLE", "", ""), 0);
    // An order number starts with the 14 digits of its time and goes on after them. Exactly 14 are
    // not accepted as such a number; with 15 the first 14 are formatted and the rest is left out.
    rig.data.no = "20240305143015";
    EXPECT_EQ(rig.sheet.GetPrintOrderTime().str(), "");
    rig.data.no = "202403051430159";
    EXPECT_EQ(rig.sheet.GetPrintOrderTime().str(), "2024-03-05 14:30:15");
}

TEST(Layouts, FormattersWithoutDataGiveEmptyTexts)
{
    CPrintOrderSheet sheet;
    EXPECT_EQ(sheet.GetPrintTelNo().str(), "");
    EXPECT_EQ(sheet.GetPrintCustomerInfo().str(), "");
    EXPECT_EQ(sheet.GetPrintOrderTime().str(), "");
    EXPECT_EQ(sheet.GetPrintChannelType().str(), "");
    // a starts at 7 because a call that zeroed its outputs could not be told from one that left
    // them alone if it started at 0. An unbound sheet has to leave them alone.
    int a = 7, b = 0, c = 0, d = 0, e = 0;
    std::vector<int> company, owner;
    sheet.GetDiscountAmtInfo(a, b, c, d, company, owner, e);
    EXPECT_EQ(a, 7);
}

// Every public call of every layout before SetPrintData (and after a refused one) neither crashes nor
// prints: getters give empty texts and no copies, printing calls report failure or do nothing.
TEST(Layouts, PublicCallsBeforeSetPrintData)
{
    TempFolder folder;
    const std::string config = folder.file("Config.ini");
    // A well-formed menu, so that the calls below return early for lack of a binding and not for
    // lack of input.
    CStringArray menus;
    menus.Add("{\"menuName\":\"김밥\",\"cnt\":1,\"amt\":3000}");
    std::vector<int> widths;
    for (int refused = 0; refused < 2; ++refused) {
        SCOPED_TRACE(refused ? "after a refused SetPrintData" : "never bound");
        RecordingPrinter printer;
        CPrintData empty; // not filled: SetPrintData gives 2 and binds nothing usable
        CPrinterSetting settings;
        CPrintOrderSheet sheet;
        CPrintPayment payment;
        CPrintPaymentDelivery delivery(config.c_str());
        CPrintSales sales;
        // Runs the calls shared through CPrintBase over all four layouts; the ones that belong to
        // a single layout follow after the loop.
        CPrintBase* all[] = {&sheet, &payment, &delivery, &sales};
        if (refused) {
            // Opened just for the refused pass, so that the unfilled data is the one ground for
            // refusal and the code is 2.
            ASSERT_EQ(printer.Open(), 0);
            for (CPrintBase* layout : all) EXPECT_EQ(layout->SetPrintData(&printer, &empty, &settings, 0, 4), 2);
        }
        for (CPrintBase* layout : all) {
            EXPECT_EQ(layout->StartPrintData(), 1);
            // Texts of an empty order: only never-bound layouts promise empty ones.
            const CString texts[] = {layout->GetPrintServiceType(), layout->GetPrintTelNo(),
                                     layout->GetPrintSafeTelNo(), layout->GetPrintPayTime(),
                                     layout->GetPrintPayType(), layout->GetPrintCustomerInfo(),
                                     layout->GetPrintOrderTime(), layout->GetPrintChannelType()};
            if (!refused) {
                for (const CString& t : texts) EXPECT_EQ(t.str(), "");
            }
            // The result is not looked at, since the current time needs no order; the call just
            // has to return.
            layout->GetPrintCurrentTime();
            std::vector<MenuOptionInfo> options;
            CStringArray groups;
            layout->GetMenuOptionsInfo(menus, options, groups);
        }
        EXPECT_EQ(sheet.GetPrintCopies(), 0);
        EXPECT_EQ(payment.GetPrintCopies(), 0);
        EXPECT_EQ(delivery.GetPrintCopies(), 0);
        EXPECT_EQ(sheet.StartPrintOrderSheet(), 1);
        EXPECT_EQ(payment.StartPrintPayment(), 1);
        EXPECT_EQ(delivery.StartPrintDeliveryOrderPayment(), 1);
        // The menu and price calls answer 0 when they have nothing to work on, while the title and
        // the StartPrint calls answer 1. Callers that test for success have to know which kind
        // they use.
        EXPECT_EQ(sheet.GetOrderSheetMenusLineCharacter(widths, menus), 0);
        EXPECT_EQ(sheet.PrintOrderSheetMenus(widths, menus), 0);
        EXPECT_EQ(payment.GetPaymentLineMenusCharacter(widths, menus), 0);
        EXPECT_EQ(payment.PrintPaymentMenus(widths, menus), 0);
        EXPECT_EQ(payment.PrintPaymentMenusInfo(), 0);
        EXPECT_EQ(payment.PrintPaymentPriceInfo(), 0);
        EXPECT_EQ(delivery.GetPaymentLineMenusCharacter(widths, menus), 0);
        EXPECT_EQ(delivery.PrintPaymentMenus(widths, menus), 0);
        EXPECT_EQ(delivery.PrintPaymentMenusInfo(), 0);
        EXPECT_EQ(delivery.PrintPaymentPriceInfo(), 0);
        EXPECT_EQ(delivery.PrintDeliveryOrderPaymentTitle(), 1);
        if (!refused) {
            EXPECT_EQ(delivery.GetPrintDeliveryAddress().str(), "");
        }
        EXPECT_EQ(sales.GetPrintPeriod().str(), "");
        EXPECT_EQ(sales.GetPrintSummaryTime().str(), "");
        // Holds for both passes: even the printer that was opened and offered to the four layouts
        // has received nothing.
        EXPECT_EQ(printer.bytes, "");
    }
}

TEST(Layouts, CustomerNumber)
{
    // expected follows from the texts before it: a waiting number that differs from telNo is shown
    // as it is; otherwise the last four characters of safe are used, or those of telNo when safe
    // is empty. In the fifth row waitNo equals telNo, so "6666" is expected; in the sixth a safe
    // number is present and gives "2222".
    struct Case { const char* service; const char* channel; const char* waitNo; const char* telNo; const char* safe; const char* expected; };
    const Case cases[] = {
        {"PICKUP", "COUPANG", "A12", "01012345678", "", "A12"},
        {"DELIVERY", "BAEMIN", "", "01012345678", "050712345678", "5678"},
        {"DELIVERY", "BAEMIN", "", "01099998888", "", "8888"},
        {"DELIVERY", "BAEMIN", "", "", "", ""},
        {"PICKUP", "KESTO", "01055556666", "01055556666", "", "6666"},
        {"PICKUP", "KESTO", "01055556666", "01055556666", "05041112222", "2222"},
        {"PICKUP", "KESTO", "17", "01055556666", "", "17"},
        {"TABLE", "TAPLO_NEXA", "", "", "", ""},
        // The last four characters, never part of a double-byte one.
        {"DELIVERY", "BAEMIN", "", "", "가123", "가123"},
        {"DELIVERY", "BAEMIN", "", "번호가나다", "", "호가나다"},
        {"PICKUP", "KESTO", "대기번호7", "대기번호7", "", "기번호7"},
    };
    for (const Case& c : cases) {
        SheetRig rig;
        rig.data.channelType = c.channel;
        rig.data.waitNo = c.waitNo;
        rig.data.telNo = c.telNo;
        rig.data.safeTelNo = c.safe;
        // service and the "N" go in through Bind, the other texts straight into data beforehand,
        // which Bind leaves as they are.
        ASSERT_EQ(rig.Bind(c.service, "", "N"), 0);
        EXPECT_EQ(rig.sheet.GetPrintCustomerInfo().str(), c.expected) << c.service << " " << c.waitNo;
    }
}

TEST(Layouts, TelephoneNumbers)
{
    SheetRig pickup;
    pickup.data.telNo = "01012345678";
    pickup.data.deliveryTelNo = "0212345678";
    ASSERT_EQ(pickup.Bind("PICKUP", "", "N"), 0);
    EXPECT_EQ(pickup.sheet.GetPrintTelNo().str(), "010-1234-5678");
    // With safeTelNo empty the ordinary number is given instead; once it is filled, after binding,
    // the same getter returns it.
    EXPECT_EQ(pickup.sheet.GetPrintSafeTelNo().str(), "010-1234-5678");
    pickup.data.safeTelNo = "05012345678";
    EXPECT_EQ(pickup.sheet.GetPrintSafeTelNo().str(), "050-1234-5678");

    SheetRig rider;  // a pickup order delivered by a rider uses the delivery number
    rider.data.telNo = "01012345678";
    rider.data.deliveryTelNo = "0212345678";
    ASSERT_EQ(rider.Bind("PICKUP", "DELIVERY", "N"), 0);
    // Grouping goes by length: eleven digits are split 3-4-4 and ten digits 3-3-4.
    EXPECT_EQ(rider.sheet.GetPrintTelNo().str(), "021-234-5678");
}

TEST(Layouts, PaymentAndChannelWords)
{
    SheetRig rig;
    ASSERT_EQ(rig.Bind("PICKUP", "", "N"), 0);
    // The codes are matched exactly, upper case included: "cash" gives an empty text just as a
    // missing code does.
    const std::pair<const char*, const char*> payTypes[] = {
        {"CREDIT", "신용/체크카드"}, {"MOBILE", "휴대폰"}, {"CASH", "현금"}, {"POINT", "케스토포인트"},
        {"MEAL", "케스토식권"}, {"ZERO_PAY_TICKET", "제로페이상품권"}, {"ETICKET", "E-상품권"},
        {"GYEONGGI_PAY", "경기지역화폐"}, {"cash", ""}, {"", ""}};
    for (const auto& p : payTypes) {
        // Changed after Bind on purpose: the getters read the order at the time of the call, so
        // one binding serves the whole table.
        rig.data.deferPayType = p.first;
        EXPECT_EQ(rig.sheet.GetPrintPayType().str(), p.second) << p.first;
    }
    // The order's own text for its source, used when the channel code is not in the table, as the
    // "OTHER" row shows.
    rig.data.sourceTypeName = "직접입력";
    const std::pair<const char*, const char*> channels[] = {
        {"TAPLO_NEXA", "QR주문"}, {"KESTO", "케스토"}, {"GYEONGGI", "배달특급"}, {"YOGIYO", "요기요"},
        {"COUPANG", "쿠팡"}, {"BAEMIN", "배달의민족"}, {"NAVER", "네이버"}, {"WMPO", "위메프오"},
        {"KAKAO", "카카오"}, {"NONE", "전화주문"}, {"OTHER", "직접입력"}};
    for (const auto& c : channels) {
        rig.data.channelType = c.first;
        EXPECT_EQ(rig.sheet.GetPrintChannelType().str(), c.second) << c.first;
    }
    rig.data.payTime = "IN_ADVANCE";
    EXPECT_EQ(rig.sheet.GetPrintPayTime().str(), "선결제");
    rig.data.payTime = "ON_TIME";
    EXPECT_EQ(rig.sheet.GetPrintPayTime().str(), "현장결제");
    rig.data.payTime = "LATER";
    EXPECT_EQ(rig.sheet.GetPrintPayTime().str(), "");
}

TEST(Layouts, AmountSigns)
{
    struct Case { int mode; const char* amount; int deduction; const char* expected; };
    // A deduction and a cancel each turn the sign, so both together give a positive amount again:
    // 3000 becomes -3,000, and 3,000 when cancelled. Zero takes no sign, a deduction that already
    // has a minus keeps it, and the reprint flag changes nothing.
    const Case cases[] = {
        {0, "3000", 1, "-3,000"}, {PRINT_MODE_CANCEL, "3000", 1, "3,000"},
        {0, "3000", 0, "3,000"},  {PRINT_MODE_CANCEL, "3000", 0, "-3,000"},
        {0, "0", 1, "0"},         {PRINT_MODE_CANCEL, "0", 0, "0"},
        {0, "-500", 1, "-500"},   {PRINT_MODE_CANCEL | PRINT_MODE_REPRINT, "1234567", 0, "-1,234,567"},
    };
    for (const Case& c : cases) {
        SheetRig rig;
        ASSERT_EQ(rig.Bind("PICKUP", "", "N", c.mode), 0);
        EXPECT_EQ(rig.sheet.FormatPrintAmount(c.amount, c.deduction).str(), c.expected) << c.amount;
    }
}

TEST(Layouts, DiscountSums)
{
    SheetRig rig;
    // Coupons are told apart by companyAmt: the first has 0 and goes to the owner's list, the
    // second has 500 and goes to the company's.
    rig.data.discounts.Add("{\"type\":\"MEMBERSHIP_COUPON\",\"amt\":1000,\"companyAmt\":0}");
    rig.data.discounts.Add("{\"type\":\"MEMBERSHIP_COUPON\",\"amt\":2000,\"companyAmt\":500}");
    rig.data.discounts.Add("{\"type\":\"MEMBERSHIP_POINT\",\"amt\":300}");
    rig.data.discounts.Add("{\"type\":\"MEMBERSHIP_POINT\",\"amt\":200}");
    rig.data.discounts.Add("{\"type\":\"TAKEOUT\",\"amt\":1000}");
    rig.data.discounts.Add("{\"type\":\"GIFT_CARD\",\"amt\":50}");
    rig.data.discounts.Add("{\"type\":\"VOUCHER\",\"amt\":70}");
    rig.data.discounts.Add("{\"type\":\"SOMETHING\",\"amt\":9}");
    // An entry that does not parse is skipped and does not stop the sums.
    rig.data.discounts.Add("not json");
    ASSERT_EQ(rig.Bind("PICKUP", "", "N"), 0);
    int point = 0, gift = 0, takeout = 0, voucher = 0, other = 0;
    std::vector<int> company, owner;
    rig.sheet.GetDiscountAmtInfo(point, gift, takeout, voucher, company, owner, other);
    // Points are added up, 300 + 200, while coupons are listed one by one so that each can have
    // its own line.
    EXPECT_EQ(point, 500);
    EXPECT_EQ(gift, 50);
    EXPECT_EQ(takeout, 1000);
    EXPECT_EQ(voucher, 70);
    EXPECT_EQ(other, 9);
    EXPECT_EQ(owner, std::vector<int>{1000});
    // The list takes the coupon's whole amt of 2000, not the 500 that the company bears.
    EXPECT_EQ(company, std::vector<int>{2000});
}

TEST(Layouts, OptionGroupsInOrderOfFirstAppearance)
{
    CPrintOrderSheet sheet;
    CStringArray options;
    options.Add("{\"groupName\":\"사이즈\",\"name\":\"라지\",\"cnt\":1,\"totAmt\":500}");
    options.Add("{\"groupName\":\"토핑\",\"name\":\"치즈\",\"cnt\":2,\"totAmt\":1000}");
    options.Add("{\"groupName\":\"사이즈\",\"name\":\"샷추가\",\"cnt\":1,\"totAmt\":300}");
    options.Add("{\"name\":\"포크\",\"cnt\":1}");
    options.Add("{broken");
    std::vector<MenuOptionInfo> records;
    CStringArray groups;
    sheet.GetMenuOptionsInfo(options, records, groups);
    // Five entries give four records and three groups: the third entry joins the group of the
    // first, the fourth has no group name and falls under OPTION_GROUP_NAME_EMPTY, and the broken
    // one is dropped.
    ASSERT_EQ(groups.GetSize(), 3);
    EXPECT_EQ(groups[0].str(), "사이즈");
    EXPECT_EQ(groups[1].str(), "토핑");
    EXPECT_EQ(groups[2].str(), OPTION_GROUP_NAME_EMPTY);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].cnt.str(), "2");
    EXPECT_EQ(records[1].totAmt.str(), "1000");
    // A missing amount becomes the text "0" and not an empty one.
    EXPECT_EQ(records[3].totAmt.str(), "0");
}

// ------------------------------------------------------------------ order print data

class PrintDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COA holds backslash, r, backslash, n as four plain characters, since a value in such a
        // file cannot run over a line end. CPrintData turns them into a real line break.
        folder.write("Config.ini", "[STORE]\r\nAddr=서울시 중구\r\nName=케스토 분식\r\nBossNM=홍길동\r\nBizNo=123-45-67890\r\n"
                                   "Tel=0212345678\r\nCOA=쌀:국내산\\r\\n김치:국내산\r\n");
        data.SetDataFolder(folder.path());
        g_PrinterSetting.SetPrintOrigin(1);
    }
    // The global outlives the fixture, so a test that switches the origin text off would otherwise
    // change the ones after it.
    void TearDown() override { g_PrinterSetting.SetPrintOrigin(1); }
    int Set(const char* json)
    {
        CString text(json);
        return data.SetJsonData(&text);
    }
    // Each test gets a new fixture and with it a new folder, so an origin file written by one test
    // is not found by the next.
    TempFolder folder;
    CPrintData data;
};

TEST_F(PrintDataTest, FillsOrderAndShop)
{
    // Numbers are expected back as texts. Amounts that are missing read as "0", missing texts as
    // empty and missing lists as lists of size 0; the unknown "extra" is passed over.
    ASSERT_EQ(Set("{\"no\":\"202403051430150001\",\"serviceType\":\"PICKUP\",\"amt\":12000,\"payAmt\":11000,"
                  "\"reqMemo\":\"덜 맵게\",\"menus\":[{\"menuName\":\"떡볶이\",\"cnt\":1},{\"menuName\":\"순대\",\"cnt\":2}],"
                  "\"discounts\":[{\"type\":\"TAKEOUT\",\"amt\":1000}],\"extra\":true}"),
              0);
    EXPECT_EQ(data.IsSetJsonData(), 1);
    EXPECT_EQ(data.GetNo().str(), "202403051430150001");
    EXPECT_EQ(data.amt.str(), "12000");
    EXPECT_EQ(data.GetPayAmt().str(), "11000");
    EXPECT_EQ(data.GetDeliveryAmt().str(), "0");
    EXPECT_EQ(data.GetReqMemo().str(), "덜 맵게");
    EXPECT_EQ(data.GetTelNo().str(), "");
    EXPECT_EQ(data.menus.GetSize(), 2);
    EXPECT_EQ(data.payments.GetSize(), 0);
    EXPECT_EQ(data.discounts.GetSize(), 1);
    EXPECT_EQ(data.GetStoreName().str(), "케스토 분식");
    EXPECT_EQ(data.GetStoreAddr().str(), "서울시 중구");
    EXPECT_EQ(data.GetStoreBossNM().str(), "홍길동");
    EXPECT_EQ(data.GetStoreBizNo().str(), "123-45-67890");
    EXPECT_EQ(data.Tel.str(), "0212345678");
    // No "Store_Orgin.dat": [STORE] COA, with its \r\n made a line break.
    EXPECT_EQ(data.GetOrigin().str(), "쌀:국내산\r\n김치:국내산");
}

TEST_F(PrintDataTest, OriginFileWinsAndKeepsItsLineBreaks)
{
    folder.write("Store_Orgin.dat", "돼지고기:국내산\\r\\n쌀:국내산\r\n콩:외국산");
    ASSERT_EQ(Set("{}"), 0);
    // The two kinds of break come out differently: the written-out \r\n becomes CR LF, while the
    // real CR LF in the file arrives as a single LF, as a text-mode read delivers it.
    EXPECT_EQ(data.GetOrigin().str(), "돼지고기:국내산\r\n쌀:국내산\n콩:외국산");
}

TEST_F(PrintDataTest, EmptyOriginFileFallsBackToStoreText)
{
    // An origin file without content counts as none, so the store text is not replaced by an empty
    // one.
    folder.write("Store_Orgin.dat", "");
    ASSERT_EQ(Set("{}"), 0);
    EXPECT_EQ(data.GetOrigin().str(), "쌀:국내산\r\n김치:국내산");
}

// The immutable flag of a file (chattr) for the guard's life: the tests run as root, whom neither the
// read-only attribute nor the file's mode keeps from writing. Wine starts the Unix program itself, but
// gives no exit code for it, so each change is awaited on the file.
class ImmutableFile {
public:
    explicit ImmutableFile(const std::string& path) : m_path(path), m_unixPath(UnixPath(path))
    {
        // Runs in the body because Chattr reads m_path and m_unixPath. m_set becomes true once the
        // file really refuses to open for writing, not when the program was merely started.
        m_set = Chattr("+i", false);
    }
    // Undone whenever it was asked for: a flag that came late would outlive the test's folder.
    ~ImmutableFile()
    {
        // Waits until the file can be written again, because an immutable file cannot be deleted
        // and the folder is removed later. In the test the guard is a local and goes before the
        // fixture's folder.
        if (m_asked) Chattr("-i", true);
    }
    // A copy would take the flag off when it is destroyed, while the first guard still counts on
    // it.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool IsSet() const { return m_set; }

    // Whether the file can be opened for writing, as the program opens it.
    static bool Writable(const std::string& path)
    {
        // "r+" neither creates nor empties the file, so it can be tried repeatedly without
        // touching the content. A file that does not exist counts as not writable.
        FILE* f = fopen(path.c_str(), "r+");
        if (f) fclose(f);
        return f != nullptr;
    }

private:
    static std::string UnixPath(const std::string& path)
    {
        typedef char*(__cdecl * UnixNameFn)(const WCHAR*);
        // Looked up at run time because only Wine's kernel32 exports it. Anywhere else the path
        // stays empty, Chattr gives up without starting a program, and the test stops at its IsSet
        // check.
        UnixNameFn unixName = reinterpret_cast<UnixNameFn>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
        WCHAR wide[MAX_PATH];
        if (!unixName || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return std::string();
        char* name = unixName(wide);
        if (!name) return std::string();
        std::string out = name;
        // The name comes from the process heap and belongs to the caller, hence the copy into a
        // string before it is freed.
        HeapFree(GetProcessHeap(), 0, name);
        return out;
    }
    bool Chattr(const char* flag, bool writableAfter)
    {
        if (m_unixPath.empty()) return false;
        // The path is quoted because a blank in it would split it into two arguments. The line is
        // kept in a string of its own since CreateProcess wants a writable buffer.
        std::string line = std::string("chattr ") + flag + " \"" + m_unixPath + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA("Z:\\usr\\bin\\chattr", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        // Set as soon as the program runs, not when its effect is seen: after a timeout below, the
        // destructor still has to take the flag back.
        m_asked = true;
        CScopedHandle process(pi.hProcess), thread(pi.hThread);
        // Up to 500 looks, 20 ms apart, so about ten seconds before the change counts as failed.
        for (int waited = 0; waited < 10000; waited += 20) {
            if (Writable(m_path) == writableAfter) return true;
            Sleep(20);
        }
        return false;
    }

    std::string m_path;
    std::string m_unixPath;
    bool m_asked = false;
    bool m_set = false;
};

TEST_F(PrintDataTest, ReadOnlyOriginFileFallsBackToStoreText)
{
    folder.write("Store_Orgin.dat", "파일 내용");
    const std::string path = folder.file("Store_Orgin.dat");
    // Has to come before the guard: an immutable file takes no change of its mode or attributes.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    ImmutableFile immutable(path);
    ASSERT_TRUE(immutable.IsSet()) << "chattr +i failed on " << path;
    // The program can still read the file: only the open for writing fails.
    FILE* reading = fopen(path.c_str(), "rb");
    ASSERT_NE(reading, nullptr);
    fclose(reading);
    CPrintData other;
    other.SetDataFolder(folder.path());
    CString text("{}");
    ASSERT_EQ(other.SetJsonData(&text), 0);
    // A file that can be read but not opened for writing is treated like a missing one, and the
    // store text is used.
    EXPECT_EQ(other.GetOrigin().str(), "쌀:국내산\r\n김치:국내산");
}

TEST_F(PrintDataTest, OriginNotReadWhenNotPrinted)
{
    folder.write("Store_Orgin.dat", "파일 내용");
    // With the switch off neither source is used: the file written above and the COA of the store
    // are both left out.
    g_PrinterSetting.SetPrintOrigin(0);
    ASSERT_EQ(Set("{}"), 0);
    EXPECT_EQ(data.GetOrigin().str(), "");
}

TEST_F(PrintDataTest, RefusedTexts)
{
    // 5 stands for a missing text and 2 for one that cannot be parsed.
    EXPECT_EQ(data.SetJsonData(nullptr), 5);
    EXPECT_EQ(Set("this is not json"), 2);
    EXPECT_EQ(data.IsSetJsonData(), 0);
    // The shop's details are filled in even though the order was refused, so they do not show that
    // an order was loaded; IsSetJsonData does.
    EXPECT_EQ(data.GetStoreName().str(), "케스토 분식");
}

// Whatever the agent sends, the data gives a result code and a sheet prints or refuses, never crashes.
TEST_F(PrintDataTest, MalformedOrdersNeverCrash)
{
    struct Case { const char* json; int result; };
    // What counts is whether the text is JSON. Values of the wrong type, and even a bare 5 or an
    // array at the top, give 0 and an order with empty members; an empty text, a cut-off object
    // and single quotes give 2.
    const Case cases[] = {
        {"{\"no\":null,\"serviceType\":null,\"amt\":null,\"menus\":null}", 0},
        {"{\"amt\":\"12000\",\"cnt\":\"2\",\"no\":202403051430150001,\"waitNo\":12}", 0},
        {"{\"serviceType\":\"TABLE\",\"menus\":\"not an array\",\"discounts\":{\"a\":1}}", 0},
        {"{\"serviceType\":\"TABLE\",\"menus\":[null,5,\"x\",{\"menuName\":7,\"cnt\":\"two\",\"options\":[1,{\"name\":null}]}]}", 0},
        {"{\"serviceType\":\"PICKUP\",\"reserveFlag\":\"N\",\"amt\":1e30,\"payAmt\":-5}", 0},
        {"[{\"no\":\"1\"}]", 0},
        {"5", 0},
        {"\"text\"", 0},
        {"", 2},
        {"{\"no\":", 2},
        {"{'no':'1'}", 2},
    };
    for (const Case& c : cases) {
        SheetRig rig;
        rig.data.SetDataFolder(folder.path());
        CString text(c.json);
        EXPECT_EQ(rig.data.SetJsonData(&text), c.result) << c.json;
        int bound = rig.sheet.SetPrintData(&rig.printer, &rig.data, &rig.settings, 0, 4);
        // The refusal carries on: a parse result of 2 makes the binding answer 2 and the start
        // answer 1, while a strange but valid order prints without an error.
        EXPECT_EQ(bound, c.result == 0 ? 0 : 2) << c.json;
        EXPECT_EQ(rig.sheet.StartPrintData(), bound == 0 ? 0 : 1) << c.json;
        EXPECT_TRUE(OnlyLayoutCommands(rig.printer.bytes)) << c.json;
    }
}

TEST_F(PrintDataTest, NumbersSentAsTextsAreRead)
{
    ASSERT_EQ(Set("{\"amt\":\"12000\",\"payAmt\":\" -500 \",\"deliveryAmt\":\"12ab\",\"discountAmt\":\"99999999999\"}"), 0);
    // Blanks around a number are dropped, but a text has to be a number as a whole: "12ab" gives 0
    // and not 12. 99999999999 does not fit an int and gives 0 as well.
    EXPECT_EQ(data.amt.str(), "12000");
    EXPECT_EQ(data.GetPayAmt().str(), "-500");
    EXPECT_EQ(data.GetDeliveryAmt().str(), "0");
    EXPECT_EQ(data.GetDiscountAmt().str(), "0");
}

// Array elements that are no objects are no menus or options: they print nothing, not blank rows.
TEST(OrderSheet, CountsSentAsTextsAndStrayElements)
{
    SheetRig rig;
    ASSERT_EQ(rig.Load("{\"serviceType\":\"TABLE\",\"menus\":[null,5,\"x\",{\"menuName\":\"물냉면\",\"cnt\":\"3\","
                       "\"options\":[7,null,{\"name\":\"곱빼기\",\"cnt\":\"2\"}]}]}"),
              0);
    auto events = rig.Print();
    // The name takes 6 bytes, so 30 blanks fill its 36 columns and one separates; the count, sent
    // as the text "3", is set right in 5.
    EXPECT_TRUE(HasLine(events, "18 0 |물냉면" + std::string(31, ' ') + "    3|"));
    EXPECT_TRUE(HasLine(events, "00 0 |- 곱빼기" + std::string(29, ' ') + "    2|"));
    int rows = 0;  // menu rows: emphasised tall lines other than the telephone and packing lines
    // Counts the menu rows by their form, since a blank row printed for a stray element would have
    // the same mode and alignment as a real one.
    for (const auto& e : events) rows += e.compare(0, 6, "18 0 |") == 0 && e.find(" : ") == std::string::npos;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(CountOf(events, "FEED"), 1 + 1 + 1 + 1 + 4);  // pay-less head, time, memo, menu, cut feeds
}

// ------------------------------------------------------------------ binding

TEST(Layouts, SetPrintDataResults)
{
    CPrinterSetting settings;
    CPrintData data;
    RecordingPrinter open, closed;
    ASSERT_EQ(open.Open(), 0);
    CPrintOrderSheet sheet;
    EXPECT_EQ(sheet.SetPrintData(nullptr, &data, &settings, 0, 4), 5);
    EXPECT_EQ(sheet.SetPrintData(&open, nullptr, &settings, 0, 4), 5);
    EXPECT_EQ(sheet.SetPrintData(&open, &data, nullptr, 0, 4), 5);
    // The order is unfilled at this point, hence 2. Once isSet is given, the printer that was not
    // opened is what stands in the way, hence 3.
    EXPECT_EQ(sheet.SetPrintData(&open, &data, &settings, 0, 4), 2);
    data.isSet = 1;
    EXPECT_EQ(sheet.SetPrintData(&closed, &data, &settings, 0, 4), 3);
    EXPECT_EQ(sheet.IsReady(), 0);
    // A refused binding leaves the sheet unready, yet the same sheet can be bound afterwards, as
    // the next call shows.
    EXPECT_EQ(sheet.StartPrintData(), 1);
    EXPECT_EQ(sheet.SetPrintData(&open, &data, &settings, 0, 4), 0);
    EXPECT_EQ(sheet.IsReady(), 1);
    EXPECT_EQ(sheet.GetLineWidth(), 42);
    EXPECT_EQ(sheet.GetServiceTypeValue(), PRINT_SERVICE_TYPE_UNKNOWN);
    // 2 is no line length type and is refused with 6; a known type changes the width of a sheet
    // that is already bound.
    EXPECT_EQ(sheet.SetPrintLineCharacterInfo(2), 6);
    EXPECT_EQ(sheet.SetPrintLineCharacterInfo(LINE_LENGTH_TYPE_48), 0);
    EXPECT_EQ(sheet.GetLineWidth(), 48);
    // Binding and changing the width send nothing; the first bytes belong to StartPrintData.
    EXPECT_EQ(open.bytes, "");
}

// ------------------------------------------------------------------ the kitchen order sheet

TEST(OrderSheet, Copies)
{
    // printCnt and deliveryCnt differ in most rows, so that a count taken from the wrong setting
    // shows in cuts.
    struct Case { const char* service; const char* sub; const char* reserve; int mode; int printCnt; int deliveryCnt; int cuts; };
    // A pickup order takes printCnt, unless its sub type is DELIVERY; then it takes deliveryCnt,
    // as a delivery does. Table orders and unknown types get one copy whatever the settings say,
    // and so do reprints and cancels. A count of 0 prints nothing and still succeeds.
    const Case cases[] = {
        {"PICKUP", "", "N", 0, 3, 1, 3},
        {"RESERVE", "", "Y", 0, 2, 5, 2},
        {"DELIVERY", "", "N", 0, 3, 0, 0},
        {"PICKUP", "DELIVERY", "N", 0, 1, 2, 2},
        {"TABLE", "", "", 0, 5, 5, 1},
        {"SOMETHING", "", "", 0, 5, 5, 1},
        {"PICKUP", "", "N", PRINT_MODE_REPRINT, 3, 3, 1},
        {"DELIVERY", "", "Y", PRINT_MODE_CANCEL, 3, 3, 1},
    };
    for (const Case& c : cases) {
        SheetRig rig;
        rig.settings.SetPrintCnt(c.printCnt);
        rig.settings.SetDeliveryPrintCnt(c.deliveryCnt);
        ASSERT_EQ(rig.Bind(c.service, c.sub, c.reserve, c.mode), 0);
        auto events = rig.Print();
        EXPECT_EQ(CountOf(events, "CUT"), c.cuts) << c.service << " " << c.mode;
        // Each copy starts with its own reset and ends with its own cut, so the two numbers have
        // to agree.
        EXPECT_EQ(CountOf(events, "INIT"), c.cuts) << c.service;
        EXPECT_EQ(rig.sheet.GetPrintCopies(), c.cuts);
    }
}

TEST(OrderSheet, MenuColumnWidths)
{
    struct Case { int line; int menuSize; int mode; std::vector<const char*> counts; std::vector<int> widths; };
    // Each pair adds up to one less than the line, for the separating blank: 36 + 5 for 42 and 40
    // + 7 for 48. The longest count decides: six digits widen 5 to 7, and so does 12345 once a
    // cancel puts a minus before it. What the count gains, the name loses.
    const Case cases[] = {
        {42, 1, 0, {"1", "12"}, {36, 5}},
        {48, 1, 0, {"1", "12"}, {40, 7}},
        {42, 0, 0, {"1"}, {30, 11}},
        {48, 0, 0, {"1"}, {32, 15}},
        {42, 2, 0, {"123456"}, {34, 7}},
        {42, 1, PRINT_MODE_CANCEL, {"12345"}, {34, 7}},
        {42, 1, PRINT_MODE_CANCEL, {"-2147483648"}, {30, 11}},
        {48, 1, 0, {"2147483647"}, {36, 11}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        SheetRig rig;
        UseLineLength(rig.settings, folder, c.line);
        rig.settings.SetMenunameSize(c.menuSize);
        ASSERT_EQ(rig.Bind("TABLE", "", "", c.mode), 0);
        CStringArray menus;
        for (const char* count : c.counts) menus.Add((std::string("{\"menuName\":\"a\",\"cnt\":") + count + "}").c_str());
        // A menu that does not parse must not disturb the widths found from the others.
        menus.Add("{oops");
        std::vector<int> widths;
        EXPECT_EQ(rig.sheet.GetOrderSheetMenusLineCharacter(widths, menus), 0);
        EXPECT_EQ(widths, c.widths) << c.line << " " << c.menuSize << " " << c.counts[0];
    }
}

TEST(OrderSheet, CancelMarksEveryNameAndCount)
{
    SheetRig rig;
    ASSERT_EQ(rig.Load("{\"serviceType\":\"TABLE\",\"no\":\"202403051430150001\",\"menus\":[{\"menuName\":\"김밥\",\"cnt\":0,"
                       "\"options\":[{\"groupName\":\"맛\",\"name\":\"참치\",\"cnt\":1}]}]}",
                       PRINT_MODE_CANCEL),
              0);
    auto events = rig.Print();
    EXPECT_TRUE(HasLine(events, "18 0 |(취소)김밥")) << events.size();
    // The minus is put before the count as it stands, so a count of 0 is marked too and reads
    // "-0", set right in 5 columns.
    EXPECT_TRUE(HasLine(events, "   -0|"));
    EXPECT_TRUE(HasLine(events, "00 0 |- (취소)맛|"));
    EXPECT_TRUE(HasLine(events, "00 0 |  : (취소)참치"));
    EXPECT_TRUE(HasLine(events, "   -1|"));
    EXPECT_FALSE(HasLine(events, "재출력"));
    EXPECT_EQ(CountOf(events, "CUT"), 1);
}

TEST(OrderSheet, ReprintAndCancelTogether)
{
    SheetRig rig;
    // Four copies are set so that the single CUT at the end comes from the mode and not from the
    // setting.
    rig.settings.SetPrintCnt(4);
    ASSERT_EQ(rig.Load("{\"serviceType\":\"PICKUP\",\"reserveFlag\":\"N\",\"menus\":[{\"menuName\":\"라면\",\"cnt\":1}]}",
                       PRINT_MODE_REPRINT | PRINT_MODE_CANCEL),
              0);
    auto events = rig.Print();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "INIT");
    // The reprint line has to be the first thing after the reset. With 9 dashes and a blank on
    // each side of the 20 bytes it takes 40 of the 42 columns, so it stays on one line.
    EXPECT_EQ(events[1], "08 1 |--------- 재출력 주문서입니다. ---------|");
    EXPECT_TRUE(HasLine(events, "(취소)라면"));
    EXPECT_EQ(CountOf(events, "CUT"), 1);
}

TEST(OrderSheet, RiderPickupShowsDeliveryNumberOnly)
{
    SheetRig rig;
    ASSERT_EQ(rig.Load("{\"serviceType\":\"PICKUP\",\"subServiceType\":\"DELIVERY\",\"reserveFlag\":\"N\","
                       "\"telNo\":\"01011112222\",\"deliveryTelNo\":\"01033334444\",\"packingWords\":\"포장\"}"),
              0);
    auto events = rig.Print();
    // Label and number come as two lines because double width leaves 21 columns and together they
    // need 22. The customer's own number and the packing words are in the order, so their absence
    // below is the layout's choice.
    EXPECT_TRUE(HasLine(events, "38 1 |주문번호:|"));
    EXPECT_TRUE(HasLine(events, "38 1 |010-3333-4444|"));
    EXPECT_FALSE(HasLine(events, "전화번호"));
    EXPECT_FALSE(HasLine(events, "포장여부"));
    EXPECT_TRUE(HasLine(events, "18 1 |주문서 (배달)|"));
}

TEST(OrderSheet, DeliveryWithoutNumbersGoesStraightToOrderTime)
{
    SheetRig rig;
    ASSERT_EQ(rig.Load("{\"serviceType\":\"DELIVERY\",\"reserveFlag\":\"N\",\"payTime\":\"IN_ADVANCE\","
                       "\"no\":\"202403051430150001\"}"),
              0);
    auto events = rig.Print();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[1], "18 1 |주문서 (배달)|");
    EXPECT_EQ(events[2], "18 1 |- 선결제 -|");
    // The two feeds stand where a number would have been printed; an order without one goes on
    // with its time.
    EXPECT_EQ(events[3], "FEED");
    EXPECT_EQ(events[4], "FEED");
    EXPECT_EQ(events[5], "10 0 |주문시간 : 2024-03-05 14:30:15|");
    // An empty memo is not left out but printed as a word of its own, large like a real memo.
    EXPECT_TRUE(HasLine(events, "38 0 |없음|"));
}

TEST(OrderSheet, CustomerTextCannotSendCommands)
{
    SheetRig rig;
    // ESC i would cut, ESC @ would reset, GS V would cut on most printers.
    ASSERT_EQ(rig.Load("{\"serviceType\":\"TABLE\",\"reqMemo\":\"문 앞\\u001bi\\u001b@에 \\u001dV\\u0001두세요\\r\\n벨 X\","
                       "\"packingWords\":\"\\u001b!\\u0030크게\",\"menus\":[{\"menuName\":\"떡\\u001bi볶이\",\"cnt\":1,"
                       "\"options\":[{\"groupName\":\"맵기\\u001bi\",\"name\":\"아주\\u001b@매운맛\",\"cnt\":1}]}]}"),
              0);
    auto events = rig.Print();
    // Both belong to the sheet itself: one copy, one reset and one cut. One more would mean that a
    // customer's text got through as a command.
    EXPECT_EQ(CountOf(events, "CUT"), 1);
    EXPECT_EQ(CountOf(events, "INIT"), 1);
    // Just the control bytes are dropped; the letters after them, such as the i, the @ and the V,
    // remain as printed text. The CR LF in the memo does count as a line break.
    EXPECT_TRUE(HasLine(events, "38 0 |문 앞i@에 V두세요|"));
    EXPECT_TRUE(HasLine(events, "38 0 |벨 X|"));
    EXPECT_TRUE(HasLine(events, "18 0 |포장여부 : !0크게|"));
    EXPECT_TRUE(HasLine(events, "18 0 |떡i볶이"));
    EXPECT_TRUE(HasLine(events, "00 0 |- 맵기i|"));
    EXPECT_TRUE(HasLine(events, "00 0 |  : 아주@매운맛"));
    EXPECT_TRUE(OnlyLayoutCommands(rig.printer.bytes));
}

TEST(OrderSheet, FailedSendEndsTheJobUncut)
{
    // Breaks the job off at different depths, from the very first send on. In each case the start
    // reports failure and no cut is sent.
    for (int failAfter : {0, 1, 3, 6}) {
        SheetRig rig(failAfter);
        ASSERT_EQ(rig.Bind("PICKUP", "", "N"), 0);
        EXPECT_EQ(rig.sheet.StartPrintData(), 1) << failAfter;
        EXPECT_EQ(CountOf(Events(rig.printer.bytes), "CUT"), 0) << failAfter;
    }
}

// A kitchen order of 40 menus spans several device writes. Whichever of them the printer loses,
// the rest of the sheet may still reach the paper, but the copy and the job's end both fail, so
// the order is printed again whole.
TEST(OrderSheet, SheetWithALostWriteFailsItsCopyAndTheJob)
{
    std::string menus;
    for (int i = 1; i <= 40; ++i) {
        if (i > 1) menus += ",";
        // The counts run through 2, 3 and 1, and each menu brings an option, so that the sheet
        // grows past one device write.
        menus += "{\"menuName\":\"김치찌개 " + std::to_string(i) + "\",\"cnt\":" + std::to_string(i % 3 + 1) +
                 ",\"options\":[{\"groupName\":\"맵기\",\"name\":\"보통맛\",\"cnt\":1}]}";
    }
    const std::string order = "{\"serviceType\":\"PICKUP\",\"reserveFlag\":\"N\",\"waitNo\":\"17\",\"menus\":[" + menus + "]}";
    // The reference job. 1000 lies far beyond the writes this sheet needs, so it loses none.
    SheetRig whole(-1, 1000);
    ASSERT_EQ(whole.Load(order), 0);
    ASSERT_EQ(whole.sheet.StartPrintData(), 0);
    ASSERT_EQ(whole.printer.Printer_Send_End(), 0);
    // More bytes than one write may hold means at least two writes, so losing number 0 and number
    // 1 below both hit this job.
    ASSERT_GT(whole.printer.bytes.size(), (size_t)CBasePort::MAX_PENDING_SIZE);
    for (int lost : {0, 1}) {
        SCOPED_TRACE(lost);
        SheetRig rig(-1, lost);
        ASSERT_EQ(rig.Load(order), 0);
        EXPECT_EQ(rig.sheet.StartPrintData(), 1);
        // The loss is reported a second time at the end of the job, so a caller that looks only at
        // this result learns of it too.
        EXPECT_EQ(rig.printer.Printer_Send_End(), 4);
        EXPECT_LT(rig.printer.bytes.size(), whole.printer.bytes.size());
    }
}

} // namespace
