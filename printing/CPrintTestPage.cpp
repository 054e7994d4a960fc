// CPrintTestPage: the test page's built-in sample and its order of rows; the rows it shares with the
// receipts are CPrintBase's.
#include "CPrintTestPage.h"
#include "CPrinterCommunicate.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"

namespace {

// Prints a fixed sample receipt from the constants below. SetPrintData has to bind the printer and
// the settings store first; StartPrintData then sends the rows from top to bottom and cuts the
// paper last. The banner, title, rule, memo block and order rows each end the page when they fail,
// while the menu and total blocks report nothing back.
const char* const kLayout = "CPrintTestPage";
const char* const kStartPrintData = "CPrintTestPage::StartPrintData";
const char* const kBanner = "--------- 테스트 출력입니다. ---------";
const char* const kOwnerMemo = "테스트 출력입니다";
const char* const kOrderNo = "1234567890";
// Agrees with the sample menu below: 5 at 3,000 make 15,000, and two options of 5 at 500 add 2,500
// each, which gives 20,000. Nothing computes it, so a change to the sample's amounts needs the
// same change here.
const char* const kTotal = "20,000";

// One menu with two options of one group, as the agent sends menus.
const char* const kSampleMenu =
    "{\"amt\":15000,\"cnt\":5,\"menuAmt\":3000,\"menuName\":\"케이준감자튀김\",\"options\":["
    "{\"amt\":500,\"cnt\":5,\"groupName\":\"소스\",\"name\":\"케찹\",\"totAmt\":2500},"
    "{\"amt\":500,\"cnt\":5,\"groupName\":\"소스\",\"name\":\"설탕\",\"totAmt\":2500}]}";

} // namespace

CPrintTestPage::CPrintTestPage() {}

int CPrintTestPage::SetPrintLineCharacterInfo(int lineLengthType)
{
    return SetLineWidth(kLayout, lineLengthType);
}

int CPrintTestPage::SetPrintData(CPrinterCommunicate* printer, int lengthType, int lineFeed)
{
    // The page prints from constants, so an order bound to this object earlier is let go.
    m_pData = nullptr;
    m_pSetting = &g_PrinterSetting;
    return BindPrinterOnly("CPrintTestPage::SetPrintData", printer, lengthType, lineFeed);
}

int CPrintTestPage::StartPrintData()
{
    const char* const name = kStartPrintData;
    if (!CheckReady(name)) return 1;
    int r = m_pPrinter->Printer_Send_Init();
    if (r != 0) {
        LOG_ERROR("[%s] Printer_Init Fail... Error [%d]", name, r);
        return 1;
    }
    r = Printer_PrintMsg(m_nWidth, kBanner, PRINT_ALIGN_CENTER, 2, PRINT_FONT_BOLD);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", name, __LINE__, kBanner, r);
        // Leaving here, as at the later failures, skips the cut: rows already handed to the
        // printer stay on the uncut paper.
        return 1;
    }
    r = Printer_PrintMsg(m_nWidth, "테스트 출력 ", PRINT_ALIGN_CENTER, 3, PRINT_FONT_BOLD_TALL);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    PrintShopRows("테스트 매장", "0000000000", "테스트", "테스트 주소");
    r = PrintDashLine();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    if (PrintRequestBlock(name, "[사장님께]", "[사장님께]", kOwnerMemo, GetReqCustomerFontMode()) != 0) return 1;
    if (PrintOrderInfoRows(name, false, GetPrintCurrentTime(), kOrderNo) != 0) return 1;
    PrintPaymentMenusInfo();
    PrintPaymentPriceInfo();
    r = m_pPrinter->Printer_Send_CutPaper(m_nLineFeeds);
    if (r != 0) {
        LOG_ERROR("[%s] Printer_Send_CutPaper Fail... ErrorCode [%d]", name, r);
        return 1;
    }
    return 0;
}

int CPrintTestPage::PrintPaymentMenusInfo()
{
    CStringArray menus;
    menus.Add(kSampleMenu);
    std::vector<int> widths;
    // The widths come first because the header and the menu rows are laid out in the same three
    // columns.
    GetPaymentLineMenusCharacter(widths, menus);
    PrintPaymentMenus(widths, menus);
    if (PrintDashLine() != 0) LOG_ERROR("[%s] Printer_PrintMsg Fail...", "CPrintTestPage::PrintPaymentMenusInfo");
    return 0;
}

int CPrintTestPage::GetPaymentLineMenusCharacter(std::vector<int>& widths, const CStringArray& menus)
{
    return GetReceiptMenuWidths(kLayout, widths, menus);
}

int CPrintTestPage::PrintPaymentMenus(const std::vector<int>& widths, const CStringArray& menus)
{
    return PrintReceiptMenus(kLayout, widths, menus);
}

int CPrintTestPage::PrintPaymentPriceInfo()
{
    PrintPriceRow("총 결제금액", kTotal);
    return 0;
}
