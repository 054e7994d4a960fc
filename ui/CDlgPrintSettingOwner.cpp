// CDlgPrintSetting, owner settings page: copy-count fields and their -/+ buttons, the four text-size
// groups, the two on/off pairs, and the enabling of the count controls by the printers' uses.
#include "CDlgPrintSetting.h"
#include "CDlgPrintSettingSub.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "PrintSettingRes.h"
#include "WindowLayout.h"
#include <cstdlib>

namespace {
// The highest copy count the buttons reach. It has three digits, which is also the text limit
// InitOwnerPageLayout gives the count fields; raising one means raising the other.
const int kMaxCount = 999;

// OnCountStep looks up the clicked button here and adds delta to the number in field. The format
// in log has to agree with perPrinter: with true it takes two numbers, the printer and the count,
// with false the count alone.
struct CountStep {
    int button, field, delta;
    bool perPrinter; // the order-sheet lines name the current printer tab
    const char* log;
};
const CountStep kCountSteps[] = {
    { IDC_PS_PICKUP_SHEET_MINUS, IDC_PS_CNT_PICKUP_SHEET, -1, true, "[USER_CLICK] Printer%d 픽업주문서인쇄 매수 (-) : [%d] " },
    { IDC_PS_PICKUP_SHEET_PLUS, IDC_PS_CNT_PICKUP_SHEET, 1, true, "[USER_CLICK] Printer%d 픽업주문서 인쇄 매수 (+) : [%d] " },
    { IDC_PS_DELIVERY_SHEET_MINUS, IDC_PS_CNT_DELIVERY_SHEET, -1, true, "[USER_CLICK] Printer%d 배달주문서 인쇄 매수 (-) : [%d] " },
    { IDC_PS_DELIVERY_SHEET_PLUS, IDC_PS_CNT_DELIVERY_SHEET, 1, true, "[USER_CLICK] Printer%d 배달주문서 인쇄 매수 (+) : [%d] " },
    { IDC_PS_PICKUP_RECEIPT_MINUS, IDC_PS_CNT_PICKUP_RECEIPT, -1, false, "[USER_CLICK] 픽업영수증 인쇄 매수 (-) : [%d] " },
    { IDC_PS_PICKUP_RECEIPT_PLUS, IDC_PS_CNT_PICKUP_RECEIPT, 1, false, "[USER_CLICK] 픽업영수증 인쇄 매수 (+) : [%d] " },
    { IDC_PS_DELIVERY_RECEIPT_MINUS, IDC_PS_CNT_DELIVERY_RECEIPT, -1, false, "[USER_CLICK] 배달영수증 인쇄 매수 (-) : [%d] " },
    { IDC_PS_DELIVERY_RECEIPT_PLUS, IDC_PS_CNT_DELIVERY_RECEIPT, 1, false, "[USER_CLICK] 배달영수증 인쇄 매수 (+) : [%d] " },
};

// A size group: its S, M and L buttons (values 2, 1, 0) and the word of its log lines.
struct SizeGroup {
    int s, m, l;
    const char* word;
};
// Indexes into kSizeGroups. The members array in OnSizeClicked and groupOrigins in
// InitOwnerPageLayout follow the same order, so a new or moved group has to be changed in all four
// places.
enum { GROUP_MENUNAME, GROUP_CUSTOMER, GROUP_RIDER, GROUP_ORIGIN };
const SizeGroup kSizeGroups[] = {
    { IDC_PS_MENUNAME_S, IDC_PS_MENUNAME_M, IDC_PS_MENUNAME_L, "메뉴명" },
    { IDC_PS_CUSTOMER_S, IDC_PS_CUSTOMER_M, IDC_PS_CUSTOMER_L, "고객요청사항" },
    { IDC_PS_RIDER_S, IDC_PS_RIDER_M, IDC_PS_RIDER_L, "기사님요청사항" },
    { IDC_PS_ORIGIN_SIZE_S, IDC_PS_ORIGIN_SIZE_M, IDC_PS_ORIGIN_SIZE_L, "원산지" },
};

// The controls that EnableCountControls switches as one set for the order sheet. A count field or
// button left out of these two lists would keep its state whatever the printers' uses are.
const int kSheetControls[] = { IDC_PS_CNT_PICKUP_SHEET, IDC_PS_CNT_DELIVERY_SHEET, IDC_PS_PICKUP_SHEET_MINUS,
                               IDC_PS_PICKUP_SHEET_PLUS, IDC_PS_DELIVERY_SHEET_MINUS, IDC_PS_DELIVERY_SHEET_PLUS };
const int kReceiptControls[] = { IDC_PS_CNT_PICKUP_RECEIPT, IDC_PS_CNT_DELIVERY_RECEIPT, IDC_PS_PICKUP_RECEIPT_MINUS,
                                 IDC_PS_PICKUP_RECEIPT_PLUS, IDC_PS_DELIVERY_RECEIPT_MINUS,
                                 IDC_PS_DELIVERY_RECEIPT_PLUS };
}

