// CPrintPayment: which orders get a receipt, how many copies, and the receipt's order of rows.
#include "CPrintPayment.h"
#include "CPrinterCommunicate.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"

namespace {

// Prints the receipt for orders that are not delivered. StartPrintData filters by service type,
// asks for the number of copies and calls StartPrintPayment once per copy. That method sends a
// complete receipt, from initialising the printer to cutting the paper, and stops with 1 at the
// first step that reports a failure. The rows themselves come from helpers of CPrintBase; this
// class fixes their order and passes its layout name and the flags for a receipt without delivery
// rows.
const char* const kLayout = "CPrintPayment";
const char* const kStartPrintPayment = "CPrintPayment::StartPrintPayment";
const char* const kReprintBanner = "--------- 재출력 영수증입니다. ---------";

} // namespace

CPrintPayment::CPrintPayment() {}

int CPrintPayment::SetPrintLineCharacterInfo(int lineLengthType)
{
    return SetLineWidth(kLayout, lineLengthType);
}

int CPrintPayment::GetPrintCopies()
{
    if (!CheckReady("CPrintPayment::GetPrintCopies")) return 0;
    return GetCopiesByServiceType("CPrintPayment::GetPrintCopies", "영수증", "영수증 ", m_pSetting->GetPickupPaymentPrintCnt(),
                                  m_pSetting->GetDeliveryPaymentPrintCnt());
}

int CPrintPayment::StartPrintData()
{
    const char* const name = "CPrintPayment::StartPrintData";
    if (!CheckReady(name)) return 1;
    // A table order gets its receipt only when it is asked for again or cancelled.
    if (m_nServiceType == PRINT_SERVICE_TYPE_TABLE && m_nModeFlags == 0) {
        // Any mode flag lets a table order through, so only the first, ordinary print is skipped.
        // Skipping returns 0 and does not count as an error.
        LOG_INFO("[%s] 테이블 오더(%d)이므로, 접수 영수증 출력 스킵", name, m_nServiceType);
        return 0;
    }
    // Delivered orders get the delivery receipt instead.
    if (IsDeliveryServiceType(m_nServiceType)) {
        // CPrintPaymentDelivery tests the same condition the other way round, so an order passes
        // this filter in just one of the two classes. Both tests have to change together.
        LOG_INFO("[%s] 배달 오더(%d)이므로, 영수증 출력 스킵", name, m_nServiceType);
        return 0;
    }
    const int copies = GetPrintCopies();
    for (int k = 1; k <= copies; ++k) {
        LOG_INFO("[%s] 영수증 출력 시작. 진행 인쇄 매수 [%d:%d]", name, k, copies);
        if (StartPrintPayment() != 0) return 1;
    }
    return 0;
}

int CPrintPayment::StartPrintPayment()
{
    const char* const name = kStartPrintPayment;
    if (!CheckReady(name)) return 1;
    // Initialising happens here, once per receipt, so this method can print a full copy without
    // StartPrintData.
    int r = m_pPrinter->Printer_Send_Init();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_Send_Init Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    if (PrintSheetHead(name, kReprintBanner, "영수증") != 0) return 1;
    PrintShopRows();
    r = PrintDashLine();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    if (PrintOwnerRequest(name) != 0) return 1;
    // The false selects the customer receipt's form of the order rows; the delivery receipt passes
    // true.
    if (PrintReceiptOrderInfo(name, false) != 0) return 1;

    r = PrintPaymentMenusInfo();
    if (r != 0) {
        LOG_ERROR("[%s:%d] PrintPaymentMenusInfo Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    r = PrintPaymentPriceInfo();
    if (r != 0) {
        LOG_ERROR("[%s:%d] PrintPaymentPriceInfo Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    if (PrintOriginBlock(name) != 0) return 1;
    if (PrintReceiptCustomerNumber(name, GetPrintCustomerInfo()) != 0) return 1;

    // Reached only after all checked steps have succeeded; an earlier failure returns without
    // cutting.
    r = m_pPrinter->Printer_Send_CutPaper(m_nLineFeeds);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_CutPaper Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    return 0;
}

int CPrintPayment::PrintPaymentMenusInfo()
{
    return PrintReceiptMenuSection(kLayout);
}

int CPrintPayment::GetPaymentLineMenusCharacter(std::vector<int>& widths, const CStringArray& menus)
{
    return GetReceiptMenuWidths(kLayout, widths, menus);
}

int CPrintPayment::PrintPaymentMenus(const std::vector<int>& widths, const CStringArray& menus)
{
    return PrintReceiptMenus(kLayout, widths, menus);
}

int CPrintPayment::PrintPaymentPriceInfo()
{
    // The false leaves out the delivery fee, which the delivery receipt prints ahead of discounts
    // and total.
    return PrintReceiptPrices(kLayout, false);
}
