// CPrintOrderSheet: copies, the head by service type, the customer's request and the menu section.
#include "CPrintOrderSheet.h"
#include "CPrintData.h"
#include "CPrinterCommunicate.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "TextFormat.h"

namespace {

const char* const kStartPrintOrderSheet = "CPrintOrderSheet::StartPrintOrderSheet";
const char* const kReprintBanner = "--------- 재출력 주문서입니다. ---------";

// Count column of the menu rows: {minimum, maximum} for normal or small names and for large names.
struct CountColumns { int minNormal, maxNormal, minLarge, maxLarge; };
const CountColumns kCountColumns42 = {5, 11, 10, 10};
const CountColumns kCountColumns48 = {7, 13, 14, 14};

} // namespace

CPrintOrderSheet::CPrintOrderSheet()
    : m_nCountMinNormal(0), m_nCountMaxNormal(0), m_nCountMinLarge(0), m_nCountMaxLarge(0)
{
}

int CPrintOrderSheet::SetPrintLineCharacterInfo(int lineLengthType)
{
    const CountColumns* row = nullptr;
    if (lineLengthType == LINE_LENGTH_TYPE_42) {
        m_nWidth = 42;
        row = &kCountColumns42;
    } else if (lineLengthType == LINE_LENGTH_TYPE_48) {
        m_nWidth = 48;
        row = &kCountColumns48;
    } else {
        LOG_DEBUG("[%s] Not Supported Length Type [%d]", "CPrintOrderSheet::SetPrintLineCharacterInfo",
                  lineLengthType);
        return 6;
    }
    m_nCountMinNormal = row->minNormal;
    m_nCountMaxNormal = row->maxNormal;
    m_nCountMinLarge = row->minLarge;
    m_nCountMaxLarge = row->maxLarge;
    return 0;
}

int CPrintOrderSheet::GetPrintCopies()
{
    return GetCopiesByServiceType("CPrintOrderSheet::GetPrintCopies", "주문서", "주문서 ", m_pSetting->GetPrintCnt(),
                                  m_pSetting->GetDeliveryPrintCnt());
}

int CPrintOrderSheet::StartPrintData()
{
    const char* const name = "CPrintOrderSheet::StartPrintData";
    if (!m_nReady) {
        LOG_ERROR("[%s] Init Data Fail... Check Log", name);
        return 1;
    }
    const int copies = GetPrintCopies();
    for (int k = 1; k <= copies; ++k) {
        LOG_INFO("[%s] 주문서 출력 시작, 현재매수(%d) : 전체매수(%d)", name, k, copies);
        int r = m_pPrinter->Printer_Send_Init();
        if (r != 0) {
            LOG_ERROR("[%s:%d] Printer_Send_Init Fail... ErrorCode [%d] Copies [%d : %d]", name, __LINE__, r, k - 1,
                      copies);
            return 1;
        }
        r = StartPrintOrderSheet();
        if (r != 0) {
            LOG_ERROR("[%s:%d] StartPrintOrderSheet Fail... ErrorCode [%d]", name, __LINE__, r);
            return 1;
        }
        r = m_pPrinter->Printer_Send_CutPaper(m_nLineFeeds);
        if (r != 0) {
            LOG_ERROR("[%s:%d] Printer_CutPaper Fail... ErrorCode [%d]", name, __LINE__, r);
            return 1;
        }
    }
    return 0;
}

int CPrintOrderSheet::StartPrintOrderSheet()
{
    if (PrintSheetHead(kStartPrintOrderSheet, kReprintBanner, "주문서") != 0) return 1;
    if (PrintIdentification(GetPrintCustomerInfo()) != 0) return 1;
    return PrintTail();
}

// Dash rule, the number in big letters, dash rule.
int CPrintOrderSheet::PrintCustomerNumber(const CString& number)
{
    const char* const name = kStartPrintOrderSheet;
    int r = PrintDashLine();
    if (r == 0) {
        CString text;
        text.Format("주문번호:%s", (LPCSTR)number);
        r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_CENTER, 1, PRINT_FONT_BOLD_BIG);
    }
    if (r == 0) r = PrintDashLine();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    return 0;
}