// Text without a leading number, an empty field included, counts as 0, because atoi returns 0 for
// it. No range is applied here, so a caller that needs one has to clamp the result.
int CDlgPrintSetting::CountFieldValue(const CExEdit& field) const
{
    CString text;
    field.GetWindowText(text);
    return atoi(text);
}

// The closing SetOwnerPagePictures draws from the members as they are at this moment. When they
// change later without a click, it has to be called again.
void CDlgPrintSetting::InitOwnerPageLayout()
{
    // x and y are the top left corner of the minus button; the rest of the row is set from there.
    // With x = 164 the minus button covers 164 to 199, the field 204 to 273 and the plus button
    // 277 to 312.
    const struct { int field, minus, plus, x, y; } counts[] = {
        { IDC_PS_CNT_DELIVERY_SHEET, IDC_PS_DELIVERY_SHEET_MINUS, IDC_PS_DELIVERY_SHEET_PLUS, 164, 123 },
        { IDC_PS_CNT_PICKUP_SHEET, IDC_PS_PICKUP_SHEET_MINUS, IDC_PS_PICKUP_SHEET_PLUS, 164, 168 },
        { IDC_PS_CNT_DELIVERY_RECEIPT, IDC_PS_DELIVERY_RECEIPT_MINUS, IDC_PS_DELIVERY_RECEIPT_PLUS, 447, 123 },
        { IDC_PS_CNT_PICKUP_RECEIPT, IDC_PS_PICKUP_RECEIPT_MINUS, IDC_PS_PICKUP_RECEIPT_PLUS, 447, 168 },
    };
    for (const auto& row : counts) {
        PlacePictureButton(Button(row.minus), row.x, row.y, 35, 31, IDB_PS_MINUS);
        PlacePictureButton(Button(row.plus), row.x + 113, row.y, 35, 31, IDB_PS_PLUS);
        CExEdit& field = CountField(row.field);
        ::MoveWindow(field, row.x + 40, row.y, 69, 30, FALSE);
        field.SetBackColor(RGB(255, 255, 255));
        field.SetFontHeight(14);
        field.SetFontStyle(0, 1, 0);
        field.SetLimitText(3);
        CentreEditLine(field);
    }
    // One corner for each row of kSizeGroups, in its order: the menu name group stands at 164, 251
    // and the origin group at 447, 323.
    const int groupOrigins[][2] = { { 164, 251 }, { 447, 251 }, { 447, 287 }, { 447, 323 } };
    for (int g = 0; g < 4; ++g) {
        // Neighbouring buttons overlap by one pixel. With x = 164, S covers 164 to 213, M starts
        // at 212 and ends at 263, and L starts at 262.
        const int x = groupOrigins[g][0], y = groupOrigins[g][1];
        ::MoveWindow(Button(kSizeGroups[g].s), x, y, 49, 29, FALSE);
        ::MoveWindow(Button(kSizeGroups[g].m), x + 48, y, 51, 29, FALSE);
        ::MoveWindow(Button(kSizeGroups[g].l), x + 98, y, 49, 29, FALSE);
    }
    ::MoveWindow(Button(IDC_PS_OPTIONGROUP_ON), 164, 287, 74, 29, FALSE);
    ::MoveWindow(Button(IDC_PS_OPTIONGROUP_OFF), 237, 287, 74, 29, FALSE);
    ::MoveWindow(Button(IDC_PS_ORIGIN_ON), 164, 323, 74, 29, FALSE);
    ::MoveWindow(Button(IDC_PS_ORIGIN_OFF), 237, 323, 74, 29, FALSE);
    SetOwnerPagePictures();
}

