// The customer receipt ("영수증") of a pickup, reserve or table order: shop, request, menus with amounts,
// discounts and the total paid.
#pragma once

#include "CPrintBase.h"

class CPrintPayment : public CPrintBase {
public:
    CPrintPayment();

    // 0 printed, skipped (delivery orders; table orders outside reprint and cancel) or no copies asked
    // for; 1 not ready or a copy failed.
    int StartPrintData() override;
    // 0; 6 for a type other than LINE_LENGTH_TYPE_42 and LINE_LENGTH_TYPE_48.
    int SetPrintLineCharacterInfo(int lineLengthType) override;

    int GetPrintCopies();
    // 0 one receipt printed and cut; 1 a send failed.
    int StartPrintPayment();
    // Menu rows and the closing rule; always 0.
    int PrintPaymentMenusInfo();
    // widths := [name width, count width, amount width]; always 0.
    int GetPaymentLineMenusCharacter(std::vector<int>& widths, const CStringArray& menus);
    // Header row, rule, menus with their options; always 0.
    int PrintPaymentMenus(const std::vector<int>& widths, const CStringArray& menus);
    // Discounts and the total; always 0.
    int PrintPaymentPriceInfo();
};