int CPrintOrderSheet::PrintIdentification(const CString& customerNo)
{
    const char* const name = kStartPrintOrderSheet;
    CString text;
    int r;
    switch (m_nServiceType) {
    case PRINT_SERVICE_TYPE_DELIVERY:
    case PRINT_SERVICE_TYPE_DELIVERY_RESERVED: {
        const bool reserved = m_nServiceType == PRINT_SERVICE_TYPE_DELIVERY_RESERVED;
        if (!customerNo.IsEmpty() && PrintCustomerNumber(customerNo) != 0) return 1;
        CString telNo = GetPrintTelNo();
        if (!telNo.IsEmpty()) {
            text.Format("전화번호 : %s", (LPCSTR)telNo);
            r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, reserved ? 1 : 2, PRINT_FONT_BOLD_TALL);
            if (r != 0) {
                LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
                return 1;
            }
        }
        if (!reserved) return 0;
        text.Format("배달 예정 시간 : %s", (LPCSTR)GetPrintTime(m_pData->GetDeliveryTime(), 0));
        r = PrintDashLine();
        if (r == 0) r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 1, PRINT_FONT_BOLD_TALL);
        if (r == 0) r = PrintDashLine();
        if (r != 0) {
            LOG_ERROR("[%s:%d] Printer_PrintMsg Fail...", name, __LINE__);
            return 1;
        }
        return 0;
    }
    case PRINT_SERVICE_TYPE_PICKUP_DELIVERY:
        // The rider's order: the delivery telephone number stands where the number goes.
        return PrintCustomerNumber(GetPrintTelNo());
    default:
        break;
    }

    // Table, pickup, reserve and unrecognised orders.
    if (PrintCustomerNumber(customerNo) != 0) return 1;
    text.Format("전화번호 : %s", (LPCSTR)GetPrintTelNo());
    r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 1, PRINT_FONT_BOLD_TALL);
    if (r == 0) {
        text.Format("포장여부 : %s", (LPCSTR)m_pData->GetPackingWords());
        r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 1, PRINT_FONT_BOLD_TALL);
    }
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }

    CString pickupTime = m_pData->GetPickupTime();
    text.Empty();
    if (m_nServiceType == PRINT_SERVICE_TYPE_PICKUP_RESERVED) {
        text.Format("픽업 예정 시간 : %s", (LPCSTR)GetPrintTime(pickupTime, 0));
    } else if (m_nServiceType == PRINT_SERVICE_TYPE_RESERVE ||
               m_nServiceType == PRINT_SERVICE_TYPE_RESERVE_RESERVED) {
        text.Format("픽업 예정 일시 : %s %s", (LPCSTR)GetPrintTime(pickupTime, 1),
                    (LPCSTR)GetPrintTime(pickupTime, 0));
    }
    if (text.IsEmpty()) {
        r = m_pPrinter->Printer_Send_LineFeed(1);
        if (r != 0) {
            LOG_ERROR("[%s:%d] Printer_Send_LineFeed Fail... ErrorCode [%d]", name, __LINE__, r);
            return 1;
        }
        return 0;
    }
    r = PrintDashLine();
    if (r == 0) r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 1, PRINT_FONT_BOLD_TALL);
    if (r == 0) r = PrintDashLine();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    return 0;
}