// The count lives in the field's text: it is read from there, stepped and written back, and no
// member changes. An id that is in no row does nothing.
void CDlgPrintSetting::OnCountStep(int id)
{
    for (const CountStep& step : kCountSteps) {
        if (step.button != id) continue;
        CExEdit& field = CountField(step.field);
        // The clamp comes after the step, so typed values are brought into range too. An empty
        // field and plus give 1; 0 and minus give -1 and then 0; 999 and plus give 1000 and then
        // 999.
        int value = CountFieldValue(field) + step.delta;
        if (value < 0) value = 0;
        if (value > kMaxCount) value = kMaxCount;
        CString text;
        text.Format("%d", value);
        field.SetWindowText(text);
        // m_nCurrentTab counts from 0 and the log from 1, so tab 0 is written as Printer1.
        if (step.perPrinter) LOG_INFO(step.log, m_nCurrentTab + 1, value);
        else LOG_INFO(step.log, value);
        return;
    }
}

void CDlgPrintSetting::OnSizeClicked(int id)
{
    // Pointers to the members in the order of kSizeGroups, so that the group index g picks both
    // the buttons and the member they set.
    int* const members[] = { &m_nMenunameSize, &m_nReqCustomerSize, &m_nReqDelivererSize, &m_nOriginSize };
    for (int g = 0; g < 4; ++g) {
        const SizeGroup& group = kSizeGroups[g];
        // -1 means the button belongs to another group. The test below is for less than 0 because
        // 0 is a real choice, the large size.
        int value = id == group.s ? PRINT_SIZE_SMALL : id == group.m ? PRINT_SIZE_NORMAL : id == group.l ? PRINT_SIZE_LARGE : -1;
        if (value < 0) continue;
        *members[g] = value;
        LOG_INFO("[USER_CLICK] %s : %s", group.word, (LPCSTR)CPrinterSetting::GetPrintSizeText(value));
        // The member is stored before the pictures are drawn. The update functions draw the size
        // they are given and do not store it.
        if (g == GROUP_MENUNAME) UpdateUIMenunameSize(value);
        else if (g == GROUP_CUSTOMER) UpdateUIReqCustomerSize(value);
        else if (g == GROUP_RIDER) UpdateUIReqDelivererSize(value);
        else UpdateUIOriginSize(value);
        return;
    }
}

// Expects one of the four switch buttons. An id that is not an origin button is handled as the
// option group, and an id that is not one of the two "on" buttons means off.
void CDlgPrintSetting::OnPrintSwitchClicked(int id)
{
    const bool origin = id == IDC_PS_ORIGIN_ON || id == IDC_PS_ORIGIN_OFF;
    const int value = (id == IDC_PS_OPTIONGROUP_ON || id == IDC_PS_ORIGIN_ON) ? 1 : 0;
    LOG_INFO("[USER_CLICK] %s : %s", origin ? "원산지" : "옵션그룹명", value ? "출력" : "출력안함");
    if (origin) {
        m_nPrintOrigin = value;
        SetPrintSwitchPictures(Button(IDC_PS_ORIGIN_ON), Button(IDC_PS_ORIGIN_OFF), value);
        // The origin sizes depend on m_nPrintOrigin, so they are redrawn after it is set.
        // m_nOriginSize is not touched: with M chosen, switching off clears the dark picture and
        // switching on again shows M.
        UpdateUIOriginSize(m_nOriginSize);
    } else {
        m_nPrintOptiongroup = value;
        SetPrintSwitchPictures(Button(IDC_PS_OPTIONGROUP_ON), Button(IDC_PS_OPTIONGROUP_OFF), value);
    }
}

// Exactly one button of the pair is shown as chosen. A value other than 1 counts as off.
void CDlgPrintSetting::SetPrintSwitchPictures(CGdipButton& on, CGdipButton& off, int value)
{
    SetButtonPicture(on, value == 1 ? IDB_PS_PRINT_ON_ON : IDB_PS_PRINT_ON_OFF);
    SetButtonPicture(off, value == 1 ? IDB_PS_PRINT_OFF_OFF : IDB_PS_PRINT_OFF_ON);
}

namespace {
// The S, M and L pictures of a size: the chosen one dark, -1 none.
void SizePictures(int size, UINT out[3])
{
    // Each picture is decided on its own, so a size that equals none of the three constants leaves
    // all of them in their off picture.
    out[0] = size == PRINT_SIZE_SMALL ? IDB_PS_SIZE_S_ON : IDB_PS_SIZE_S_OFF;
    out[1] = size == PRINT_SIZE_NORMAL ? IDB_PS_SIZE_M_ON : IDB_PS_SIZE_M_OFF;
    out[2] = size == PRINT_SIZE_LARGE ? IDB_PS_SIZE_L_ON : IDB_PS_SIZE_L_OFF;
}
}

