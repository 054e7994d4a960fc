// CPrintSales: the sales summary sheet, one copy, from the texts of CPrintSalesData.
#include "CPrintSales.h"
#include "CPrintSalesData.h"
#include "CPrinterCommunicate.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "TextFormat.h"

namespace {

// Prints one sheet with the sales totals of a period. SetPrintData must come first: it stores the
// sales data and binds the printer, and StartPrintData refuses to run without either. The sheet is
// then sent from top to bottom as title, shop and period, groups of amounts divided by rules, and
// the cut. Dates and amounts arrive as text and are formatted just before printing.
const char* const kStartPrintData = "CPrintSales::StartPrintData";
const char* const kTitle = "매출 내역";

// YYYYMMDD (more characters allowed, e.g. a time after the date) as YYYY.MM.DD.
CString FormatDate(const CString& date)
{
    // A text too short for a date, the empty one included, prints as dashes. "20240131" becomes
    // "2024.01.31", and characters after the eighth are ignored.
    if (date.GetLength() < 8) return "--.--.--";
    CString out;
    out.Format("%s.%s.%s", (LPCSTR)date.Mid(0, 4), (LPCSTR)date.Mid(4, 2), (LPCSTR)date.Mid(6, 2));
    return out;
}

} // namespace

CPrintSales::CPrintSales() : m_pSalesData(nullptr) {}

CPrintSales::~CPrintSales()
{
    // Only the pointer is cleared: the sales data is not owned here and is not deleted.
    m_pSalesData = nullptr;
}

int CPrintSales::SetPrintLineCharacterInfo(int lineLengthType)
{
    return SetLineWidth("CPrintSales", lineLengthType);
}

int CPrintSales::SetPrintData(CPrinterCommunicate* printer, CPrintSalesData* data, int lengthType, int lineFeed)
{
    // The pointer is kept, not a copy, so the data has to live until printing is over. Null is
    // accepted here and reported by StartPrintData.
    m_pSalesData = data;
    return BindPrinterOnly("CPrintSales::SetPrintData", printer, lengthType, lineFeed);
}

CString CPrintSales::GetPrintPeriod()
{
    if (!m_pSalesData) return "";
    // Both ends are formatted on their own, so a missing end shows dashes while the other still
    // prints its date.
    return FormatDate(m_pSalesData->GetFrom()) + "~" + FormatDate(m_pSalesData->GetTo());
}

CString CPrintSales::GetPrintSummaryTime()
{
    if (!m_pSalesData) return "";
    CString t = m_pSalesData->GetDatetime();
    // Twelve characters are needed for date, hour and minute: "202401311530" becomes "2024.01.31
    // 15:30". Seconds, if present, are dropped.
    if (t.GetLength() < 12) return "----.--.-- --:--";
    CString out;
    out.Format("%s.%s.%s %s:%s", (LPCSTR)t.Mid(0, 4), (LPCSTR)t.Mid(4, 2), (LPCSTR)t.Mid(6, 2), (LPCSTR)t.Mid(8, 2),
               (LPCSTR)t.Mid(10, 2));
    return out;
}

int CPrintSales::PrintAmountRow(const char* label, const CString& amount)
{
    // 20 columns for the label, one blank, and the rest for the amount: 21 at width 42, 27 at
    // width 48.
    const std::vector<int> widths = {20, m_nWidth - 21};
    const std::vector<int> rightAligns = {0, 1};
    CStringArray texts;
    texts.Add(label);
    texts.Add(FormatCommaNumberText(amount));
    return Printer_PrintColumns(&widths, &texts, &rightAligns, 0, PRINT_FONT_NORMAL);
}

int CPrintSales::PrintRule(char ch, int line)
{
    // Any character other than '=' gives the dashed rule. The caller passes its own __LINE__, so
    // the log tells which rule of the sheet failed.
    int r = ch == '=' ? PrintDoubleLine() : PrintDashLine();
    if (r != 0) LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", kStartPrintData, line, r);
    return r;
}

int CPrintSales::StartPrintData()
{
    const char* const name = kStartPrintData;
    if (!CheckReady(name)) return 1;
    if (!m_pSalesData) {
        LOG_ERROR("[%s] SalesPrintData is Null...", name);
        return 1;
    }
    const CPrintSalesData& d = *m_pSalesData;
    int r = m_pPrinter->Printer_Send_Init();
    if (r != 0) {
        LOG_ERROR("[%s] Printer_Init Fail... Error [%d]", name, r);
        return 1;
    }
    r = Printer_PrintMsg(m_nWidth, kTitle, PRINT_ALIGN_CENTER, 2, PRINT_FONT_BOLD_TALL);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", name, __LINE__, kTitle, r);
        return 1;
    }

    // The same split as in PrintAmountRow with a narrower label: 10 columns, a blank and, at width
    // 42, 31 for the value.
    const std::vector<int> headWidths = {10, m_nWidth - 11};
    const std::vector<int> leftAligns = {0, 0};
    const struct { const char* label; CString value; } head[] = {
        {"매 장 명 :", d.GetShopName()},
        {"기    간 :", GetPrintPeriod()},
        {"출력일시 :", GetPrintSummaryTime()},
    };
    for (const auto& h : head) {
        CStringArray texts;
        texts.Add(h.label);
        texts.Add(h.value);
        Printer_PrintColumns(&headWidths, &texts, &leftAligns, 0, PRINT_FONT_NORMAL);
    }

    if (PrintRule('=', __LINE__) != 0) return 1;
    PrintAmountRow("총 주문 금액", d.GetTotalOrderAmount());
    PrintAmountRow("- 메뉴 주문 금액", d.GetOrderAmount());
    PrintAmountRow("- 일회용컵 보증금", d.GetGreenDeposit());
    PrintAmountRow("- 배달비", d.GetOrderDeliveryAmount());
    if (PrintRule('-', __LINE__) != 0) return 1;
    PrintAmountRow("사장님 할인", d.GetTotalOrderDiscountAmount());
    PrintAmountRow("- 사장님 쿠폰", d.GetOrderDiscountCouponAmount());
    PrintAmountRow("- 포장 할인", d.GetOrderDiscountTakeoutAmount());
    if (PrintRule('=', __LINE__) != 0) return 1;
    PrintAmountRow("총 결제 금액", d.GetTotalOrderSalesAmount());
    if (PrintRule('=', __LINE__) != 0) return 1;
    PrintAmountRow("거절/취소 주문 금액", d.GetTotalCancelAmount());

    r = m_pPrinter->Printer_Send_CutPaper(m_nLineFeeds);
    if (r != 0) {
        LOG_ERROR("[%s] Printer_Send_CutPaper Fail... ErrorCode [%d]", name, r);
        return 1;
    }
    return 0;
}
