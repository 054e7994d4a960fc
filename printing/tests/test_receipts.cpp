// The customer receipt, the delivery receipt and the sales summary over the real command layer and a
// recording port. Literals are compiled to code page 949, as the printed text is.
#include "CPrintData.h"
#include "CPrintPayment.h"
#include "CPrintPaymentDelivery.h"
#include "CPrintSales.h"
#include "CPrintSalesData.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "LayoutTestSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

// Checks the printed output of the receipt and sales layouts by comparing what reaches a recording
// printer with literal rows. The receipt tests mostly go through a Rig, which owns the settings,
// printer, order data and layout; fields and settings are filled first, then Bind() hands them to
// the layout, and Print() runs the job. Lines() turns the recorded bytes into rows such as "[18]
// text" or "CUT", and the tests look these up by content or by position. Width calculation, copy
// counts and price rows are driven by parameter tables run against both receipt layouts. SalesRig
// does the same work for the sales summary, whose tests bind the sheet themselves.
CSimpleLog g_Log;
CPrinterSetting g_PrinterSetting;

namespace {

int Count(const std::vector<std::string>& lines, const std::string& part)
{
    // Adds 0 or 1 per row, so a row holding the text twice still counts once.
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

void UseLineLength(CPrinterSetting& settings, TempFolder& folder, int line)
{
    // The order matters: the file has to exist and its path has to be set before the settings read
    // it. A line of 48 gives "LINE=48" under [PRINTER].
    folder.write("Config.ini", "[PRINTER]\r\nLINE=" + std::to_string(line) + "\r\n");
    settings.SetConfigFilePath(folder.file("Config.ini").c_str());
    settings.ReadFilePrintInfo(1);
}

std::string Menu(const char* name, int cnt, long long amt, const std::string& options = "")
{
    // The name goes in unescaped, so a quote or backslash in it would break the JSON. Menu("a", 1,
    // 1000) gives {"menuName":"a","cnt":1,"amt":1000}.
    std::string m = std::string("{\"menuName\":\"") + name + "\",\"cnt\":" + std::to_string(cnt) +
                    ",\"amt\":" + std::to_string(amt);
    // The options come as comma-joined objects without brackets. With none, the key is left out
    // entirely rather than sent as an empty array.
    if (!options.empty()) m += ",\"options\":[" + options + "]";
    return m + "}";
}

std::string Coupon(int amt, int companyAmt)
{
    // companyAmt decides whose coupon it is: the price cases expect 0 to print with the owner mark
    // and any share above 0, such as 1500 of 3000, to print without it.
    return "{\"type\":\"MEMBERSHIP_COUPON\",\"amt\":" + std::to_string(amt) +
           ",\"companyAmt\":" + std::to_string(companyAmt) + "}";
}

std::string Discount(const char* type, int amt)
{
    return std::string("{\"type\":\"") + type + "\",\"amt\":" + std::to_string(amt) + "}";
}

// A receipt layout bound to a recording printer and a settings store of its own; the order's members
// are filled directly, as CPrintData::SetJsonData would.
template <class Layout>
struct Rig {
    // Members are destroyed in reverse order, so the layout goes first, while the printer, data
    // and settings it was bound to still exist, and the folder holding the config file goes last.
    TempFolder folder;
    CPrinterSetting settings;
    RecordingPrinter printer;
    CPrintData data;
    Layout sheet;

    // failAfter is the number of sends the printer accepts before it fails; 0 fails the first one
    // and -1 lets the whole job through.
    explicit Rig(int failAfter = -1, int line = 42) : printer(failAfter)
    {
        // An unopened printer makes binding return 3, so it is opened before a test can call
        // Bind().
        printer.Open();
        UseLineLength(settings, folder, line);
        // With 0 pickup copies a PICKUP order prints nothing, and the row lookups would have no
        // rows to search. Tests that need another count set it again before binding.
        settings.SetPickupPaymentPrintCnt(1);
        data.Name = "케스토 분식";
        // The first 14 digits are read as the order time: 20240305143015 prints as 2024-03-05
        // 14:30:15.
        data.no = "202403051430150001";
        data.payAmt = "15000";
    }
    int Bind(const char* serviceType, const char* subServiceType, const char* reserveFlag, int mode = 0)
    {
        data.serviceType = serviceType;
        data.subServiceType = subServiceType;
        data.reserveFlag = reserveFlag;
        // Stands in for a successful SetJsonData(); without it the layout refuses the data with 2.
        data.isSet = 1;
        // The last argument shows up as the empty rows before the cut: 4 here gives the four empty
        // rows at the end of the customer receipt, and the sales test passes 2 and expects two.
        return sheet.SetPrintData(&printer, &data, &settings, mode, 4);
    }
    std::vector<std::string> Print(int expected = 0)
    {
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // cannot be used in a function that returns rows.
        EXPECT_EQ(sheet.StartPrintData(), expected);
        return Lines(printer.bytes);
    }
};

// The price rows of a receipt with one menu without options: after the header, its rule, the menu row
// and the closing rule, up to the total.
std::vector<std::string> PriceSection(const std::vector<std::string>& lines, int width)
{
    const std::string dash = "[00] " + std::string(width, '-');
    const int total = Find(lines, "총 결제금액");
    std::vector<std::string> out;
    // With the header at row h, the rule is h+1, the menu h+2 and the closing rule h+3, so prices
    // start at h+4. A second menu or an option would shift this. The total row is included, and a
    // missing total gives an empty result.
    for (int i = Find(lines, "메 뉴 명") + 4; i <= total; ++i) out.push_back(lines[i] == dash ? "RULE" : lines[i]);
    return out;
}

// "label amount" of a price row, spaces squeezed.
std::string Squeeze(std::string s)
{
    // Only the "[00] " prefix is removed. A price row printed in another size keeps its prefix and
    // so fails the comparison.
    if (s.compare(0, 5, "[00] ") == 0) s = s.substr(5);
    std::string out;
    // Drops leading spaces and reduces each run to one, so "배달비      0" becomes "배달비 0". Working
    // byte by byte is fine for code page 949, where the second byte of a character is never a
    // space.
    for (char c : s)
        if (!(c == ' ' && (out.empty() || out.back() == ' '))) out += c;
    return out;
}

// ------------------------------------------------------------------ menu columns

struct WidthCase {
    const char* what;
    int line;
    // Size of the menu rows: the cases use 0 for large, 1 for normal and 2 for small.
    int menunameSize;
    int mode;
    std::vector<std::string> menus;
    // Name, count and amount columns, in that order. For normal and small text they add up to the
    // line length less two separator columns, 24+6+10 = 40 at 42; for large text to the line
    // length less four, 16+10+12 = 38.
    std::vector<int> widths;
};

class ReceiptMenuWidths : public ::testing::TestWithParam<WidthCase> {};

template <class Layout>
std::vector<int> WidthsOf(const WidthCase& c)
{
    Rig<Layout> rig(-1, c.line);
    rig.settings.SetMenunameSize(c.menunameSize);
    // The mode matters even though nothing is printed, since a cancelled amount needs one more
    // column for its minus sign.
    EXPECT_EQ(rig.Bind("DELIVERY", "", "N", c.mode), 0);
    CStringArray menus;
    for (const auto& m : c.menus) menus.Add(m.c_str());
    std::vector<int> widths;
    // The menus are passed in directly and rig.data.menus stays empty, so the widths depend only
    // on this list, the settings and the mode.
    EXPECT_EQ(rig.sheet.GetPaymentLineMenusCharacter(widths, menus), 0);
    return widths;
}

TEST_P(ReceiptMenuWidths, BothReceiptsAgree)
{
    const WidthCase& c = GetParam();
    EXPECT_EQ(WidthsOf<CPrintPayment>(c), c.widths) << c.what;
    EXPECT_EQ(WidthsOf<CPrintPaymentDelivery>(c), c.widths) << c.what;
}

// 9,999,999 takes nine characters, so neither amount pushes the amount column past its usual 10.
const std::vector<std::string> kOrdinary = {Menu("짜장면", 2, 14000), Menu("탕수육", 1, 9999999)};
// A wider amount or count takes its columns from the name, which stays even because a Korean
// character fills two; the odd column goes to the count. For -10,000,000 at 42, the amount needs
// 11 and the count 6, leaving 40-11-6 = 23, so the name gets 22 and the count 7. Past a limit the
// column stops growing: -2,000,000,000 has 14 characters but gets 13 at 42, giving 20, 7, 13.
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptMenuWidths, ::testing::Values(
    WidthCase{"normal 42", 42, 1, 0, kOrdinary, {24, 6, 10}},
    WidthCase{"small 48", 48, 2, 0, kOrdinary, {28, 7, 11}},
    WidthCase{"large 42", 42, 0, 0, kOrdinary, {16, 10, 12}},
    WidthCase{"large 48, whatever the amounts", 48, 0, PRINT_MODE_CANCEL, {Menu("a", 123, 123456789)}, {22, 10, 12}},
    WidthCase{"10,000,000 fits 10 columns", 42, 1, 0, {Menu("a", 1, 10000000)}, {24, 6, 10}},
    WidthCase{"cancelled -10,000,000 widens, name kept even", 42, 1, PRINT_MODE_CANCEL, {Menu("a", 1, 10000000)},
              {22, 7, 11}},
    WidthCase{"cancelled -12,345,678", 42, 1, PRINT_MODE_CANCEL | PRINT_MODE_REPRINT, {Menu("a", 1, 12345678)},
              {22, 7, 11}},
    WidthCase{"amount limit 13", 42, 1, PRINT_MODE_CANCEL, {Menu("a", 1, 2000000000)}, {20, 7, 13}},
    WidthCase{"-2,000,000,000 under the limit 15 at 48", 48, 1, PRINT_MODE_CANCEL, {Menu("a", 1, 2000000000)},
              {24, 8, 14}},
    WidthCase{"wide count", 42, 1, 0, {Menu("a", 1234567, 1000)}, {22, 8, 10}},
    WidthCase{"count limit 9", 42, 1, 0, {Menu("a", 2000000000, 1000)}, {20, 10, 10}},
    WidthCase{"zero amounts get no sign", 42, 1, PRINT_MODE_CANCEL, {Menu("a", 0, 0)}, {24, 6, 10}},
    WidthCase{"menus that are no objects are left out", 42, 1, 0,
              {"{not json", "null", "12345678901", "\"1234567890123\"", Menu("a", 1, 1000)}, {24, 6, 10}},
    WidthCase{"a count sent as a text", 42, 1, 0, {"{\"menuName\":\"a\",\"cnt\":\"1234567\",\"amt\":1000}"},
              {22, 8, 10}}));

// ------------------------------------------------------------------ which orders, how many copies

struct CopyCase {
    const char* what;
    const char* serviceType;
    const char* subServiceType;
    const char* reserveFlag;
    int mode;
    int pickupCopies;
    int deliveryCopies;
    // Expected copies from each layout for the same order. A layout that does not handle the order
    // still ends with 0 and simply cuts nothing.
    int receiptCuts;
    int deliveryReceiptCuts;
};

class ReceiptCopies : public ::testing::TestWithParam<CopyCase> {};

template <class Layout>
int CutsOf(const CopyCase& c)
{
    Rig<Layout> rig;
    // Replaces the single copy set by the Rig constructor; the delivery count is separate, so a
    // layout using the wrong setting shows up wherever the two differ.
    rig.settings.SetPickupPaymentPrintCnt(c.pickupCopies);
    rig.settings.SetDeliveryPaymentPrintCnt(c.deliveryCopies);
    EXPECT_EQ(rig.Bind(c.serviceType, c.subServiceType, c.reserveFlag, c.mode), 0);
    // Each finished copy ends in one cut, so the number of cuts is the number of copies.
    return Count(rig.Print(), "CUT");
}

TEST_P(ReceiptCopies, Cuts)
{
    const CopyCase& c = GetParam();
    EXPECT_EQ(CutsOf<CPrintPayment>(c), c.receiptCuts) << c.what;
    EXPECT_EQ(CutsOf<CPrintPaymentDelivery>(c), c.deliveryReceiptCuts) << c.what;
}

// Reprints and cancellations give one copy whatever the settings say, and are the only way a TABLE
// order prints. The service type is compared exactly: "Table" counts as unknown and gets one
// customer receipt. A PICKUP order with sub type DELIVERY moves from the customer receipt to the
// delivery receipt.
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptCopies, ::testing::Values(
    CopyCase{"table", "TABLE", "", "N", 0, 3, 3, 0, 0},
    CopyCase{"table reprint", "TABLE", "", "N", PRINT_MODE_REPRINT, 3, 3, 1, 0},
    CopyCase{"table cancel", "TABLE", "", "N", PRINT_MODE_CANCEL, 3, 3, 1, 0},
    CopyCase{"pickup", "PICKUP", "", "N", 0, 2, 3, 2, 0},
    CopyCase{"pickup, default 0 copies", "PICKUP", "", "N", 0, 0, 3, 0, 0},
    CopyCase{"pickup reserved", "PICKUP", "", "Y", 0, 1, 3, 1, 0},
    CopyCase{"reserve", "RESERVE", "", "N", 0, 3, 1, 3, 0},
    CopyCase{"reserve reserved, reprint", "RESERVE", "", "Y", PRINT_MODE_REPRINT, 3, 1, 1, 0},
    CopyCase{"unknown kind", "Table", "", "N", 0, 3, 3, 1, 0},
    CopyCase{"delivery", "DELIVERY", "", "N", 0, 2, 3, 0, 3},
    CopyCase{"delivery reprint", "DELIVERY", "", "N", PRINT_MODE_REPRINT, 2, 3, 0, 1},
    CopyCase{"delivery reserved, cancel", "DELIVERY", "", "Y", PRINT_MODE_CANCEL, 2, 3, 0, 1},
    CopyCase{"delivery, 0 copies", "DELIVERY", "", "Y", 0, 2, 0, 0, 0},
    CopyCase{"rider's pickup", "PICKUP", "DELIVERY", "N", 0, 2, 2, 0, 2}));

