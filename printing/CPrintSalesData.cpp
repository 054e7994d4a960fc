// CPrintSalesData: the sales JSON read key by key, each value kept as the text it came as.
#include "CPrintSalesData.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"

// Turns one JSON text of sales figures into the texts of this object, driven by a table that pairs
// each key with its field and the kind of value to ask for. The flag starts at 0 and becomes 1
// only after a text has parsed and the whole table has been worked through, so users test it
// before they rely on the getters. A later text that does not parse leaves both the flag and the
// earlier figures in place.
CPrintSalesData::CPrintSalesData() : isSet(0) {}

CPrintSalesData::~CPrintSalesData()
{
    isSet = 0;
}

int CPrintSalesData::SetJsonData(CString* text)
{
    const char* const name = "CPrintSalesData::SetJsonData";
    if (!text) {
        LOG_ERROR("[%s] Input Param NULL", name);
        return 5;
    }
    CjsonCtrl json;
    if (!json.SetRecvDataLocal(*text, 1, 1)) {
        LOG_ERROR("[%s] SetRecvDataLocal [%s]", name, (LPCSTR)LogExcerpt(*text));
        return 2;
    }
    struct Member { const char* key; CString* field; int type; };
    const Member members[] = {
        {"shopName", &shopName, JSON_TYPE_STRING},
        {"datetime", &datetime, JSON_TYPE_STRING},
        {"from", &from, JSON_TYPE_STRING},
        {"to", &to, JSON_TYPE_STRING},
        {"orderCount", &orderCount, JSON_TYPE_TEXT},
        {"totalOrderAmount", &totalOrderAmount, JSON_TYPE_TEXT},
        {"orderAmount", &orderAmount, JSON_TYPE_TEXT},
        {"orderDeliveryAmount", &orderDeliveryAmount, JSON_TYPE_TEXT},
        {"totalOrderDiscountAmount", &totalOrderDiscountAmount, JSON_TYPE_TEXT},
        {"orderDiscountCouponAmount", &orderDiscountCouponAmount, JSON_TYPE_TEXT},
        {"orderDiscountTakeoutAmount", &orderDiscountTakeoutAmount, JSON_TYPE_TEXT},
        {"totalOrderSalesAmount", &totalOrderSalesAmount, JSON_TYPE_TEXT},
        {"cancelCount", &cancelCount, JSON_TYPE_TEXT},
        {"totalCancelAmount", &totalCancelAmount, JSON_TYPE_TEXT},
        {"previousTotalOrderAmount", &previousTotalOrderAmount, JSON_TYPE_TEXT},
        {"greenDeposit", &greenDeposit, JSON_TYPE_TEXT},
    };
    // Every field in the table is assigned on each run, so a key that this text lacks replaces the
    // earlier value instead of leaving two summaries mixed.
    for (const Member& m : members) *m.field = json.JsonValue(m.key, "", m.type, JSON_VAL_STRING);
    isSet = 1;
    return 0;
}
