// One order prepared for printing: the agent's order object, the shop's [STORE] data and the origin text.
#pragma once

#include "afxstr.h"

class CjsonCtrl;

class CPrintData {
public:
    CPrintData();
    ~CPrintData();
    CPrintData(const CPrintData&) = delete;
    CPrintData& operator=(const CPrintData&) = delete;

    // 0 filled; 5 NULL argument; 2 the text does not parse (shop data and origin text stay filled).
    int SetJsonData(CString* orderJson);
    void Clear();
    int IsSetJsonData() const { return isSet; }

    // Integer member as decimal text ("%d"); a number the sender wrote as a text ("2") counts as that
    // number, anything else that is no integer as 0.
    static CString ReadIntMember(CjsonCtrl& json, const char* key);
    // Parses text into json when it is a JSON object: an array element of another kind (null, a
    // number, a text) is no menu, option or discount.
    static bool ParseObject(CjsonCtrl& json, const CString& text);

    // Folder of "Config.ini" and "Store_Orgin.dat"; the program folder unless a tool points elsewhere.
    void SetDataFolder(const char* folder) { m_strFolder = folder ? folder : ""; }

    CString GetHms() const { return hms; }
    CString GetServiceType() const { return serviceType; }
    CString GetNo() const { return no; }
    CString GetDesc() const { return desc; }
    CString GetOrigin() const { return origin; }
    CString GetSubServiceType() const { return subServiceType; }
    CString GetReserveFlag() const { return reserveFlag; }
    CString GetTelNo() const { return telNo; }
    CString GetSafeTelNo() const { return safeTelNo; }
    CString GetWaitNo() const { return waitNo; }
    CString GetPayTime() const { return payTime; }
    CString GetDeferPayType() const { return deferPayType; }
    CString GetPackingWords() const { return packingWords; }
    CString GetPickupTime() const { return pickupTime; }
    CString GetReqMemo() const { return reqMemo; }
    CString GetDeliveryTime() const { return deliveryTime; }
    CString GetDeliveryTelNo() const { return deliveryTelNo; }
    CString GetSourceTypeName() const { return sourceTypeName; }
    CString GetChannelType() const { return channelType; }
    CString GetDeliveryMemo() const { return deliveryMemo; }
    CString GetAddr() const { return addr; }
    CString GetAddrDetail() const { return addrDetail; }
    CString GetRoadAddr() const { return roadAddr; }
    CString GetRoadAddrDetail() const { return roadAddrDetail; }
    CString GetDiscountAmt() const { return discountAmt; }
    CString GetDeliveryAmt() const { return deliveryAmt; }
    CString GetPayAmt() const { return payAmt; }
    // The shop's own [STORE] values.
    CString GetStoreAddr() const { return Addr; }
    CString GetStoreName() const { return Name; }
    CString GetStoreBossNM() const { return BossNM; }
    CString GetStoreBizNo() const { return BizNo; }

    // Every value as received, as text; the layouts format them.
    int isSet;
    CString ymd;
    CString hms;
    CString Addr;    // [STORE] shop address
    CString Name;    // [STORE] shop name
    CString BossNM;  // [STORE] owner's name
    CString BizNo;   // [STORE] business number
    CString Tel;     // [STORE] shop telephone
    CString origin;  // origin-of-ingredients text
    CString serviceType;
    CString subServiceType;
    CString reserveFlag;
    CString nickname;
    CString telNo;
    CString safeTelNo;
    CString no;
    CString desc;
    CString waitNo;
    CString tableNo;
    CString packingWords;
    CString pickupTime;
    CString payTime;
    CString deferPayType;
    CString reqMemo;
    CString deliveryMemo;
    CString addr;
    CString addrDetail;
    CString roadAddr;
    CString roadAddrDetail;
    CString deliveryTime;
    CString deliveryTelNo;
    CString sourceType;
    CString sourceTypeName;
    CString channelType;
    CString amt;
    CString deliveryAmt;
    CString discountAmt;
    CString payAmt;
    CStringArray menus;      // JSON text of each element of "menus"
    CStringArray payments;   // JSON text of each element of "payments"
    CStringArray discounts;  // JSON text of each element of "discounts"

private:
    void ReadStoreInfo(const CString& configPath);
    void ReadOriginText(const CString& configPath);
    CString DataFolder() const;

    CString m_strFolder;
};
