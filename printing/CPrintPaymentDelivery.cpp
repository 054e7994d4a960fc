// CPrintPaymentDelivery: copies of the delivery receipt and its order of rows; the rows it shares with
// the customer receipt are CPrintBase's.
#include "CPrintPaymentDelivery.h"
#include "CPrintData.h"
#include "CPrinterCommunicate.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "FileUtil.h"

namespace {

// Prints the receipt that goes with a delivered order. The constructor reads once which kind of
// address comes first; StartPrintData then skips orders that are not deliveries and calls
// StartPrintDeliveryOrderPayment for each copy. That method sends a whole receipt from
// initialising to cutting: head, shop title, contact, address, memos, menus, prices, origin text
// and number. An order of type PRINT_SERVICE_TYPE_PICKUP_DELIVERY goes the same way but without
// address, rider memo and closing number.
const char* const kLayout = "CPrintPaymentDelivery";
const char* const kStartPrintDelivery = "CPrintPaymentDelivery::StartPrintDeliveryOrderPayment";
const char* const kReprintBanner = "--------- 재출력 영수증입니다. ---------";

} // namespace

CPrintPaymentDelivery::CPrintPaymentDelivery(const char* configPath)
    : m_nUseNewAddr(0)
{
    CString path;
    // A null or empty path falls back to the program folder. The full path matters, because
    // GetPrivateProfileIntA looks for a bare file name in the Windows directory.
    if (configPath && *configPath) path = configPath;
    else path.Format("%s\\%s", (LPCSTR)GetModuleFolder(), "Config.ini");
    // A missing file or key yields the default 1, so the road-name address comes first. Any value
    // other than 1, such as 2, counts as 0. The file is not read again, so a changed setting needs
    // a new object.
    m_nUseNewAddr = GetPrivateProfileIntA("PRINT", "USE_NEWADDR", 1, path) == 1 ? 1 : 0;
}

int CPrintPaymentDelivery::SetPrintLineCharacterInfo(int lineLengthType)
{
    return SetLineWidth(kLayout, lineLengthType);
}

int CPrintPaymentDelivery::GetPrintCopies()
{
    if (!CheckReady("CPrintPaymentDelivery::GetPrintCopies")) return 0;
    return GetCopiesByServiceType("CPrintPaymentDelivery::GetPrintCopies", "배달 영수증", "",
                                  m_pSetting->GetPickupPaymentPrintCnt(), m_pSetting->GetDeliveryPaymentPrintCnt());
}

int CPrintPaymentDelivery::StartPrintData()
{
    const char* const name = "CPrintPaymentDelivery::StartPrintData";
    if (!CheckReady(name)) return 1;
    // The counterpart of the filter in CPrintPayment: what is skipped here with 0 is left to the
    // customer receipt.
    if (!IsDeliveryServiceType(m_nServiceType)) {
        LOG_INFO("[%s] 배달 오더(%d)가 아니므로, 배달 영수증 출력 스킵", name, m_nServiceType);
        return 0;
    }
    const int copies = GetPrintCopies();
    for (int i = 1; i <= copies; ++i) {
        LOG_INFO("[%s] 배달 영수증 출력 시작. 진행 인쇄 매수 [%d:%d]", name, i, copies);
        if (StartPrintDeliveryOrderPayment() != 0) return 1;
    }
    return 0;
}

CString CPrintPaymentDelivery::GetPrintDeliveryAddress()
{
    if (!m_pData) return "";
    // The preferred kind of address, the other filling in only what is missing; address and detail
    // are chosen one by one.
    CString first = m_nUseNewAddr ? m_pData->GetRoadAddr() : m_pData->GetAddr();
    // second and secondDetail mirror the choice above, so that each pair holds both kinds of
    // address whatever the setting is.
    CString second = m_nUseNewAddr ? m_pData->GetAddr() : m_pData->GetRoadAddr();
    CString firstDetail = m_nUseNewAddr ? m_pData->GetRoadAddrDetail() : m_pData->GetAddrDetail();
    CString secondDetail = m_nUseNewAddr ? m_pData->GetAddrDetail() : m_pData->GetRoadAddrDetail();
    CString text;
    // Because the parts are chosen separately, a road-name address without a detail is printed
    // with the detail of the other address. When all four are empty the result is a single blank,
    // not an empty text.
    text.Format("%s %s", (LPCSTR)(first.IsEmpty() ? second : first),
                (LPCSTR)(firstDetail.IsEmpty() ? secondDetail : firstDetail));
    return text;
}

