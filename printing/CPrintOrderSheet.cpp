// CPrintOrderSheet: copies, the head by service type, the customer's request and the menu section.
#include "CPrintOrderSheet.h"
#include "CPrintData.h"
#include "CPrinterCommunicate.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"

namespace {

// Sends the order sheet to the printer, one cut sheet per copy. StartPrintData gets the number of
// copies, then for each one initialises the printer, calls StartPrintOrderSheet for the content
// and cuts the paper. The content is the common head, an identification part chosen by
// m_nServiceType, and a tail with order time, request and menus. The menu section works in two
// passes: it first measures all counts to fix the column widths, then prints the rows with them.
// CheckReady must succeed before printer, settings or data are used, and the first failed send
// ends the job with 1.
const char* const kStartPrintOrderSheet = "CPrintOrderSheet::StartPrintOrderSheet";
const char* const kReprintBanner = "--------- 재출력 주문서입니다. ---------";

// Count column of the menu rows per line width: {minimum, maximum} for normal or small names and for
// large names. A width not set yet has no column.
struct CountColumns { int width, minNormal, maxNormal, minLarge, maxLarge; };
// With width 42 and normal names the count column may grow from 5 to 11. With large names minimum
// and maximum are equal, so the column does not depend on the counts.
const CountColumns kCountColumns[] = {{42, 5, 11, 10, 10}, {48, 7, 13, 14, 14}};
const CountColumns kNoCountColumns = {0, 0, 0, 0, 0};

const CountColumns& GetCountColumns(int width)
{
    for (const CountColumns& row : kCountColumns)
        if (row.width == width) return row;
    return kNoCountColumns;
}

} // namespace

CPrintOrderSheet::CPrintOrderSheet() {}

int CPrintOrderSheet::SetPrintLineCharacterInfo(int lineLengthType)
{
    return SetLineWidth("CPrintOrderSheet", lineLengthType);
}

// Returns 0 when the object is not ready, so a caller looping over the copies simply sends
// nothing.
int CPrintOrderSheet::GetPrintCopies()
{
    if (!CheckReady("CPrintOrderSheet::GetPrintCopies")) return 0;
    return GetCopiesByServiceType("CPrintOrderSheet::GetPrintCopies", "주문서", "주문서 ", m_pSetting->GetPrintCnt(),
                                  m_pSetting->GetDeliveryPrintCnt());
}

