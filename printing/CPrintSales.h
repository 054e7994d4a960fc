// The sales summary sheet ("매출 내역"): shop, period, time of the summary and the totals of orders,
// owner discounts, payments and refused or cancelled orders.
#pragma once

#include "CPrintBase.h"

class CPrintSalesData;

class CPrintSales : public CPrintBase {
public:
    CPrintSales();
    ~CPrintSales() override;

    // The order-data binding of the base is not used for this sheet.
    using CPrintBase::SetPrintData;
    // 0 ready; 3 printer not open; 1 line length type refused. data is borrowed; a NULL one is
    // refused by StartPrintData.
    int SetPrintData(CPrinterCommunicate* printer, CPrintSalesData* data, int lengthType, int lineFeed);
    // 0 one sheet printed and cut; 1 not ready, no sales data or a send failed.
    int StartPrintData() override;
    // 0; 6 for a type other than LINE_LENGTH_TYPE_42 and LINE_LENGTH_TYPE_48.
    int SetPrintLineCharacterInfo(int lineLengthType) override;

    // "YYYY.MM.DD~YYYY.MM.DD"; a date shorter than 8 characters prints "--.--.--".
    CString GetPrintPeriod();
    // "YYYY.MM.DD hh:mm"; shorter than 12 characters "----.--.-- --:--".
    CString GetPrintSummaryTime();

private:
    int PrintAmountRow(const char* label, const CString& amount);
    int PrintRule(char ch, int line);

    CPrintSalesData* m_pSalesData; // borrowed
};