// ------------------------------------------------------------------ binding and failures

template <class Layout>
void CheckBinding()
{
    Rig<Layout> rig;
    EXPECT_EQ(rig.sheet.StartPrintData(), 1);  // never bound
    EXPECT_EQ(rig.sheet.SetPrintData(nullptr, &rig.data, &rig.settings, 0, 4), 5);
    EXPECT_EQ(rig.sheet.SetPrintData(&rig.printer, nullptr, &rig.settings, 0, 4), 5);
    EXPECT_EQ(rig.sheet.SetPrintData(&rig.printer, &rig.data, nullptr, 0, 4), 5);
    // All three pointers are valid here, but the constructor leaves isSet alone, so the unfilled
    // data is what gets refused.
    EXPECT_EQ(rig.sheet.SetPrintData(&rig.printer, &rig.data, &rig.settings, 0, 4), 2);  // data not filled

    // An order text that is not JSON leaves the data unfilled: the layout refuses it and sends nothing.
    CString broken = "{\"serviceType\": \"PICKUP\", ";
    EXPECT_EQ(rig.data.SetJsonData(&broken), 2);
    EXPECT_EQ(rig.sheet.SetPrintData(&rig.printer, &rig.data, &rig.settings, 0, 4), 2);
    EXPECT_EQ(rig.sheet.StartPrintData(), 1);

    RecordingPrinter closed;
    // Marks the data as filled so that the closed printer is the only reason left for refusing,
    // which gives 3.
    rig.data.isSet = 1;
    EXPECT_EQ(rig.sheet.SetPrintData(&closed, &rig.data, &rig.settings, 0, 4), 3);
    EXPECT_EQ(rig.sheet.StartPrintData(), 1);
    // Covers every attempt above: neither a refused binding nor a start without a binding may send
    // a byte.
    EXPECT_EQ(rig.printer.bytes, "");

    EXPECT_EQ(rig.sheet.SetPrintLineCharacterInfo(2), 6);
    EXPECT_EQ(rig.sheet.SetPrintLineCharacterInfo(LINE_LENGTH_TYPE_48), 0);
    EXPECT_EQ(rig.sheet.GetLineWidth(), 48);
}

