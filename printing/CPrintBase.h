// Base of the sheet layouts: one order on one opened printer, the text block, the column row, the
// double-byte-safe wrap under both, the ruled lines and the order formatters every sheet shares.
#pragma once

#include "PrintServiceType.h"
#include "afxstr.h"
#include <vector>

class CPrintData;
class CjsonCtrl;
class CPrinterCommunicate;
class CPrinterSetting;

// Bits of a print request's mode.
enum PRINT_MODE {
    PRINT_MODE_REPRINT = 0x1, // reprint banner, one copy
    PRINT_MODE_CANCEL = 0x2,  // cancel marks and reversed signs, one copy
};

// ESC ! values the layouts send (bit 0x08 emphasised, 0x10 double height, 0x20 double width).
enum {
    PRINT_FONT_NORMAL = 0x00,
    PRINT_FONT_BOLD = 0x08,
    PRINT_FONT_TALL = 0x10,
    PRINT_FONT_BOLD_TALL = 0x18,
    PRINT_FONT_WIDE = 0x20,
    PRINT_FONT_BIG = 0x30,
    PRINT_FONT_BOLD_BIG = 0x38,
};

// Alignment of a text block; right alignment is made with leading spaces.
enum { PRINT_ALIGN_LEFT = 0, PRINT_ALIGN_CENTER = 1, PRINT_ALIGN_RIGHT = 2 };

// Group of options that came without a group name.
#define OPTION_GROUP_NAME_EMPTY "OPTION_GROUP_NAME_EMPTY"

// One wrapped column.
struct PrintDataInfo {
    CStringArray lines; // output lines, in order
    int width = 0;      // characters per line (halved for a double-width mode)
    int lineCount = 0;
    int mode = 0;       // print mode of the row; set by the caller before the wrap
};

// One option of a menu; cnt and totAmt are decimal texts.
struct MenuOptionInfo {
    CString groupName;
    CString name;
    CString cnt;
    CString totAmt;
};

class CPrintBase {
public:
    CPrintBase();

    // 0 ready; 5 a null argument; 2 data not filled; 3 printer not open; 1 line width refused.
    virtual int SetPrintData(CPrinterCommunicate* printer, CPrintData* data, CPrinterSetting* settings,
                             int modeFlags, int lineFeeds);
    // 0 printed (or nothing to print); 1 failure.
    virtual int StartPrintData() = 0;
    // 0; 6 for a type other than LINE_LENGTH_TYPE_42 and LINE_LENGTH_TYPE_48.
    virtual int SetPrintLineCharacterInfo(int lineLengthType) = 0;
    virtual ~CPrintBase();

    static PRINT_SERVICE_TYPE GetEnumServiceType(CString serviceType, CString subServiceType, CString reserveFlag);

    // Text block: 0; 5 empty text or width 0; else the send result.
    int Printer_PrintMsg(int width, CString text, int align, int lineFeeds, int mode);
    // Column row: 0; 5 a missing list; 7 lists of unequal length.
    int Printer_PrintColumns(const std::vector<int>* widths, const CStringArray* texts,
                             const std::vector<int>* rightAligns, int indentFirstColumn, int mode);
    // The wrap under every text on the sheets.
    void SetPrintRelayDataInfo(int width, CString text, int alignRight, PrintDataInfo* info, int indentWrapped);
    // 1 when a cut at end would split a double-byte character.
    int IsCheckChar2ByteFirstChar(CString text, int start, int end);

    CString GetPrintServiceType();
    CString GetPrintCurrentTime();
    CString GetPrintTelNo();
    CString GetPrintSafeTelNo();
    CString GetPrintPayTime();
    CString GetPrintPayType();
    CString GetBracketText(CString text);
    CString GetPrintTime(CString time, int dateMode);
    CString GetPrintOrderTime();
    CString GetPrintChannelType();
    CString GetPrintCustomerInfo();
    // Adds the order's discounts to the outputs, which the caller zeroes.
    void GetDiscountAmtInfo(int& membershipPoint, int& giftCard, int& takeout, int& voucher,
                            std::vector<int>& companyCoupons, std::vector<int>& ownerCoupons, int& other);
    void GetMenuOptionsInfo(const CStringArray& options, std::vector<MenuOptionInfo>& records,
                            CStringArray& groupNames);
    // Thousands separators; "-" for a deduction on a normal sheet and for a plain amount on a cancellation.
    CString FormatPrintAmount(CString amount, int isDeduction);

    // Text fit for the printer: control bytes other than CR and LF dropped (a tab becomes a blank),
    // bytes that are no code page 949 character become "?".
    static CString MakePrintableText(const CString& text);

    int IsReady() const { return m_nReady; }
    // true once SetPrintData succeeded; else logs "[name] Init Data Fail... Check Log".
    bool CheckReady(const char* name) const;
    int GetServiceTypeValue() const { return m_nServiceType; }
    int GetLineWidth() const { return m_nWidth; }

protected:
    // Ruled lines: "-" or "=" over the line width, mode 0, left, one line feed.
    int PrintDashLine();
    int PrintDoubleLine();

    // Print modes of the size settings, the same on every sheet.
    int GetReqCustomerFontMode();
    int GetReqDelivererFontMode();
    int GetMenuFontMode();
    int GetMenuOptionFontMode();
    int GetOriginFontMode();