int CPrintOrderSheet::StartPrintData()
{
    const char* const name = "CPrintOrderSheet::StartPrintData";
    if (!CheckReady(name)) return 1;
    const int copies = GetPrintCopies();
    // With 0 copies the loop is skipped and the result is 0. A failure in a later copy leaves the
    // earlier ones printed, and the remaining ones are not tried.
    for (int k = 1; k <= copies; ++k) {
        LOG_INFO("[%s] 주문서 출력 시작, 현재매수(%d) : 전체매수(%d)", name, k, copies);
        int r = m_pPrinter->Printer_Send_Init();
        if (r != 0) {
            // k - 1 is the number of finished copies: a failure at the start of the second of
            // three logs [1 : 3].
            LOG_ERROR("[%s:%d] Printer_Send_Init Fail... ErrorCode [%d] Copies [%d : %d]", name, __LINE__, r, k - 1,
                      copies);
            return 1;
        }
        r = StartPrintOrderSheet();
        if (r != 0) {
            LOG_ERROR("[%s:%d] StartPrintOrderSheet Fail... ErrorCode [%d]", name, __LINE__, r);
            return 1;
        }
        // Initialising and cutting belong to this loop, not to StartPrintOrderSheet, which called
        // alone sends only the content of a sheet.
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
    if (!CheckReady(kStartPrintOrderSheet)) return 1;
    if (PrintSheetHead(kStartPrintOrderSheet, kReprintBanner, "주문서") != 0) return 1;
    if (PrintIdentification(GetPrintCustomerInfo()) != 0) return 1;
    return PrintTail();
}

// Dash rule, the number in big letters, dash rule.
int CPrintOrderSheet::PrintCustomerNumber(const CString& number)
{
    const char* const name = kStartPrintOrderSheet;
    // Each step runs only while r is still 0, so the single check at the end catches the first
    // failure of the three.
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
        // A delivery order without a number leaves out the whole block with its two rules, whereas
        // the types handled after the switch print it even when the number is empty.
        if (!customerNo.IsEmpty() && PrintCustomerNumber(customerNo) != 0) return 1;
        CString telNo = GetPrintTelNo();
        if (!telNo.IsEmpty()) {
            text.Format("전화번호 : %s", (LPCSTR)telNo);
            // The reserved order passes 1 instead of 2 because its delivery time block follows
            // directly.
            r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, reserved ? 1 : 2, PRINT_FONT_BOLD_TALL);
            if (r != 0) {
                LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
                return 1;
            }
        }
        // A plain delivery ends here and must not reach the packing and pickup rows below.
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
    // text still holds the packing row. It has to be emptied, because the IsEmpty test below uses
    // it to tell whether this service type has a pickup row; otherwise a table order would print
    // the packing row again between two rules.
    text.Empty();
    if (m_nServiceType == PRINT_SERVICE_TYPE_PICKUP_RESERVED) {
        text.Format("픽업 예정 시간 : %s", (LPCSTR)GetPrintTime(pickupTime, 0));
    } else if (m_nServiceType == PRINT_SERVICE_TYPE_RESERVE ||
               m_nServiceType == PRINT_SERVICE_TYPE_RESERVE_RESERVED) {
        // Date and time come from the same value: mode 1 gives the first part, and mode 0 the
        // time, as in the rows that show a time alone.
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

    if (PrintRequestBlock(name, "[사장님께] ", "[사장님께]", m_pData->GetReqMemo(), GetReqCustomerFontMode()) != 0)
        return 1;
    r = PrintDoubleLine();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", name, __LINE__, r);
        return 1;
    }

    // The widths are taken from all menus before the first row goes out, so that header and rows
    // share the same columns.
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

// Starts from the minimum count width and widens it to the longest count, up to the maximum; the
// name column gets the rest. For width 48 and normal names, a longest count of 9 characters gives
// 48 - 9 - 1 = 38 for the name.
int CPrintOrderSheet::GetOrderSheetMenusLineCharacter(std::vector<int>& widths, const CStringArray& menus)
{
    const bool large = m_pSetting && m_pSetting->GetMenunameSize() == PRINT_SIZE_LARGE;
    const CountColumns& columns = GetCountColumns(m_nWidth);
    const int maxCount = large ? columns.maxLarge : columns.maxNormal;
    int countWidth = large ? columns.minLarge : columns.minNormal;
    for (INT_PTR i = 0; i < menus.GetSize(); ++i) {
        CjsonCtrl json;
        if (!CPrintData::ParseObject(json, menus[i])) {
            LOG_ERROR("[%s] SetRecvDataLocal Menus Fail... Index [%d]",
                      "CPrintOrderSheet::GetOrderSheetMenusLineCharacter", (int)i);
            // A menu that is no JSON object is logged and does not influence the widths; the
            // others are still measured.
            continue;
        }
        // The count is measured with its cancel sign, since the sign takes room too.
        // PrintOrderSheetMenus has to pass the same sign mode, or the measured width would not
        // match the printed text.
        CString count = GetCancelSignedText(CPrintData::ReadIntMember(json, "cnt"), CANCEL_SIGN_ALWAYS);
        if (count.GetLength() > maxCount) countWidth = maxCount;
        else if (count.GetLength() > countWidth) countWidth = count.GetLength();
    }
    // The 1 is the blank column between name and count.
    int nameWidth = m_nWidth - countWidth - 1;
    // An even name column: double-byte names fill it exactly.
    if (nameWidth % 2 != 0) {
        // The column taken from the name goes to the count, so the total stays the same. Width 48
        // with large names gives 48 - 14 - 1 = 33, which becomes 32 and 15, one more than the
        // table's maximum.
        nameWidth -= 1;
        countWidth += 1;
    }
    widths = {nameWidth, countWidth};
    return 0;
}

int CPrintOrderSheet::PrintOrderSheetMenus(const std::vector<int>& widths, const CStringArray& menus)
{
    PrintMenuRows("CPrintOrderSheet::PrintOrderSheetMenus", widths, menus, false, CANCEL_SIGN_ALWAYS, true);
    return 0;
}
