// The published settings JSON, built from the store with CjsonCtrl and written through CSharedMngr.
#include "PublishedSettings.h"
#include "CPrinterSetting.h"
#include "CSharedMngr.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "TextFormat.h"

namespace {

// Outside readers find the text by this mapping name, "<owner>_<key>".
const char* const kOwner = "KestoOrder.exe";
// Used both to create the mapping and to write to it, so the two calls in PublishSettingsText must
// keep using the same key.
const char* const kKey = "Config.ini";

// The JSON setters take every value as text; the JSON_SET_INT passed beside it marks it as a
// number.
CString Number(int value)
{
    CString text;
    text.Format("%d", value);
    return text;
}

// Fills the sub-object for one printer; nothing reaches the main object until the caller appends
// it. The member names are what outside readers look up, so renaming one breaks them.
void SetPrinterMembers(CjsonCtrl& json, int index, const PRINT_INFO& info)
{
    json.SetSendSubData("Index", Number(index), JSON_SET_INT);
    json.SetSendSubData("Name", FieldText(info.Name, sizeof info.Name), JSON_SET_STRING);
    json.SetSendSubData("OrderSheetUse", Number(info.OrderSheetUse), JSON_SET_INT);
    json.SetSendSubData("PaymentUse", Number(info.PaymentUse), JSON_SET_INT);
    json.SetSendSubData("PortType", Number(info.PortType), JSON_SET_INT);
    json.SetSendSubData("SerialPort", FieldText(info.SerialPort, sizeof info.SerialPort), JSON_SET_STRING);
    json.SetSendSubData("SerialBaudRate", Number(info.SerialBaudRate), JSON_SET_INT);
    json.SetSendSubData("LanIP", FieldText(info.LanIP, sizeof info.LanIP), JSON_SET_STRING);
    json.SetSendSubData("LanPort", Number(info.LanPort), JSON_SET_INT);
    json.SetSendSubData("USBPrintName", FieldText(info.USBPrintName, sizeof info.USBPrintName), JSON_SET_STRING);
    json.SetSendSubData("LineFeed", Number(info.LineFeed), JSON_SET_INT);
}

} // namespace

CString GetPublishedSettingsText(CPrinterSetting& store)
{
    PRINT_INFO records[MAX_PRINTER_COUNT] = {};
    if (!store.GetPrintInfoForAll(records)) {
        LOG_ERROR("[%s] GetPrintInfoForAll Error... ", "CDlgPrintSetting::GetSharedMemoryData");
        // No partial JSON on failure. Callers have to test for the empty text themselves, as
        // PublishSettingsText does not refuse it.
        return "";
    }
    CjsonCtrl json;
    for (int i = 0; i < MAX_PRINTER_COUNT; ++i) {
        // Readers count printers from 1: records[0] is published with Index 1. Each slot up to
        // MAX_PRINTER_COUNT is written, whether or not a printer is set in it.
        SetPrinterMembers(json, i + 1, records[i]);
        json.AppendSendSubToSendData("PrinterInfo");
    }
    json.SetSendData("DeliveryOrderSheetPrintCnt", Number(store.GetDeliveryPrintCnt()), JSON_SET_INT);
    json.SetSendData("DeliveryPaymentPrintCnt", Number(store.GetDeliveryPaymentPrintCnt()), JSON_SET_INT);
    // The pickup order sheet count comes from the getter without "Pickup" in its name, unlike the
    // payment count below.
    json.SetSendData("PickupOrderSheetPrintCnt", Number(store.GetPrintCnt()), JSON_SET_INT);
    json.SetSendData("PickupPaymentPrintCnt", Number(store.GetPickupPaymentPrintCnt()), JSON_SET_INT);
    // Sizes go out as the texts of GetPrintSizeText, not as the stored values.
    json.SetSendData("MenuNameSize", CPrinterSetting::GetPrintSizeText(store.GetMenunameSize()), JSON_SET_STRING);
    json.SetSendData("ReqCustomerSize", CPrinterSetting::GetPrintSizeText(store.GetReqCustomerSize()), JSON_SET_STRING);
    json.SetSendData("ReqDelivererSize", CPrinterSetting::GetPrintSizeText(store.GetReqDelivererSize()),
                     JSON_SET_STRING);
    json.SetSendData("PrintOptionGroup", Number(store.GetPrintOptiongroup()), JSON_SET_INT);
    json.SetSendData("PrintOrigin", Number(store.GetPrintOrigin()), JSON_SET_INT);
    json.SetSendData("OriginSize", CPrinterSetting::GetPrintSizeText(store.GetOriginSize()), JSON_SET_STRING);
    return json.GetSendData();
}

int PublishSettingsText(CSharedMngr& mapping, const CString& text)
{
    // The mapping is requested with the length of this very text, so creation comes before the
    // write, and a failure here skips the write.
    if (!mapping.Create(kOwner, kKey, (DWORD)text.GetLength())) return 0;
    // A static call that is given the key and not the mapping object.
    return CSharedMemory::SetSharedMemory(kKey, text) ? 1 : 0;
}