int CPrintOrderSheet::PrintTail()
{
    const char* const name = kStartPrintOrderSheet;
    CString text;
    text.Format("주문시간 : %s", (LPCSTR)GetPrintOrderTime());
    int r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 2, PRINT_FONT_TALL);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }

    const int requestMode = GetReqCustomerFontMode();
    r = Printer_PrintMsg(m_nWidth, "[사장님께] ", PRINT_ALIGN_LEFT, 1, requestMode);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", name, __LINE__, "[사장님께]", r);
        return 1;
    }
    r = Printer_PrintMsg(m_nWidth, GetMemoText(m_pData->GetReqMemo()), PRINT_ALIGN_LEFT, 2, requestMode);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", name, __LINE__, "[사장님께] 메모", r);
        return 1;
    }
    r = PrintDoubleLine();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }

    std::vector<int> widths;
    r = GetOrderSheetMenusLineCharacter(widths, m_pData->menus);
    if (r != 0) {
        LOG_ERROR("[%s:%d] GetOrderSheetMenusLineCharacterInfo Fail... ErrorCode [%d]", name, __LINE__, r);
        return 0;
    }
    r = PrintOrderSheetMenus(widths, m_pData->menus);
    if (r != 0) {
        LOG_ERROR("[%s:%d] PrintOrderSheetMenusInfo Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }
    return 0;
}

int CPrintOrderSheet::GetOrderSheetMenusLineCharacter(std::vector<int>& widths, const CStringArray& menus)
{
    const bool large = m_pSetting->GetMenunameSize() == PRINT_SIZE_LARGE;
    const int maxCount = large ? m_nCountMaxLarge : m_nCountMaxNormal;
    int countWidth = large ? m_nCountMinLarge : m_nCountMinNormal;
    for (INT_PTR i = 0; i < menus.GetSize(); ++i) {
        CjsonCtrl json;
        if (!CPrintData::ParseObject(json, menus[i])) {
            LOG_ERROR("[%s] SetRecvDataLocal Menus Fail... Index [%d]",
                      "CPrintOrderSheet::GetOrderSheetMenusLineCharacter", (int)i);
            continue;
        }
        CString count = (IsCancelMode() ? "-" : "") + CPrintData::ReadIntMember(json, "cnt");
        if (count.GetLength() > maxCount) countWidth = maxCount;
        else if (count.GetLength() > countWidth) countWidth = count.GetLength();
    }
    int nameWidth = m_nWidth - countWidth - 1;
    // An even name column: double-byte names fill it exactly.
    if (nameWidth % 2 != 0) {
        nameWidth -= 1;
        countWidth += 1;
    }
    widths = {nameWidth, countWidth};
    return 0;
}

int CPrintOrderSheet::PrintOrderSheetMenus(const std::vector<int>& widths, const CStringArray& menus)
{
    const char* const name = "CPrintOrderSheet::PrintOrderSheetMenus";
    const int menuMode = GetMenuFontMode();
    const std::vector<int> rightAligns = {0, 1};

    CStringArray header;
    header.Add("메 뉴 명");
    header.Add("수 량");
    Printer_PrintColumns(&widths, &header, &rightAligns, 0, menuMode);
    int r = PrintDashLine();
    if (r != 0) LOG_ERROR("[%s:%d] Printer_Send_Msg Fail... [%s]", name, __LINE__, (LPCSTR)RepeatChar('-', m_nWidth));

    const CString cancelMark = IsCancelMode() ? "(취소)" : "";
    for (INT_PTR i = 0; i < menus.GetSize(); ++i) {
        CjsonCtrl json;
        if (!CPrintData::ParseObject(json, menus[i])) {
            LOG_ERROR("[%s] SetRecvDataLocal Menus Fail... Index [%d]", name, (int)i);
            continue;
        }
        CStringArray row;
        row.Add(cancelMark + json.JsonValue("", "menuName", JSON_TYPE_ROOT, JSON_VAL_STRING));
        row.Add(GetCancelSignedText(CPrintData::ReadIntMember(json, "cnt"), CANCEL_SIGN_ALWAYS));
        Printer_PrintColumns(&widths, &row, &rightAligns, 0, menuMode + PRINT_FONT_BOLD);

        CStringArray options;
        json.JsonValue("options", "", JSON_TYPE_LIST, JSON_VAL_STRING);
        json.GetRecvArray(options);
        PrintMenuOptions(widths, options, false, CANCEL_SIGN_ALWAYS);
        m_pPrinter->Printer_Send_LineFeed(1);
    }
    return 0;
}
