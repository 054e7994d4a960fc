// The sales summary the agent program sends, read into texts for the sales sheet.
#pragma once

#include "afxstr.h"

class CPrintSalesData {
public:
    CPrintSalesData();
    ~CPrintSalesData();
    CPrintSalesData(const CPrintSalesData&) = delete;
    CPrintSalesData& operator=(const CPrintSalesData&) = delete;

    // 0 filled; 5 NULL text; 2 not JSON (the fields stay as they were).
    int SetJsonData(CString* text);
    int IsSetJsonData() const { return isSet; }

    // Text keys as received; number keys as styled JSON text (digits and a line break, "null" when absent).
    CString GetShopName() const { return shopName; }
    CString GetDatetime() const { return datetime; }
    CString GetFrom() const { return from; }
    CString GetTo() const { return to; }
    CString GetOrderCount() const { return orderCount; }
    CString GetTotalOrderAmount() const { return totalOrderAmount; }
    CString GetOrderAmount() const { return orderAmount; }
    CString GetOrderDeliveryAmount() const { return orderDeliveryAmount; }
    CString GetTotalOrderDiscountAmount() const { return totalOrderDiscountAmount; }
    CString GetOrderDiscountCouponAmount() const { return orderDiscountCouponAmount; }
    CString GetOrderDiscountTakeoutAmount() const { return orderDiscountTakeoutAmount; }
    CString GetTotalOrderSalesAmount() const { return totalOrderSalesAmount; }
    CString GetCancelCount() const { return cancelCount; }
    CString GetTotalCancelAmount() const { return totalCancelAmount; }
    CString GetPreviousTotalOrderAmount() const { return previousTotalOrderAmount; }
    CString GetGreenDeposit() const { return greenDeposit; }

private:
    int isSet;
    CString shopName;
    CString datetime;
    CString from;
    CString to;
    CString orderCount;
    CString totalOrderAmount;
    CString orderAmount;
    CString orderDeliveryAmount;
    CString totalOrderDiscountAmount;
    CString orderDiscountCouponAmount;
    CString orderDiscountTakeoutAmount;
    CString totalOrderSalesAmount;
    CString cancelCount;
    CString totalCancelAmount;
    CString previousTotalOrderAmount;
    CString greenDeposit;
};
