// CEventCtrlProcess: agent event handling, order acknowledgements with wait numbers, settings push and logout.
#include "CEventCtrlProcess.h"
#include "COwedPrintWork.h"
#include "CPrintCtrlProcess.h"
#include "CjsonCtrl.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "CWiltanDllMngr.h"
#include "JsonInput.h"
#include "KestoMessages.h"
#include "KestoProcess.h"
#include "PrintServiceType.h"
#include "ProfileText.h"
#include "RequestInHand.h"
#include "ShopNumbering.h"
#include "resource.h"
#include "ProfileWrite.h"
#include <json/json.h>
#include <exception>
#include <cstring>
#include <memory>

namespace {
// How often a reservation of wait numbers is tried again when the counter moved meanwhile
// (a day change or another thread's roll-over between reading and taking the numbers).
const int kReserveAttempts = 5;

// Parses a whole text into a tree; false when it is not JSON, or nests deeper than any event. Never throws.
bool ParseJson(const CString& text, Json::Value& root)
{
    try {
        root = Json::Value();
        std::string prepared, why;
        if (!PrepareJsonInput(text.GetString(), (size_t)text.GetLength(), prepared, why)) return false;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const char* begin = prepared.data();
        return reader->parse(begin, begin + prepared.size(), &root, nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

// One-line JSON text, code page 949 bytes kept as they are (escaping them as UTF-8 would garble
// every Korean character); MakeJsonArrayString gives the final layout.
CString CompactText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return CString(Json::writeString(builder, value));
}

// The elements of a root array as JSON texts, read through the JSON access object (line breaks
// removed); false when the text does not parse or its root is not an array.
bool ReadRootList(const CString& data, int log, CStringArray& out)
{
    int i = (int)JsonByteOrderMarkLength(data, (size_t)data.GetLength());
    while (i < data.GetLength() && strchr(" \t\r\n", data[i])) ++i;
    CjsonCtrl reader;
    if (!reader.SetRecvDataLocal(data, log, 1)) return false;
    if (data[i] != '[') return false;
    reader.JsonValue("", "", JSON_TYPE_ROOTLIST, 0);
    reader.GetRecvArray(out);
    return true;
}

// A member as text: strings as they are, numbers and booleans in their JSON form, absent or null
// as the empty text; arrays and objects have no text.
CString TextOf(const Json::Value& object, const char* key)
{
    if (!object.isObject() || !object.isMember(key)) return CString();
    const Json::Value& v = object[key];
    if (v.isString()) return CString(v.asString());
    if (v.isBool()) return v.asBool() ? "true" : "false";
    if (v.isInt64()) {
        CString s;
        s.Format("%lld", (long long)v.asInt64());
        return s;
    }
    if (v.isUInt64()) {
        CString s;
        s.Format("%llu", (unsigned long long)v.asUInt64());
        return s;
    }
    if (v.isDouble()) return CString(v.asString());
    return CString();
}

// A member of a settings push as the text to write: strings whole (a NUL kept), numbers and booleans
// in their JSON form. False when it is absent or null (unless absentOk, which gives the empty text)
// or an array or object.
bool ProfileMember(const Json::Value& object, const char* key, CString& out, bool absentOk = false)
{
    out.Empty();
    if (!object.isMember(key) || object[key].isNull()) return absentOk;
    if (object[key].isArray() || object[key].isObject()) return false;
    out = TextOf(object, key);
    return true;
}

bool PostToMainWindow(UINT message, WPARAM wParam, const char* name)
{
    HWND wnd = g_hMainWnd;
    if (!wnd) {
        LOG_ERROR("[%s] Main window NULL, Message [%u] not posted", name, message);
        return false;
    }
    if (!PostMessageA(wnd, message, wParam, 0)) {
        LOG_ERROR("[%s] PostMessage [%u] Fail [%d]", name, message, (int)GetLastError());
        return false;
    }
    return true;
}

}

CEventCtrlProcess::CEventCtrlProcess() { m_controlQueue.InitQueue(); }

CEventCtrlProcess::~CEventCtrlProcess()
{
    if (StopCtrlProcess()) {
        m_controlQueue.Drain([](CQueueDataInfo* item) { delete item; });
        m_controlQueue.DestroyQueue();
    }
}

int CEventCtrlProcess::StartCtrlProcess()
{
    return StartThread("CEventCtrlProcess::StartCtrlProcess", &CEventCtrlProcess::ThreadEventCtrlProcess);
}

unsigned __stdcall CEventCtrlProcess::ThreadEventCtrlProcess(void* param)
{
    const char* const name = "CEventCtrlProcess::ThreadEventCtrlProcess";
    if (!param) {
        LOG_ERROR("[%s] Input Param(this) NULL", name);
        return 1;
    }
    // A new day restarts the numbering before the first event is taken.
    g_PrinterSetting.UpdateCurrentWaitNo(g_PrinterSetting.GetCurrentWaitNo(), 0);
    static_cast<CEventCtrlProcess*>(param)->RunLoop(name);
    return 0;
}

int CEventCtrlProcess::PushAgentEvent(int eventType, const CString& data)
{
    if (!COwedPrintWork::IsForwardedToPrint(eventType)) return PushEventItem(m_controlQueue, eventType, data, 0);
    // On disk before the agent hears TRUE: a stop from here on does not lose it.
    const int id = g_OwedPrintWork.Take(eventType, data);
    if (PushQueueCtrlData(eventType, data, id) == 1) return 1;
    g_OwedPrintWork.Refused(id);
    return 0;
}

void CEventCtrlProcess::WakeEventWorker(void* worker) { static_cast<CEventCtrlProcess*>(worker)->WakeThread(); }

void CEventCtrlProcess::RunLoop(const char* logName)
{
    g_OwedPrintWork.SetEventWorker(&CEventCtrlProcess::WakeEventWorker, this);
    while (m_exitRequest != 1) {
        HandleControlEvents();
        bool held = false;
        // Each pass takes the events queued when it began; what the last run left taken but not
        // acknowledged goes before all of them, and needs no room: it waits in its printers' backlogs.
        int queued = GetEventQueueCount();
        while (m_exitRequest != 1) {
            if (queued <= 0 && !g_OwedPrintWork.HasRestoredEvent()) break;
            int type = 0, id = 0;
            CString data;
            if (!g_OwedPrintWork.TakeRestoredEvent(type, data, id)) {
                // Room is looked at only for an event that waits, so a hold is logged only when one does
                // (at start the print worker may not run yet while nothing has come).
                if (queued <= 0) break;
                if (!IsReadyForNextEvent()) {
                    held = true;
                    break;
                }
                --queued;
                if (!PopQueueCtrlData(&type, &data, &id)) {
                    LOG_ERROR("[%s] QueueEvent Get QueueData Fail", logName);
                    continue;
                }
            }
            HandleOne(type, data, id);
            // An app end or a logout that came meanwhile does not wait for the events queued before it.
            HandleControlEvents();
        }
        WaitForWork(held ? (DWORD)HELD_RETRY_MS : INFINITE);
    }
    g_OwedPrintWork.SetEventWorker(nullptr, nullptr);
    SignalEnded(logName, "Set Thread Exit Event... End Thread");
}

void CEventCtrlProcess::HandleControlEvents()
{
    while (m_exitRequest != 1 && m_controlQueue.GetCount() > 0) {
        int type = 0;
        CString data;
        if (!PopEventItem(m_controlQueue, &type, &data, nullptr)) break;
        HandleOne(type, data, 0);
    }
}

void CEventCtrlProcess::HandleOne(int eventType, CString& data, int id)
{
    const char* const name = "CEventCtrlProcess::ThreadEventCtrlProcess";
    // Published for the crash handler: an event that crashes the program is not tried without end.
    CRequestInHand hand(id);
    // One bad event must not end the worker or hold up the events behind it.
    try {
        m_nCurrentId = id;
        int waitNo = g_PrinterSetting.GetCurrentWaitNo();
        int r = EventProcess(eventType, data, waitNo);
        m_nCurrentId = 0;
        if (r != 0) {
            g_OwedPrintWork.Drop(id);
        } else {
            LOG_INFO("[%s] Event Type [%d] Success", name, eventType);
            if (COwedPrintWork::IsForwardedToPrint(eventType)) {
                LOG_INFO("[%s] Push Print Queue EventType [%d]", name, eventType);
                g_OwedPrintWork.Forward(id, eventType, data);
            }
        }
    } catch (...) {
        m_nCurrentId = 0;
        LOG_ERROR("[%s] Unknown Exception Occured !!! EventType [%d]", name, eventType);
        // An order the agent holds as acknowledged must not vanish unseen.
        if (eventType == E_EVENT_TYPE_ORDER_ACCEPTED || eventType == E_EVENT_TYPE_ORDER_ACCEPTED_AUTO)
            g_PrintCtrlProcess.ReportOrdersNotPrinted(name, eventType, data);
    }
    g_OwedPrintWork.EventHandled(id);
}

bool CEventCtrlProcess::IsReadyForNextEvent()
{
    const char* const name = "CEventCtrlProcess::ThreadEventCtrlProcess";
    // This thread is the only one that adds print requests to the room: room seen here is still there
    // when the request is added. A print worker that has not started takes nothing yet.
    const int held = !g_PrintCtrlProcess.IsThreadRunning() ? HELD_NO_PRINT_WORKER
                     : !g_OwedPrintWork.HasRoom()         ? HELD_ROOM_FULL
                                                           : HELD_NOT;
    if (held == m_nHeldFor) return held == HELD_NOT;
    if (held == HELD_NO_PRINT_WORKER)
        LOG_WARN("[%s] Print worker not running, events wait in the event queue [%d]", name, GetEventQueueCount());
    else if (held == HELD_ROOM_FULL)
        LOG_WARN("[%s] Print queue full, [%d] of [%d] places taken by requests still to print on a printer that "
                 "works, events wait in the event queue [%d]", name, g_OwedPrintWork.PlacesTaken(),
                 (int)COwedPrintWork::MAX_OPEN_REQUESTS, GetEventQueueCount());
    else if (m_nHeldFor == HELD_ROOM_FULL)
        LOG_INFO("[%s] Print queue has room again, events go on", name);
    else
        LOG_INFO("[%s] Print worker running, events go on", name);
    m_nHeldFor = held;
    return held == HELD_NOT;
}

int CEventCtrlProcess::EventProcess(int eventType, CString& data, int waitNo)
{
    const char* const name = "CEventCtrlProcess::EventProcess";
    LOG_INFO("[%s] EventInfo [%d], CurrentWaitNo [%d]", name, eventType, waitNo);
    switch (eventType) {
    case E_EVENT_TYPE_ORDER_ACCEPTED:
    case E_EVENT_TYPE_ORDER_COMPLETED:
    case E_EVENT_TYPE_ORDER_ACCEPTED_AUTO:
        return Acknowledge(eventType, data);
    case E_EVENT_TYPE_MENU_CHANGE:
        LOG_INFO("[%s] Change menu condition.", name);
        return 0;
    case E_EVENT_TYPE_MENU_RESET:
        LOG_INFO("[%s] Reset menu condition.", name);
        return 0;
    case E_EVENT_TYPE_ORDER_CANCELED:
    case E_EVENT_TYPE_PRINT_CANCEL:
        if (IsIncludeHookingOrder(CString(data))) {
            LOG_DEBUG("[%s] IncludeHookingOrder Not Print... EventType [%d]", name, eventType);
            return 1;
        }
        return 0;
    case E_EVENT_TYPE_PRINT_ORDER_SHEET:
    case E_EVENT_TYPE_PRINT_RECEIPT:
    case E_EVENT_TYPE_PRINT_CANCEL_RECEIPT:
    case E_EVENT_TYPE_PRINT_SALES:
        return 0;
    case E_EVENT_TYPE_SHOP_LOCK:
        LOG_INFO("[%s] KestoOrder Shop Lock Event... ReStart Register Shop !!!", name);
        PostToMainWindow(WM_WILTAN_NEW_SHOP, 0, name);
        return 0;
    case E_EVENT_TYPE_SHOP_UPDATE:
        LOG_INFO("[%s] KestoOrder Shop Update Event... Update Register Shop !!!", name);
        PostToMainWindow(WM_WILTAN_UPDATE_SHOP, 0, name);
        return 0;
    case E_EVENT_TYPE_APP_END:
        LOG_INFO("[%s] KestoOrder End Event...", name);
        PostToMainWindow(WM_KESTOORDER_END, 0, name);
        return 0;
    case E_EVENT_TYPE_SHOW_SETTING:
        LOG_INFO("[%s] Show Setting Event.", name);
        if (!g_hMainWnd)
            LOG_ERROR("[%s] Cannot show setting menu.", name);
        else
            PostToMainWindow(WM_COMMAND, MAKEWPARAM(ID_TRAY_PRINT_SETTING, 0), name);
        return 0;
    case E_EVENT_TYPE_CONFIG_UPDATE:
        UpdateConfigFromJson(data);
        CToastCtrlProcess::ReloadReportWorkerShopInfo();
        // The printer settings store and the settings window take the pushed keys on the UI thread,
        // so that a save there does not write the old values back.
        PostToMainWindow(WM_KESTOORDER_CONFIG_PUSHED, 0, name);
        return 0;
    case E_EVENT_TYPE_LOGOUT: {
        LOG_INFO("[%s] KestoOrder Logout Event...", name);
        CString config = ProgramFilePath("Config.ini");
        // [ORDER] stays with the shop that logged out: its next login the same day goes on with the
        // day's wait numbers, another shop's begins them again (ShopNumbering.h).
        KeepShopOfNumbering(config);
        WriteProfileWhole("STORE", nullptr, nullptr, config);
        WriteProfileWhole("POS", nullptr, nullptr, config);
        PostToMainWindow(WM_WILTAN_NEW_SHOP, 0, name);
        return 0;
    }
    default:
        LOG_ERROR("[%s] EventID [%d] Not Support", name, eventType);
        return EVENT_NOT_SUPPORTED;
    }
}

// Wait numbers are the shop's promise: no two orders of a day may share one. So the numbers are
// taken (and written to "Config.ini") before the acknowledgement goes out, a crash after sending
// cannot hand them out again, and an acknowledgement the agent refused keeps them used, since the
// agent may have shown them already. Only numbers that never left the program (no SendData export
// to call) are given back.
int CEventCtrlProcess::Acknowledge(int eventType, CString& data)
{
    const char* const name = "CEventCtrlProcess::EventProcess";
    const bool accepted = eventType != E_EVENT_TYPE_ORDER_COMPLETED;
    const CString status = accepted ? "ACCEPTED" : "COMPLETED";
    CString command = eventType == E_EVENT_TYPE_ORDER_ACCEPTED ? "ACCEPTED"
                      : eventType == E_EVENT_TYPE_ORDER_ACCEPTED_AUTO ? "ACCEPTED_AUTO" : "COMPLETED";

    CString reply, forwarded;
    int usedCount = 0, deliveryApp = 0, firstNo = 0;
    bool made = false, reserved = false;
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
        if (accepted) {
            // Roll the day over first: the first order of a new day starts at StartNo.
            g_PrinterSetting.UpdateCurrentWaitNo(g_PrinterSetting.GetCurrentWaitNo(), 0);
            firstNo = g_PrinterSetting.GetCurrentWaitNo();
        }
        forwarded = data;
        usedCount = 0;
        deliveryApp = 0;
        made = MakeSendJsonDataFormat(reply, forwarded, firstNo, usedCount, status, deliveryApp) == 1;
        if (!made || !accepted || usedCount == 0) break;
        reserved = g_PrinterSetting.ReserveWaitNo(firstNo, usedCount) == 1;
        if (reserved) break;
    }
    if (made && accepted && usedCount > 0 && !reserved) {
        LOG_ERROR("[%s] Wait number reservation Fail... EventType [%d] WaitNo [%d] Count [%d]", name, eventType,
                  firstNo, usedCount);
        made = false;
    }
    if (!made) {
        command = "FAILED";
        MakeFailJsonDataFormat(reply);
    }

    LOG_DEBUG("[%s] Call_SendData [%d], EventType [%d] Command [%s] Data [%s]", name, 0, eventType,
              (LPCSTR)command, (LPCSTR)LogExcerpt(reply));
    // The request as it will print is on disk before the agent hears of the acknowledgement.
    if (made && accepted && deliveryApp == 0) g_OwedPrintWork.Acknowledging(m_nCurrentId, eventType, forwarded);
    bool called = false;
    int r = g_WiltanDllMngr.Call_SendData(command, reply, &called);
    if (r != 1) {
        LOG_ERROR("[%s] Call_SendData Fail [%d], EventType [%d]", name, r, eventType);
        if (reserved) {
            // -1 is also what a present agent may answer after it showed the numbers: only a call
            // that never reached the agent gives them back.
            if (!called && g_PrinterSetting.ReleaseWaitNo(firstNo, usedCount))
                LOG_INFO("[%s] WaitNo [%d] to [%d] given back, nothing was sent", name, firstNo,
                         firstNo + usedCount - 1);
            else
                LOG_WARN("[%s] WaitNo [%d] to [%d] stay used, the agent may show them", name, firstNo,
                         firstNo + usedCount - 1);
        }
        return 1;
    }
    if (command.CompareNoCase("FAILED") == 0) return 1;
    data = forwarded;
    if (deliveryApp == 1) {
        LOG_DEBUG("[%s] IncludeHookingOrder Not Print... EventType [%d]", name, eventType);
        return 1;
    }
    return 0;
}

int CEventCtrlProcess::MakeSendJsonDataFormat(CString& reply, CString& data, int waitNo, int& usedCount,
                                              const CString& status, int& deliveryApp)
{
    const char* const name = "CEventCtrlProcess::MakeSendJsonDataFormat";
    // JsonCpp reports type errors by exceptions; none may leave the worker, and a text that
    // surprises the reader is the agent's bad data, answered like an unreadable one.
    try {
        CStringArray orders;
        if (!ReadRootList(data, 0, orders)) {
            LOG_ERROR("[%s] SetRecvDataLocal Fail, RecvData [%s]", name, (LPCSTR)LogExcerpt(data));
            usedCount = 0;
            return 0;
        }
        const bool completed = status.CompareNoCase("COMPLETED") == 0;
        const int n = (int)orders.GetSize();
        CStringArray replies, updated;
        bool kept = false;
        for (int i = 0; i < n; ++i) {
            Json::Value order;
            if (!ParseJson(orders[i], order) || !order.isObject()) {
                LOG_ERROR("[%s] SetRecvDataLocal Fail, Index [%d:%d], RecvData [%s]", name, i, n, (LPCSTR)LogExcerpt(data));
                continue;
            }
            CString number;
            bool delivery = false;
            if (!completed) {
                number.Format("%d", waitNo + usedCount);
                delivery = IsDeliveryServiceType(GetEnumServiceType(
                    TextOf(order, "serviceType"), TextOf(order, "subServiceType"), TextOf(order, "reserveFlag")));
            }
            Json::Value object(Json::objectValue);
            const Json::Value& courts = order.isMember("courts") ? order["courts"] : Json::Value::nullSingleton();
            const int m = courts.isArray() ? (int)courts.size() : 0;
            for (int j = 0; j < m; ++j) {
                Json::Value court = courts[j];
                if (!court.isObject()) {
                    LOG_ERROR("[%s] SetRecvDataLocal Court Fail, Index [%d:%d]", name, j, m);
                    continue;
                }
                court["status"] = status.str();
                if (!completed && !delivery) court["waitNo"] = number.str();
                object["courts"].append(court);
            }
            object["orderNo"] = TextOf(order, "no").str();
            object["status"] = status.str();
            if (completed) {
                object["billNo"] = "-";
            } else {
                object["waitNo"] = number.str();
                ++usedCount;  // delivery orders too: they consume a number
                CString own = TextOf(order, "waitNo");
                if (!delivery && (own.IsEmpty() || own == "null")) {
                    order["waitNo"] = number.str();
                    updated.Add(CompactText(order));
                } else {
                    kept = true;
                }
            }
            replies.Add(CompactText(object));
            if (IsHookingSourceType(TextOf(order, "sourceType"))) deliveryApp = 1;
        }
        if (!completed) {
            if (!updated.IsEmpty())
                data = MakeJsonArrayString(updated);
            else if (!kept)
                LOG_WARN("[%s] Update WaitNo Fail...", name);
        }
        reply = replies.IsEmpty() ? CString("[]\n") : MakeJsonArrayString(replies);
        return 1;
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] SetRecvDataLocal Fail [%s], RecvData [%s]", name, e.what(), (LPCSTR)LogExcerpt(data));
    } catch (...) {
        LOG_ERROR("[%s] SetRecvDataLocal Fail, RecvData [%s]", name, (LPCSTR)LogExcerpt(data));
    }
    usedCount = 0;
    return 0;
}