void CDlgPrintSetting::SetSizeGroupPictures(int group, int size)
{
    UINT pictures[3];
    SizePictures(size, pictures);
    const SizeGroup& g = kSizeGroups[group];
    SetButtonPicture(Button(g.s), pictures[0]);
    SetButtonPicture(Button(g.m), pictures[1]);
    SetButtonPicture(Button(g.l), pictures[2]);
}

// These three draw without a condition; the origin group below has its own rule.
void CDlgPrintSetting::UpdateUIMenunameSize(int size) { SetSizeGroupPictures(GROUP_MENUNAME, size); }
void CDlgPrintSetting::UpdateUIReqCustomerSize(int size) { SetSizeGroupPictures(GROUP_CUSTOMER, size); }
void CDlgPrintSetting::UpdateUIReqDelivererSize(int size) { SetSizeGroupPictures(GROUP_RIDER, size); }

// With origin print off the origin sizes show no choice and cannot be pressed; the size is kept.
void CDlgPrintSetting::UpdateUIOriginSize(int size)
{
    SetSizeGroupPictures(GROUP_ORIGIN, m_nPrintOrigin == 1 ? size : -1);
    const SizeGroup& g = kSizeGroups[GROUP_ORIGIN];
    // The same test for 1 as in SetPrintSwitchPictures, so the switch picture and the enabled
    // state agree for other values too.
    for (int id : { g.s, g.m, g.l }) ::EnableWindow(Button(id), m_nPrintOrigin == 1);
}

// Brings all switches and size groups in line with the members. It does not touch the count
// fields, whose numbers are not held in these members.
void CDlgPrintSetting::SetOwnerPagePictures()
{
    SetPrintSwitchPictures(Button(IDC_PS_ORIGIN_ON), Button(IDC_PS_ORIGIN_OFF), m_nPrintOrigin);
    SetPrintSwitchPictures(Button(IDC_PS_OPTIONGROUP_ON), Button(IDC_PS_OPTIONGROUP_OFF), m_nPrintOptiongroup);
    UpdateUIMenunameSize(m_nMenunameSize);
    UpdateUIOriginSize(m_nOriginSize);
    UpdateUIReqDelivererSize(m_nReqDelivererSize);
    UpdateUIReqCustomerSize(m_nReqCustomerSize);
}

void CDlgPrintSetting::EnableCountControls(int orderSheet, int payment)
{
    // The fields and their buttons are switched together, so a disabled count cannot be stepped by
    // its buttons either.
    for (int id : kSheetControls) ::EnableWindow(::GetDlgItem(m_hWnd, id), orderSheet ? TRUE : FALSE);
    for (int id : kReceiptControls) ::EnableWindow(::GetDlgItem(m_hWnd, id), payment ? TRUE : FALSE);
}

// The count controls follow the use buttons as they are now on the port pages.
void CDlgPrintSetting::UpdateUIPrintCntSetting()
{
    const char* const name = "CDlgPrintSetting::UpdateUIPrintCntSetting";
    // Both start at 0 and a single printer is enough to set them. If the first printer has the
    // order sheet off and the second has it on, the order sheet counts are enabled for the page.
    int orderSheet = 0, payment = 0;
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        // A missing page is logged and passed over, and the other printers still count. If no
        // printer can be read, both sets end up disabled.
        if (!m_tabs[i].page) {
            LOG_ERROR("[%s] Setting Sub Dlg NULL Pointer Error... Index [%d]", name, i);
            continue;
        }
        // stored serves to check that printer i has a readable record. The uses are taken from
        // shown, which the page fills from its current state, so a choice not yet saved counts at
        // once.
        PRINT_INFO stored = {}, shown = {};
        if (!g_PrinterSetting.GetPrintInfoForIndex(i, &stored)) {
            LOG_ERROR("[%s] GetPrintInfoForIndex Error... Index [%d]", name, i);
            continue;
        }
        m_tabs[i].page->GetUIPrintInfo(&shown);
        if (shown.OrderSheetUse == 1) orderSheet = 1;
        if (shown.PaymentUse == 1) payment = 1;
    }
    EnableCountControls(orderSheet, payment);
    LOG_INFO("[%s] PaymentUse : %d OrderSheetUse : %d", name, payment, orderSheet);
}