TEST(Receipts, BindingResults)
{
    CheckBinding<CPrintPayment>();
    CheckBinding<CPrintPaymentDelivery>();
}

// The first failing send ends the job: earlier copies stay cut, the current one stays uncut.
template <class Layout>
int PrintTwoCopies(const char* serviceType, int failAfter, std::string* bytes = nullptr)
{
    Rig<Layout> rig(failAfter);
    // Both counts are set so that the same helper works for a PICKUP and a DELIVERY order.
    rig.settings.SetPickupPaymentPrintCnt(2);
    rig.settings.SetDeliveryPaymentPrintCnt(2);
    rig.data.menus.Add(Menu("국밥", 1, 9000).c_str());
    EXPECT_EQ(rig.Bind(serviceType, "", "N"), 0);
    int r = rig.sheet.StartPrintData();
    // The recorded bytes are copied out because the rig and its printer are gone once the function
    // returns.
    if (bytes) *bytes = rig.printer.bytes;
    return r;
}

template <class Layout>
void CheckPortFailure(const char* serviceType)
{
    std::string whole;
    ASSERT_EQ(PrintTwoCopies<Layout>(serviceType, -1, &whole), 0);
    // ESC i is the cut command; adding its two bytes makes this the length of the first copy
    // including its cut.
    const size_t oneCopy = whole.find("\x1bi") + 2;
    // Sends of one copy: the smallest count of accepted sends with which the first copy gets cut.
    int sendsOfOneCopy = 1;
    std::string bytes;
    // Each pass prints a fresh job that accepts one more send than the last, until the first cut
    // gets through. The search avoids fixing the number of sends a layout makes.
    while (PrintTwoCopies<Layout>(serviceType, sendsOfOneCopy, &bytes) == 1 && Count(Lines(bytes), "CUT") == 0) {
        // The step of the search sits inside the assertion, which also stops the loop at 500 if a
        // cut never appears.
        ASSERT_LT(++sendsOfOneCopy, 500);
    }
    // Failures at the very first send, the second, halfway, and at the cut itself: the job reports
    // 1 and no copy may be cut.
    for (int failAfter : {0, 1, sendsOfOneCopy / 2, sendsOfOneCopy - 1}) {
        EXPECT_EQ(PrintTwoCopies<Layout>(serviceType, failAfter, &bytes), 1) << serviceType << " " << failAfter;
        EXPECT_EQ(Count(Lines(bytes), "CUT"), 0) << failAfter;
    }
    // One full copy is accepted and the second fails at its first send or three sends later, so
    // exactly one cut remains.
    for (int failAfter : {sendsOfOneCopy, sendsOfOneCopy + 3}) {
        EXPECT_EQ(PrintTwoCopies<Layout>(serviceType, failAfter, &bytes), 1) << serviceType << " " << failAfter;
        EXPECT_EQ(Count(Lines(bytes), "CUT"), 1) << failAfter;
        // The finished first copy must match the undisturbed job byte for byte, cut included.
        EXPECT_EQ(bytes.substr(0, oneCopy), whole.substr(0, oneCopy));
    }
}