void CEventCtrlProcess::MakeFailJsonDataFormat(CString& reply)
{
    CjsonCtrl message;
    message.SetSendData("message", "장애접수를 진행해주시기 바랍니다.", JSON_SET_STRING);
    CStringArray one;
    one.Add(message.GetSendData());
    reply = MakeJsonArrayString(one);
}

BOOL CEventCtrlProcess::IsIncludeHookingOrder(const CString& data)
{
    const char* const name = "CEventCtrlProcess::IsIncludeHookingOrder";
    CStringArray orders;
    if (!ReadRootList(data, 0, orders)) {
        LOG_ERROR("[%s] SetRecvDataLocal Fail, RecvData [%s]", name, (LPCSTR)LogExcerpt(data));
        return FALSE;
    }
    const int n = (int)orders.GetSize();
    for (int i = 0; i < n; ++i) {
        CjsonCtrl order;
        if (!order.SetRecvDataLocal(orders[i], 0, 1)) {
            LOG_ERROR("[%s] SetRecvDataLocal Fail, Index [%d:%d], RecvData [%s]", name, i, n, (LPCSTR)LogExcerpt(data));
            continue;
        }
        if (IsHookingSourceType(order.JsonValue("", "sourceType", JSON_TYPE_ROOT, JSON_VAL_STRING))) return TRUE;
    }
    return FALSE;
}