int CPrintPaymentDelivery::StartPrintDeliveryOrderPayment()
{
    const char* const name = kStartPrintDelivery;
    if (!CheckReady(name)) return 1;
    int r = m_pPrinter->Printer_Send_Init();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_Send_Init Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    if (PrintSheetHead(name, kReprintBanner, "영수증") != 0) return 1;
    // The title also holds the time of a reserved delivery, so the time stands above contact and
    // address.
    r = PrintDeliveryOrderPaymentTitle();
    if (r != 0) {
        LOG_ERROR("[%s:%d] PrintDeliveryOrderPaymentTitle Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }

    CString text;
    text.Format("연락처 : %s", (LPCSTR)GetPrintSafeTelNo());
    r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 2, PRINT_FONT_BOLD_TALL);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    // A pickup order that a rider takes has no address of its own and no rider memo.
    const bool riderOrder = m_nServiceType == PRINT_SERVICE_TYPE_PICKUP_DELIVERY;
    // text is reused from the contact row; Format replaces its content completely.
    if (!riderOrder) {
        text.Format("배달주소 : %s", (LPCSTR)GetPrintDeliveryAddress());
        r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 2, PRINT_FONT_BOLD_BIG);
        if (r != 0) {
            LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
            return 1;
        }
    }
    if (PrintOwnerRequest(name) != 0) return 1;
    // For a rider order the left side is false, so PrintRequestBlock is not called and not even
    // the memo's heading is printed.
    if (!riderOrder && PrintRequestBlock(name, "[배달 기사님께]", "[배달 기사님께]", m_pData->GetDeliveryMemo(),
                                         GetReqDelivererFontMode()) != 0)
        return 1;
    if (PrintReceiptOrderInfo(name, true) != 0) return 1;

    PrintPaymentMenusInfo();
    PrintPaymentPriceInfo();
    if (PrintOriginBlock(name) != 0) return 1;
    CString number = GetPrintCustomerInfo();
    // The emptiness test comes first because PrintReceiptCustomerNumber would otherwise be called
    // without a number to show; the customer receipt makes the call in every case.
    if (!riderOrder && !number.IsEmpty() && PrintReceiptCustomerNumber(name, number) != 0) return 1;

    r = m_pPrinter->Printer_Send_CutPaper(m_nLineFeeds);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_Send_CutPaper Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    return 0;
}

int CPrintPaymentDelivery::PrintDeliveryOrderPaymentTitle()
{
    const char* const name = "CPrintPaymentDelivery::PrintDeliveryOrderPaymentTitle";
    if (!CheckReady(name)) return 1;
    PrintShopRows();
    // An ordinary delivery gets one rule below the shop rows. A reserved one gets rule, time and
    // rule, and a failure at any of these skips the rest and is logged once below.
    int r = PrintDashLine();
    if (r == 0 && m_nServiceType == PRINT_SERVICE_TYPE_DELIVERY_RESERVED) {
        CString text;
        text.Format("배달 예정 시간 : %s", (LPCSTR)GetPrintTime(m_pData->GetDeliveryTime(), 0));
        r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 1, PRINT_FONT_BOLD_TALL);
        if (r == 0) r = PrintDashLine();
    }
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    return 0;
}

int CPrintPaymentDelivery::PrintPaymentMenusInfo()
{
    return PrintReceiptMenuSection(kLayout);
}

int CPrintPaymentDelivery::GetPaymentLineMenusCharacter(std::vector<int>& widths, const CStringArray& menus)
{
    return GetReceiptMenuWidths(kLayout, widths, menus);
}

int CPrintPaymentDelivery::PrintPaymentMenus(const std::vector<int>& widths, const CStringArray& menus)
{
    return PrintReceiptMenus(kLayout, widths, menus);
}

int CPrintPaymentDelivery::PrintPaymentPriceInfo()
{
    // The true adds the delivery fee to the price rows.
    return PrintReceiptPrices(kLayout, true);
}