TEST(Receipts, PortFailureEndsTheJob)
{
    // Each layout needs an order kind it prints. With the other kind it would send nothing, and
    // there would be no cut to measure.
    CheckPortFailure<CPrintPayment>("PICKUP");
    CheckPortFailure<CPrintPaymentDelivery>("DELIVERY");
}

// ------------------------------------------------------------------ rows

TEST(Receipts, MenuRowsAt42Columns)
{
    Rig<CPrintPayment> rig;
    rig.data.menus.Add(Menu("아메리카노", 1, 4500).c_str());
    ASSERT_EQ(rig.Bind("PICKUP", "", "N"), 0);
    const auto lines = rig.Print();
    // The header follows the 24, 6 and 10 columns: the name label is 8 wide, so 17 spaces fill its
    // column and the separator, and the other two labels are right-aligned in theirs.
    EXPECT_NE(Find(lines, "[10] 메 뉴 명" + std::string(17, ' ') + " 수 량 " + std::string(5, ' ') + "금 액"), -1);
    // The name takes 10 bytes, which are also 10 columns, leaving 14 spaces plus the separator.
    // The count is then right-aligned in 6 columns and the amount in 10.
    EXPECT_NE(Find(lines, "[18] 아메리카노" + std::string(24 - 10 + 1, ' ') + "     1      4,500"), -1);
}

TEST(Receipts, MenusOptionsAndBlankLines)
{
    Rig<CPrintPayment> rig;
    // The third option belongs to the same group as the first but comes after another group, and
    // the last has no group at all.
    const std::string options = "{\"groupName\":\"맵기\",\"name\":\"보통\",\"cnt\":1,\"totAmt\":0},"
                                "{\"groupName\":\"추가\",\"name\":\"공기밥\",\"cnt\":2,\"totAmt\":2000},"
                                "{\"groupName\":\"맵기\",\"name\":\"고추\",\"cnt\":1,\"totAmt\":500},"
                                "{\"name\":\"앞접시\",\"cnt\":2,\"totAmt\":0}";
    rig.data.menus.Add(Menu("김치찌개", 2, 16000, options).c_str());
    rig.data.menus.Add(Menu("계란말이", 1, 7000).c_str());
    ASSERT_EQ(rig.Bind("PICKUP", "", "N"), 0);
    auto lines = rig.Print();
    int menu = Find(lines, "김치찌개");
    ASSERT_NE(menu, -1);
    // Options are gathered under their group in the order the groups first appear, so the third
    // option moves up beside the first. An option without a group gets a "- " row with its own
    // count and amount. The empty row at the end separates this menu from the next.
    const std::vector<std::string> expected = {
        "[00] - 맵기",
        "[00]   : 보통" + std::string(24 - 8 + 1, ' ') + "     1          0",
        "[00]   : 고추" + std::string(24 - 8 + 1, ' ') + "     1        500",
        "[00] - 추가",
        "[00]   : 공기밥" + std::string(24 - 10 + 1, ' ') + "     2      2,000",
        "[00] - 앞접시" + std::string(24 - 8 + 1, ' ') + "     2          0",
        "",
    };
    // Keeps the indexed comparison below inside the list if the receipt is shorter than expected.
    ASSERT_GE(lines.size(), menu + 1 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[menu + 1 + i], expected[i]) << i;
    // The last menu is followed by the closing rule, not by an empty line.
    int last = Find(lines, "계란말이");
    EXPECT_EQ(lines[last + 1], "[00] " + std::string(42, '-'));

    // Without group lines every option is a "- " row.
    Rig<CPrintPayment> flat;
    flat.settings.SetPrintOptiongroup(0);
    flat.data.menus.Add(Menu("김치찌개", 2, 16000, options).c_str());
    ASSERT_EQ(flat.Bind("PICKUP", "", "N"), 0);
    lines = flat.Print();
    EXPECT_EQ(Find(lines, "[00] - 맵기"), -1);
    // One row per option, 4 in all; grouped, there would be 3 such rows, two group headings and
    // the ungrouped option. The space in the searched text keeps dash rules from being counted.
    EXPECT_EQ(Count(lines, "[00] - "), 4);
}