BOOL CEventCtrlProcess::IsHookingSourceType(const CString& sourceType)
{
    return sourceType == "BAEMIN_APP" || sourceType == "COUPANG_APP" || sourceType == "YOGIYO_APP";
}

void CEventCtrlProcess::UpdateConfigFromJson(const CString& data)
{
    const char* const name = "CEventCtrlProcess::UpdateConfigFromJson";
    CStringArray items;
    if (!ReadRootList(data, 1, items)) {
        LOG_ERROR("[%s] SetRecvDataLocal Fail, RecvData [%s]", name, (LPCSTR)LogExcerpt(data));
        return;
    }
    CString config = ProgramFilePath("Config.ini");
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        // Read with logging on, for the push's record; the members are taken from the whole tree, so
        // that a NUL escaped inside a text is seen instead of cutting the text short.
        CjsonCtrl logged;
        logged.SetRecvDataLocal(items[i], 1, 1);
        Json::Value item;
        if (!ParseJson(items[i], item) || !item.isObject()) {
            LOG_WARN("[%s] Index [%d] not an object, ignored", name, (int)i);
            continue;
        }
        CString section, key, value, refusal;
        // An element without a section or a key names nothing in the file: taking the missing key
        // for the empty one would delete the whole section.
        if (!ProfileMember(item, "section", section) || section.IsEmpty()) {
            LOG_WARN("[%s] Index [%d] without section, ignored", name, (int)i);
            continue;
        }
        if (!ProfileMember(item, "key", key)) {
            LOG_WARN("[%s] Index [%d] without key, ignored", name, (int)i);
            continue;
        }
        if (!ProfileMember(item, "value", value, true) || !IsProfileText(section, key, value, refusal)) {
            LOG_WARN("[%s] Index [%d] refused: %s", name, (int)i,
                     refusal.IsEmpty() ? "a member that is no text" : (LPCSTR)refusal);
            continue;
        }
        if (!key.IsEmpty() && key != "NULL") {
            bool write = !value.IsEmpty() && value != "NULL";
            LOG_INFO("[%s] %s [%s] %s", name, write ? "Write" : "Delete key", (LPCSTR)section, (LPCSTR)key);
            WriteProfileWhole(section, key, write ? (LPCSTR)value : nullptr, config);
        } else {
            LOG_INFO("[%s] Delete section [%s]", name, (LPCSTR)section);
            WriteProfileWhole(section, nullptr, nullptr, config);
        }
    }
}
