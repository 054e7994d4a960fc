// The delivery receipt that travels with a delivered order: shop, contact, address, memos for the owner
// and the rider, menus with amounts, delivery fee, discounts and the amount to pay.
#pragma once

#include "CPrintBase.h"

class CPrintPaymentDelivery : public CPrintBase {
public:
    // Reads [PRINT] USE_NEWADDR from configPath, by default "Config.ini" of the program folder.
    explicit CPrintPaymentDelivery(const char* configPath = nullptr);

    // 0 printed, skipped (not a delivery order) or no copies asked for; 1 not ready or a copy failed.
    int StartPrintData() override;
    // 0; 6 for a type other than LINE_LENGTH_TYPE_42 and LINE_LENGTH_TYPE_48.
    int SetPrintLineCharacterInfo(int lineLengthType) override;

    int GetPrintCopies();
    // 0 one copy printed and cut; 1 a send failed.
    int StartPrintDeliveryOrderPayment();
    // Shop rows, rule and, for a reserved delivery, the delivery time; 0 or 1.
    int PrintDeliveryOrderPaymentTitle();
    // Menu rows and the closing rule; always 0.
    int PrintPaymentMenusInfo();
    // widths := [name width, count width, amount width]; always 0.
    int GetPaymentLineMenusCharacter(std::vector<int>& widths, const CStringArray& menus);
    // Header row, rule, menus with their options; always 0.
    int PrintPaymentMenus(const std::vector<int>& widths, const CStringArray& menus);
    // Delivery fee, discounts and the total; always 0.
    int PrintPaymentPriceInfo();

    // The address and its detail as printed after "배달주소 :".
    CString GetPrintDeliveryAddress();

private:
    int m_nUseNewAddr; // 1: the road-name address first
};