TEST(Receipts, CancellationMarksAndSigns)
{
    Rig<CPrintPaymentDelivery> rig;
    rig.data.menus.Add(
        Menu("국밥", 2, 18000, "{\"groupName\":\"추가\",\"name\":\"순대\",\"cnt\":1,\"totAmt\":3000},"
                             "{\"groupName\":\"추가\",\"name\":\"김치\",\"cnt\":0,\"totAmt\":0}").c_str());
    rig.data.discounts.Add(Discount("TAKEOUT", 1000).c_str());
    rig.data.deliveryAmt = "3000";
    rig.data.payAmt = "20000";
    ASSERT_EQ(rig.Bind("DELIVERY", "", "N", PRINT_MODE_CANCEL), 0);
    const auto lines = rig.Print();
    EXPECT_NE(Find(lines, "(취소)국밥"), -1);
    // Count and amount are both negated. The four spaces are the separator plus the three left
    // over when -18,000 fills 7 of 10 columns.
    EXPECT_NE(Find(lines, "-2    -18,000"), -1);
    EXPECT_NE(Find(lines, "- (취소)추가"), -1);
    EXPECT_NE(Find(lines, "  : (취소)순대"), -1);
    EXPECT_NE(Find(lines, "-1     -3,000"), -1);
    EXPECT_NE(Find(lines, "(취소)김치"), -1);
    // The option with count 0 and amount 0 keeps the cancel mark but gets no minus sign.
    EXPECT_NE(Find(lines, "     0          0"), -1);
    EXPECT_EQ(Squeeze(lines[Find(lines, "배달비")]), "배달비 -3,000");
    // A discount turns the other way: it prints as -1,000 on a sale and therefore as 1,000 on a
    // cancellation, while the fee and the total become negative.
    EXPECT_EQ(Squeeze(lines[Find(lines, "픽업할인")]), "픽업할인 1,000");
    EXPECT_EQ(Squeeze(lines[Find(lines, "총 결제금액")]), "총 결제금액 -20,000");
}

struct PriceCase {
    const char* what;
    std::vector<std::string> discounts;
    std::vector<std::string> rows;  // squeezed price rows, "RULE" for a dash rule
};

class ReceiptPrices : public ::testing::TestWithParam<PriceCase> {};

TEST_P(ReceiptPrices, RowsInOrder)
{
    const PriceCase& c = GetParam();
    Rig<CPrintPayment> receipt;
    Rig<CPrintPaymentDelivery> delivery;
    for (const auto& d : c.discounts) {
        receipt.data.discounts.Add(d.c_str());
        delivery.data.discounts.Add(d.c_str());
    }
    // One menu without options, as PriceSection() needs to find where the prices start.
    receipt.data.menus.Add(Menu("a", 1, 1000).c_str());
    delivery.data.menus.Add(Menu("a", 1, 1000).c_str());
    delivery.data.deliveryAmt = "0";
    ASSERT_EQ(receipt.Bind("PICKUP", "", "N"), 0);
    ASSERT_EQ(delivery.Bind("DELIVERY", "", "N"), 0);

    std::vector<std::string> rows;
    for (const auto& l : PriceSection(receipt.Print(), 42)) rows.push_back(Squeeze(l));
    EXPECT_EQ(rows, c.rows) << c.what;

    // The delivery receipt puts the delivery fee and a rule in front, even for a fee of 0.
    std::vector<std::string> expected = {"배달비 0", "RULE"};
    // After its own two rows the delivery receipt must show the same price rows as the customer
    // receipt.
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    rows.clear();
    for (const auto& l : PriceSection(delivery.Print(), 42)) rows.push_back(Squeeze(l));
    EXPECT_EQ(rows, expected) << c.what;
}

// Rows follow a fixed order, not the order of the input. Owner coupons come before company coupons
// under one running number, which is dropped for a single coupon: 1000 owner, 3000 company, 2000
// owner print as 1, 3 and 2. An unknown type lands in the last discount row. Sums of zero or less
// print neither row nor rule. The total is payAmt as given, so it stays 15,000 in every case.
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptPrices, ::testing::Values(
    PriceCase{"no discounts", {}, {"총 결제금액 15,000"}},
    PriceCase{"one owner coupon", {Coupon(2000, 0)}, {"쿠폰(사장님) -2,000", "RULE", "총 결제금액 15,000"}},
    PriceCase{"one company coupon", {Coupon(2000, 2000)}, {"쿠폰 -2,000", "RULE", "총 결제금액 15,000"}},
    PriceCase{"two owner coupons and a company coupon", {Coupon(1000, 0), Coupon(3000, 1500), Coupon(2000, 0)},
              {"쿠폰1(사장님) -1,000", "쿠폰2(사장님) -2,000", "쿠폰3 -3,000", "RULE", "총 결제금액 15,000"}},
    PriceCase{"one owner and two company coupons", {Coupon(1000, 500), Coupon(1000, 0), Coupon(2000, 2000)},
              {"쿠폰1(사장님) -1,000", "쿠폰2 -1,000", "쿠폰3 -2,000", "RULE", "총 결제금액 15,000"}},
    PriceCase{"takeout alone", {Discount("TAKEOUT", 1000)}, {"픽업할인 -1,000", "RULE", "총 결제금액 15,000"}},
    PriceCase{"points alone", {Discount("MEMBERSHIP_POINT", 500)}, {"포인트 -500", "RULE", "총 결제금액 15,000"}},
    PriceCase{"every kind",
              {Discount("SOMETHING", 40), Discount("VOUCHER", 30), Discount("GIFT_CARD", 20),
               Discount("MEMBERSHIP_POINT", 10), Discount("TAKEOUT", 1500), Coupon(700, 0)},
              {"쿠폰(사장님) -700", "픽업할인 -1,500", "RULE", "포인트 -10", "충전금 -20", "모바일상품권 -30",
               "기타할인 -40", "RULE", "총 결제금액 15,000"}},
    PriceCase{"sums of zero print nothing", {Discount("TAKEOUT", 0), Discount("GIFT_CARD", -5)},
              {"총 결제금액 15,000"}}));