    bool IsCancelMode() const { return (m_nModeFlags & PRINT_MODE_CANCEL) != 0; }
    bool IsReprintMode() const { return (m_nModeFlags & PRINT_MODE_REPRINT) != 0; }

    // "<sheet> (<service word>-<channel word>)", e.g. 주문서 (포장-QR주문).
    CString GetPrintTitleText(const char* sheetName);
    // "- 현장결제(현금) -" or "- 선결제 -"; empty for any other payTime.
    CString GetPrintPayLineText();

    // How a cancellation marks a count or an amount.
    enum { CANCEL_SIGN_ALWAYS = 0, CANCEL_SIGN_ABOVE_ZERO = 1 };
    CString GetCancelSignedText(const CString& value, int signRule);

    // The options of one menu, group by group: the group line (PrintOptiongroup 1, named groups) and one
    // column row per option, [name, count] or, with withAmount, [name, count, amount].
    void PrintMenuOptions(const std::vector<int>& widths, const CStringArray& options, bool withAmount,
                          int signRule);

    // Reprint banner (reprint mode), "<sheet> (<service>-<channel>)" and the pay line; 0, or 1 after
    // the ERROR line of the failing block.
    int PrintSheetHead(const char* logName, const char* banner, const char* sheetName);
    // Copies of a sheet: 1 for a reprint or cancellation and for any type but pickup (1 to 4) and
    // delivery (5 to 7), which take their count. sheet names the sheet in the log lines; tableSheet
    // is what the table line puts before "출력매수" ("주문서 ", or "" where that line names no sheet).
    int GetCopiesByServiceType(const char* logName, const char* sheet, const char* tableSheet, int pickupCopies,
                               int deliveryCopies);
    // A memo as printed: "없음" when it holds nothing printable.
    CString GetMemoText(const CString& memo);

    // Line width of a supported line length type; 6, logged under className, for another type.
    int SetLineWidth(const char* className, int lineLengthType);
    // The binding of the sheets that print no order: printer, line width and feeds before the cut.
    // 0 ready; 3 printer missing or not open; 1 line length type refused; logged under name.
    int BindPrinterOnly(const char* name, CPrinterCommunicate* printer, int lengthType, int lineFeed);

    // Label at one line feed, then the memo (GetMemoText) at two, both in mode; 0, or 1 after the
    // failure line naming logLabel or "<logLabel> 메모".
    int PrintRequestBlock(const char* logName, const CString& label, const char* logLabel, const CString& memo,
                          int mode);

    // Header row, rule and the menu rows with their options: [name, count] or, with withAmount,
    // [name, count, amount]; counts marked by signRule. A line feed follows every menu but the last
    // unless feedAfterLast. logName heads the log lines.
    void PrintMenuRows(const char* logName, const std::vector<int>& widths, const CStringArray& menus,
                       bool withAmount, int signRule, bool feedAfterLast);

    // ---- rows the two receipts share; layout is the class name their log lines carry

    // widths := [name, count, amount] fitted to the counts and amounts of the menus; always 0.
    int GetReceiptMenuWidths(const char* layout, std::vector<int>& widths, const CStringArray& menus);
    // Header row, rule, menu rows with their options and amounts; always 0.
    int PrintReceiptMenus(const char* layout, const std::vector<int>& widths, const CStringArray& menus);
    // Widths, menus and the closing rule; always 0.
    int PrintReceiptMenuSection(const char* layout);
    // "배달비" and a rule when withDeliveryFee, the discounts by kind, "총 결제금액"; always 0.
    int PrintReceiptPrices(const char* layout, bool withDeliveryFee);
    // "상      호 :" and the other three shop rows of the order's shop; their results are not looked at.
    void PrintShopRows();
    void PrintShopRows(const CString& name, const CString& bizNo, const CString& owner, const CString& address);
    // "[사장님께](<pay time>(<pay type>))" and the customer's request; 0 or 1.
    int PrintOwnerRequest(const char* logName);
    // Double rule, order time, order number, dash rule; 0 or 1. namedFailures puts the rule and the
    // time row into their failure lines.
    int PrintReceiptOrderInfo(const char* logName, bool namedFailures);
    // The same rows with the time and number given.
    int PrintOrderInfoRows(const char* logName, bool namedFailures, const CString& time, const CString& number);
    // One price row: label left in 30 columns, amount text right in the rest; the row's result.
    int PrintPriceRow(const CString& label, const CString& amount);
    // An empty line and the origin text, when PrintOrigin is 1 and there is a text; 0 or 1.
    int PrintOriginBlock(const char* logName);
    // An empty line and "주문번호:<number>" in big letters; 0 or 1.
    int PrintReceiptCustomerNumber(const char* logName, const CString& number);

    CPrintData* m_pData;
    CPrinterCommunicate* m_pPrinter;
    int m_nReady;
    int m_nServiceType;
    int m_nWidth;
    int m_nModeFlags;
    int m_nLineFeeds;
    CPrinterSetting* m_pSetting;

private:
    bool HasData(const char* name) const;
    void WrapParagraph(const CString& text, int alignRight, PrintDataInfo* info, int indentWrapped, bool& first);
    // Count and, when amount is given, amount of one menu as its row prints them. The amount is read
    // only when asked for: reading a malformed member logs.
    void GetMenuNumberTexts(CjsonCtrl& json, int signRule, CString& count, CString* amount);
};
