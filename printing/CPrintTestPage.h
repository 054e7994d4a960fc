// The printer test page: a fixed sample receipt that shows a printer is reached and how its line
// width, memo and menu sizes, option group lines and feeds before the cut look on paper.
#pragma once

#include "CPrintBase.h"

class CPrintTestPage : public CPrintBase {
public:
    CPrintTestPage();

    // The order-data binding of the base is not used for the test page.
    using CPrintBase::SetPrintData;
    // 0 ready; 3 printer not open; 1 line length type refused. The sizes and options come from the
    // process-wide settings store, read as the page is printed.
    int SetPrintData(CPrinterCommunicate* printer, int lengthType, int lineFeed);
    // 0 one page printed and cut; 1 not ready or a block, rule or the cut failed.
    int StartPrintData() override;
    // 0; 6 for a type other than LINE_LENGTH_TYPE_42 and LINE_LENGTH_TYPE_48.
    int SetPrintLineCharacterInfo(int lineLengthType) override;

    // The sample menu's rows and the closing rule; always 0.
    int PrintPaymentMenusInfo();
    // widths := [name width, count width, amount width], as on the delivery receipt; always 0.
    int GetPaymentLineMenusCharacter(std::vector<int>& widths, const CStringArray& menus);
    // Header row, rule, menus with their options; always 0.
    int PrintPaymentMenus(const std::vector<int>& widths, const CStringArray& menus);
    // The total row; always 0.
    int PrintPaymentPriceInfo();
};