TEST(Receipts, CustomerReceiptHeadAndTail)
{
    Rig<CPrintPayment> rig;
    rig.data.channelType = "TAPLO_NEXA";
    rig.data.payTime = "ON_TIME";
    rig.data.deferPayType = "CASH";
    // The waiting number is the customer's phone number here, and the receipt ends with only its
    // last four digits, 6666.
    rig.data.waitNo = "01055556666";
    rig.data.telNo = "01055556666";
    rig.data.reqMemo = " \x1b\x1d ";
    rig.data.origin = "쌀: 국내산";
    rig.settings.SetReqCustomerSize(PRINT_SIZE_NORMAL);
    rig.settings.SetOriginSize(PRINT_SIZE_LARGE);
    // A plain TABLE order prints no receipt, so the reprint mode is needed to get any rows, and it
    // adds the notice at the top.
    ASSERT_EQ(rig.Bind("TABLE", "", "N", PRINT_MODE_REPRINT), 0);
    const auto lines = rig.Print();
    const std::vector<std::string> head = {
        "[08] --------- 재출력 영수증입니다. ---------", "", "[18] 영수증 (테이블-QR주문)", "[18] - 현장결제(현금) -",
        "", "", "[00] 상      호 : 케스토 분식"};
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << i;
    EXPECT_NE(Find(lines, "[10] [사장님께](현장결제(현금))"), -1);
    EXPECT_NE(Find(lines, "[10] 없음"), -1);  // a memo of blanks and control bytes
    EXPECT_NE(Find(lines, "[00] 주문시간 : 2024-03-05 14:30:15"), -1);
    EXPECT_NE(Find(lines, "[00] 주문NO : 202403051430150001"), -1);
    int total = Find(lines, "총 결제금액");
    const std::vector<std::string> tail = {"", "[30] 쌀: 국내산", "", "[38] 주문번호:6666", "", "", "", "", "CUT"};
    // The exact size shows that a single copy was printed and that nothing follows its cut.
    ASSERT_EQ(lines.size(), total + 1 + tail.size());
    for (size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(lines[total + 1 + i], tail[i]) << i;

    // PrintOrigin 0, or no origin text: no origin block.
    for (int printOrigin : {0, 1}) {
        // The two passes each remove one condition: first the setting is off with a text present,
        // then the setting is on with an empty text. Either way one empty row leads straight to
        // the order number.
        Rig<CPrintPayment> plain;
        plain.settings.SetPrintOrigin(printOrigin);
        plain.data.origin = printOrigin ? "" : "쌀: 국내산";
        ASSERT_EQ(plain.Bind("PICKUP", "", "N"), 0);
        auto l = plain.Print();
        int t = Find(l, "총 결제금액");
        EXPECT_EQ(l[t + 1], "");
        EXPECT_EQ(l[t + 2].substr(0, 5), "[38] ");
    }
}

TEST(Receipts, RequestLabelByPayment)
{
    // A null payLine means no payment row is printed, so the shop name directly follows the title.
    struct Case { const char* payTime; const char* payType; const char* label; const char* payLine; };
    // A pay type is shown in brackets after the pay time. With an unknown time such as LATER only
    // the bracketed type is left, which gives the doubled brackets in that label.
    const Case cases[] = {
        {"ON_TIME", "CASH", "[사장님께](현장결제(현금))", "- 현장결제(현금) -"},
        {"ON_TIME", "", "[사장님께](현장결제)", "- 현장결제 -"},
        {"IN_ADVANCE", "", "[사장님께](선결제)", "- 선결제 -"},
        {"LATER", "CREDIT", "[사장님께]((신용/체크카드))", nullptr},
        {"", "", "[사장님께]", nullptr},
    };
    for (const Case& c : cases) {
        Rig<CPrintPayment> rig;
        rig.settings.SetReqCustomerSize(PRINT_SIZE_SMALL);
        rig.data.payTime = c.payTime;
        rig.data.deferPayType = c.payType;
        ASSERT_EQ(rig.Bind("PICKUP", "", "N"), 0);
        const auto lines = rig.Print();
        EXPECT_NE(Find(lines, std::string("[08] ") + c.label), -1) << c.payTime << c.payType;
        if (c.payLine) EXPECT_EQ(lines[1], std::string("[18] ") + c.payLine);
        else EXPECT_EQ(lines[1], "[00] 상      호 : 케스토 분식");
    }
}

// ------------------------------------------------------------------ delivery receipt

TEST(DeliveryReceipt, AddressChoice)
{
    // Address and detail are chosen separately, and each falls back to the other kind when the
    // preferred one is empty: with USE_NEWADDR=1 and no road detail, R3 is joined with B2. Without
    // the key the road address is preferred. The joining space stays even when both parts are
    // empty.
    struct Case { const char* config; const char* addr; const char* addrDetail; const char* road; const char* roadDetail; const char* expected; };
    const Case cases[] = {
        {"", "A1", "B2", "R3", "D4", "R3 D4"},
        {"[PRINT]\r\nUSE_NEWADDR=1\r\n", "A1", "B2", "R3", "", "R3 B2"},
        {"[PRINT]\r\nUSE_NEWADDR=0\r\n", "A1", "B2", "R3", "D4", "A1 B2"},
        {"[PRINT]\r\nUSE_NEWADDR=2\r\n", "", "", "R3", "D4", "R3 D4"},
        {"[PRINT]\r\nUSE_NEWADDR=0\r\n", "A1", "", "R3", "D4", "A1 D4"},
        {"", "A1", "", "", "", "A1 "},
        {"", "", "", "", "", " "},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write("Config.ini", c.config);
        // This layout takes the config path in its constructor, which Rig cannot pass on, so the
        // parts are set up by hand here.
        CPrintPaymentDelivery sheet(folder.file("Config.ini").c_str());
        // The copy counts stay at their defaults, and the printed row checked below relies on the
        // default for delivery being at least one.
        CPrinterSetting settings;
        RecordingPrinter printer;
        printer.Open();
        CPrintData data;
        data.serviceType = "DELIVERY";
        data.addr = c.addr;
        data.addrDetail = c.addrDetail;
        data.roadAddr = c.road;
        data.roadAddrDetail = c.roadDetail;
        data.isSet = 1;
        ASSERT_EQ(sheet.SetPrintData(&printer, &data, &settings, 0, 4), 0);
        EXPECT_EQ(sheet.GetPrintDeliveryAddress().str(), c.expected) << c.config << c.expected;
        ASSERT_EQ(sheet.StartPrintData(), 0);
        EXPECT_NE(Find(Lines(printer.bytes), std::string("[38] 배달주소 : ") + c.expected), -1) << c.expected;
    }
}

TEST(DeliveryReceipt, RowsByServiceType)
{
    struct Case { const char* sub; const char* reserve; const char* deliveryTime; bool address; bool rider; const char* time; };
    // Only a reserved order shows the delivery time. Twelve digits give the hour and minute,
    // 202403051230 as 12:30, while ten digits are too short and print dashes.
    const Case cases[] = {
        {"", "N", "202403051230", true, true, nullptr},
        {"", "Y", "202403051230", true, true, "12:30"},
        {"", "Y", "2024030512", true, true, "--:--"},
    };
    for (const Case& c : cases) {
        Rig<CPrintPaymentDelivery> rig;
        rig.data.deliveryTime = c.deliveryTime;
        rig.data.safeTelNo = "05012345678";
        rig.data.deliveryMemo = "";
        ASSERT_EQ(rig.Bind("DELIVERY", c.sub, c.reserve), 0);
        const auto lines = rig.Print();
        EXPECT_NE(Find(lines, "[18] 연락처 : 050-1234-5678"), -1);
        EXPECT_NE(Find(lines, "[38] [배달 기사님께]"), -1);
        EXPECT_EQ(Count(lines, "[38] 없음"), 2);  // both memos empty
        EXPECT_NE(Find(lines, "[38] 주문번호:5678"), -1);
        // The row after the shop address; the delivery time is expected one further down, followed
        // by the rule.
        int shopEnd = Find(lines, "주      소 :") + 1;
        if (c.time) {
            EXPECT_EQ(lines[shopEnd + 1], std::string("[18] 배달 예정 시간 : ") + c.time);
            EXPECT_EQ(lines[shopEnd + 2], "[00] " + std::string(42, '-'));
        } else {
            EXPECT_EQ(Find(lines, "배달 예정 시간"), -1);
        }
    }

    // A pickup order that a rider takes: no address, no rider memo, no customer number.
    Rig<CPrintPaymentDelivery> rider;
    rider.data.telNo = "01011112222";
    // Differs from telNo so that the contact row shows which number is used: a pickup taken by a
    // rider prints this one.
    rider.data.deliveryTelNo = "01033334444";
    rider.data.waitNo = "A17";
    rider.data.channelType = "COUPANG";
    ASSERT_EQ(rider.Bind("PICKUP", "DELIVERY", "N"), 0);
    const auto lines = rider.Print();
    EXPECT_NE(Find(lines, "[18] 영수증 (배달-쿠팡)"), -1);
    EXPECT_NE(Find(lines, "연락처 : 010-3333-4444"), -1);
    EXPECT_EQ(Find(lines, "배달주소"), -1);
    EXPECT_EQ(Find(lines, "기사님께"), -1);
    EXPECT_EQ(Find(lines, "주문번호:"), -1);
    EXPECT_NE(Find(lines, "배달비"), -1);
}

// ------------------------------------------------------------------ sales summary

TEST(SalesData, Reading)
{
    CPrintSalesData data;
    EXPECT_EQ(data.SetJsonData(nullptr), 5);
    CString broken = "{\"shopName\": \"케스토\", ";
    EXPECT_EQ(data.SetJsonData(&broken), 2);
    EXPECT_EQ(data.IsSetJsonData(), 0);
    EXPECT_EQ(data.GetShopName().str(), "");

    // Mixes a number, a number sent as text, a negative, a null and absent keys to show how each
    // is stored.
    CString text = "{\"shopName\":\"케스토\",\"from\":\"20240301\",\"totalOrderAmount\":1234567,"
                   "\"orderAmount\":\"1000\",\"totalCancelAmount\":-1500,\"greenDeposit\":null}";
    ASSERT_EQ(data.SetJsonData(&text), 0);
    EXPECT_EQ(data.IsSetJsonData(), 1);
    EXPECT_EQ(data.GetShopName().str(), "케스토");
    EXPECT_EQ(data.GetFrom().str(), "20240301");
    EXPECT_EQ(data.GetTo().str(), "");
    // Amounts are kept as JSON text with a line feed at the end, so a text value keeps its quotes,
    // and a null and an absent key both read "null". An absent text field such as "to" is just
    // empty.
    EXPECT_EQ(data.GetTotalOrderAmount().str(), "1234567\n");
    EXPECT_EQ(data.GetOrderAmount().str(), "\"1000\"\n");
    EXPECT_EQ(data.GetTotalCancelAmount().str(), "-1500\n");
    EXPECT_EQ(data.GetGreenDeposit().str(), "null\n");
    EXPECT_EQ(data.GetOrderCount().str(), "null\n");

    // Not JSON: what was read before stays.
    EXPECT_EQ(data.SetJsonData(&broken), 2);
    EXPECT_EQ(data.GetShopName().str(), "케스토");
    EXPECT_EQ(data.IsSetJsonData(), 1);
}

struct SalesRig {
    RecordingPrinter printer;
    CPrintSalesData data;
    CPrintSales sheet;

    explicit SalesRig(const char* json, int failAfter = -1) : printer(failAfter)
    {
        printer.Open();
        // SetJsonData() takes the address of a CString, so the literal needs a named copy first.
        CString text = json;
        EXPECT_EQ(data.SetJsonData(&text), 0);
    }
};

TEST(SalesSheet, BindingResults)
{
    // An empty object is valid JSON: the data counts as read although every field is absent.
    SalesRig rig("{}");
    EXPECT_EQ(rig.sheet.StartPrintData(), 1);  // never bound
    RecordingPrinter closed;
    EXPECT_EQ(rig.sheet.SetPrintData(&closed, &rig.data, LINE_LENGTH_TYPE_42, 4), 3);
    // A missing printer gives the same result as a closed one here, while the receipt layouts
    // return 5 for it.
    EXPECT_EQ(rig.sheet.SetPrintData(nullptr, &rig.data, LINE_LENGTH_TYPE_42, 4), 3);
    EXPECT_EQ(rig.sheet.SetPrintData(&rig.printer, &rig.data, 2, 4), 1);
    EXPECT_EQ(rig.sheet.StartPrintData(), 1);
    // Binding accepts missing sales data, and only the start refuses it.
    EXPECT_EQ(rig.sheet.SetPrintData(&rig.printer, nullptr, LINE_LENGTH_TYPE_48, 4), 0);
    EXPECT_EQ(rig.sheet.StartPrintData(), 1);  // no sales data
    EXPECT_EQ(rig.printer.bytes, "");
    EXPECT_EQ(rig.sheet.SetPrintLineCharacterInfo(-1), 6);
}

TEST(SalesSheet, PeriodAndTime)
{
    struct Case { const char* from; const char* to; const char* datetime; const char* period; const char* time; };
    // A period date needs 8 digits and ignores the rest, so a 7-digit one becomes dashes while the
    // other end still prints. The time needs 12 digits, and a date alone gives dashes throughout;
    // seconds are dropped.
    const Case cases[] = {
        {"20240301", "20240331", "202403312359", "2024.03.01~2024.03.31", "2024.03.31 23:59"},
        {"202403010000", "202403312359", "20240331235959", "2024.03.01~2024.03.31", "2024.03.31 23:59"},
        {"2024030", "20240305", "20240305", "--.--.--~2024.03.05", "----.--.-- --:--"},
        {"", "", "", "--.--.--~--.--.--", "----.--.-- --:--"},
    };
    for (const Case& c : cases) {
        std::string json = std::string("{\"from\":\"") + c.from + "\",\"to\":\"" + c.to + "\",\"datetime\":\"" +
                           c.datetime + "\"}";
        SalesRig rig(json.c_str());
        ASSERT_EQ(rig.sheet.SetPrintData(&rig.printer, &rig.data, LINE_LENGTH_TYPE_42, 4), 0);
        EXPECT_EQ(rig.sheet.GetPrintPeriod().str(), c.period) << c.from;
        EXPECT_EQ(rig.sheet.GetPrintSummaryTime().str(), c.time) << c.datetime;
    }
}

TEST(SalesSheet, WholeSheetAt42And48)
{
    const char* json = "{\"shopName\":\"케스토 분식\",\"datetime\":\"202403052359\",\"from\":\"20240305\","
                       "\"to\":\"20240305\",\"totalOrderAmount\":1234567,\"orderAmount\":\"1234567\","
                       "\"orderDeliveryAmount\":0,\"totalCancelAmount\":-23000,\"greenDeposit\":null}";
    for (int width : {42, 48}) {
        SalesRig rig(json);
        ASSERT_EQ(rig.sheet.SetPrintData(&rig.printer, &rig.data, width == 42 ? LINE_LENGTH_TYPE_42 : LINE_LENGTH_TYPE_48,
                                         2),
                  0);
        ASSERT_EQ(rig.sheet.StartPrintData(), 0);
        // The label fills 20 columns plus a separator, and the value is right-aligned in the rest,
        // 21 columns at 42 and 27 at 48. The label must not exceed 20 bytes, or the unsigned
        // subtraction would wrap.
        auto amount = [&](const std::string& label, const std::string& value) {
            return "[00] " + label + std::string(20 - label.size() + 1, ' ') +
                   std::string(width - 21 - value.size(), ' ') + value;
        };
        const std::string eq = "[00] " + std::string(width, '='), dash = "[00] " + std::string(width, '-');
        // Absent and null amounts leave the value blank, and so does orderAmount, which is sent as
        // text. A real 0 prints as "0".
        const std::vector<std::string> expected = {
            "[18] 매출 내역", "",
            "[00] 매 장 명 : 케스토 분식", "[00] 기    간 : 2024.03.05~2024.03.05", "[00] 출력일시 : 2024.03.05 23:59",
            eq,
            amount("총 주문 금액", "1,234,567"), amount("- 메뉴 주문 금액", ""), amount("- 일회용컵 보증금", ""),
            amount("- 배달비", "0"),
            dash,
            amount("사장님 할인", ""), amount("- 사장님 쿠폰", ""), amount("- 포장 할인", ""),
            eq,
            amount("총 결제 금액", ""),
            eq,
            amount("거절/취소 주문 금액", "-23,000"),
            "", "", "CUT",
        };
        EXPECT_EQ(Lines(rig.printer.bytes), expected) << width;
        // Rows do not show control commands, so the raw bytes are checked for ESC @, which resets
        // the printer before anything else.
        EXPECT_EQ(rig.printer.bytes.substr(0, 2), "\x1b@");
    }
}

TEST(SalesSheet, PortFailureEndsTheSheet)
{
    // Each of these limits is reached before the sheet's cut, so the job must report 1 and leave
    // the paper uncut.
    for (int failAfter : {0, 1, 5, 12}) {
        SalesRig rig("{\"shopName\":\"케스토\"}", failAfter);
        ASSERT_EQ(rig.sheet.SetPrintData(&rig.printer, &rig.data, LINE_LENGTH_TYPE_42, 4), 0);
        EXPECT_EQ(rig.sheet.StartPrintData(), 1) << failAfter;
        EXPECT_EQ(rig.printer.bytes.find("\x1bi"), std::string::npos);
    }
}

} // namespace
