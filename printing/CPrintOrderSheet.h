// The kitchen order sheet ("주문서"): kind of order, payment, customer, request and menus without prices.
#pragma once

#include "CPrintBase.h"

class CPrintOrderSheet : public CPrintBase {
public:
    CPrintOrderSheet();

    int StartPrintData() override;
    int SetPrintLineCharacterInfo(int lineLengthType) override;

    int GetPrintCopies();
    // 0 one sheet sent; 1 a send failed.
    int StartPrintOrderSheet();
    // widths := [name width, count width]; always 0.
    int GetOrderSheetMenusLineCharacter(std::vector<int>& widths, const CStringArray& menus);
    // Header row, rule, menus with their options; always 0.
    int PrintOrderSheetMenus(const std::vector<int>& widths, const CStringArray& menus);

private:
    int PrintIdentification(const CString& customerNo);
    int PrintCustomerNumber(const CString& number);
    int PrintTail();
};
