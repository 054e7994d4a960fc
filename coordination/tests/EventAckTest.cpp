// The event worker's acknowledgement, delivery-app check, settings push and event dispatch.
#include "CEventCtrlProcess.h"
#include "CPrintCtrlProcess.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "KestoProcess.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <json/json.h>
#include <memory>

namespace {
Json::Value Parse(const CString& text)
{
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    Json::Value v;
    std::string err;
    const char* s = text.GetString();
    EXPECT_TRUE(r->parse(s, s + text.GetLength(), &v, &err)) << text.GetString() << err;
    return v;
}

const char* const kUnchanged = "<unchanged>";

struct AckCase {
    const char* name;
    const char* status;
    const char* data;
    const char* reply;      // expected reply JSON
    const char* forwarded;  // expected data afterwards, or kUnchanged
    int used;
    int deliveryApp;
};

class AckTest : public ::testing::TestWithParam<AckCase> {};

TEST_P(AckTest, ReplyNumbersAndForwardedOrders)
{
    const AckCase& c = GetParam();
    CString reply, data = c.data;
    int used = 0, deliveryApp = 0;
    ASSERT_EQ(CEventCtrlProcess::MakeSendJsonDataFormat(reply, data, 12, used, c.status, deliveryApp), 1);
    EXPECT_EQ(Parse(reply), Parse(c.reply)) << reply.GetString();
    if (c.forwarded == kUnchanged) {
        EXPECT_EQ(data, CString(c.data));
    } else {
        EXPECT_EQ(Parse(data), Parse(c.forwarded)) << data.GetString();
    }
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(deliveryApp, c.deliveryApp);
}

INSTANTIATE_TEST_SUITE_P(Cases, AckTest, ::testing::Values(
    AckCase{ "OneAcceptedOrderTakesTheCurrentNumber", "ACCEPTED",
        R"([{"no":"A1","serviceType":"PICKUP","reserveFlag":"N","courts":[{"id":"c1","name":"창가 1번"}]}])",
        R"([{"courts":[{"id":"c1","name":"창가 1번","status":"ACCEPTED","waitNo":"12"}],"orderNo":"A1","status":"ACCEPTED","waitNo":"12"}])",
        R"([{"no":"A1","serviceType":"PICKUP","reserveFlag":"N","courts":[{"id":"c1","name":"창가 1번"}],"waitNo":"12"}])",
        1, 0 },
    AckCase{ "DeliveryOrderUsesANumberButItsCourtsGetNoneAndItIsNotForwarded", "ACCEPTED",
        R"([{"no":"A1","serviceType":"TABLE","courts":[{"id":"c1"}]},{"no":"A2","serviceType":"DELIVERY","courts":[{"id":"c2"}]}])",
        R"([{"courts":[{"id":"c1","status":"ACCEPTED","waitNo":"12"}],"orderNo":"A1","status":"ACCEPTED","waitNo":"12"},
            {"courts":[{"id":"c2","status":"ACCEPTED"}],"orderNo":"A2","status":"ACCEPTED","waitNo":"13"}])",
        R"([{"no":"A1","serviceType":"TABLE","courts":[{"id":"c1"}],"waitNo":"12"}])",
        2, 0 },
    AckCase{ "RiderDeliveredPickupIsADeliveryOrder", "ACCEPTED",
        R"([{"no":"P7","serviceType":"PICKUP","reserveFlag":"N","subServiceType":"DELIVERY","courts":[{"id":"c"}]}])",
        R"([{"courts":[{"id":"c","status":"ACCEPTED"}],"orderNo":"P7","status":"ACCEPTED","waitNo":"12"}])",
        kUnchanged, 1, 0 },
    AckCase{ "OrderWithItsOwnNumberKeepsItButTheCounterAdvances", "ACCEPTED",
        R"([{"no":"A1","waitNo":"7","serviceType":"TABLE"}])",
        R"([{"orderNo":"A1","status":"ACCEPTED","waitNo":"12"}])",
        kUnchanged, 1, 0 },
    AckCase{ "NullAndTextNullNumbersCountAsEmpty", "ACCEPTED",
        R"([{"no":"A1","waitNo":null},{"no":"A2","waitNo":"null"},{"no":"A3","waitNo":"3"}])",
        R"([{"orderNo":"A1","status":"ACCEPTED","waitNo":"12"},{"orderNo":"A2","status":"ACCEPTED","waitNo":"13"},
            {"orderNo":"A3","status":"ACCEPTED","waitNo":"14"}])",
        R"([{"no":"A1","waitNo":"12"},{"no":"A2","waitNo":"13"}])",
        3, 0 },
    AckCase{ "CompletedHasABillNoAndNoNumbers", "COMPLETED",
        R"([{"no":"A1","waitNo":"","courts":[{"id":"c1"}]}])",
        R"([{"billNo":"-","courts":[{"id":"c1","status":"COMPLETED"}],"orderNo":"A1","status":"COMPLETED"}])",
        kUnchanged, 0, 0 },
    AckCase{ "EmptyArrayUsesNoNumber", "ACCEPTED", "[]", "[]", kUnchanged, 0, 0 },
    AckCase{ "ByteOrderMarkBeforeTheEventIsSkipped", "ACCEPTED", "\xEF\xBB\xBF" R"([{"no":"A1","serviceType":"TABLE"}])",
        R"([{"orderNo":"A1","status":"ACCEPTED","waitNo":"12"}])",
        R"([{"no":"A1","serviceType":"TABLE","waitNo":"12"}])", 1, 0 },
    AckCase{ "DeliveryAppOrderIsNumberedAndFlagged", "ACCEPTED",
        R"([{"no":"B1","sourceType":"BAEMIN_APP","serviceType":"DELIVERY"},{"no":"B2","serviceType":"TABLE"}])",
        R"([{"orderNo":"B1","status":"ACCEPTED","waitNo":"12"},{"orderNo":"B2","status":"ACCEPTED","waitNo":"13"}])",
        R"([{"no":"B2","serviceType":"TABLE","waitNo":"13"}])",
        2, 1 },
    AckCase{ "DeliveryAppFlagOnCompletedToo", "COMPLETED",
        R"([{"no":"B1","sourceType":"YOGIYO_APP"}])",
        R"([{"billNo":"-","orderNo":"B1","status":"COMPLETED"}])",
        kUnchanged, 0, 1 },
    AckCase{ "UnreadableOrderIsLeftOutAndTakesNoNumber", "ACCEPTED",
        R"([5,"x",{"no":"C1"}])",
        R"([{"orderNo":"C1","status":"ACCEPTED","waitNo":"12"}])",
        R"([{"no":"C1","waitNo":"12"}])",
        1, 0 },
    AckCase{ "UnreadableCourtsAreLeftOut", "ACCEPTED",
        R"([{"no":"C1","courts":["x",7,{"id":"c"}]},{"no":"C2","courts":{"id":"not an array"}}])",
        R"([{"courts":[{"id":"c","status":"ACCEPTED","waitNo":"12"}],"orderNo":"C1","status":"ACCEPTED","waitNo":"12"},
            {"orderNo":"C2","status":"ACCEPTED","waitNo":"13"}])",
        R"([{"no":"C1","courts":["x",7,{"id":"c"}],"waitNo":"12"},{"no":"C2","courts":{"id":"not an array"},"waitNo":"13"}])",
        2, 0 },
    AckCase{ "OrderWithoutFieldsStillGetsANumber", "ACCEPTED", R"([{}])",
        R"([{"orderNo":"","status":"ACCEPTED","waitNo":"12"}])", R"([{"waitNo":"12"}])", 1, 0 },
    AckCase{ "NumericOrderNoGoesOutAsText", "ACCEPTED", R"([{"no":123,"waitNo":"1"}])",
        R"([{"orderNo":"123","status":"ACCEPTED","waitNo":"12"}])", kUnchanged, 1, 0 }),
    [](const ::testing::TestParamInfo<AckCase>& info) { return std::string(info.param.name); });

class UnreadableAckTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadableAckTest, GivesZeroAndTouchesNothing)
{
    StartTestLog();
    CString reply = "before", data = GetParam();
    int used = 5, deliveryApp = 0;
    EXPECT_EQ(CEventCtrlProcess::MakeSendJsonDataFormat(reply, data, 12, used, "ACCEPTED", deliveryApp), 0);
    EXPECT_EQ(reply, CString("before"));
    EXPECT_EQ(data, CString(GetParam()));
    EXPECT_EQ(used, 0);
    EXPECT_NE(TestLogText().find("[CEventCtrlProcess::MakeSendJsonDataFormat] SetRecvDataLocal Fail, RecvData ["),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableAckTest,
    ::testing::Values("", "   ", "not json", "[{\"no\":\"1\"", "{\"no\":\"1\"}", "5", "null", "\"[]\""));

TEST(AckTest, FailureReplyCarriesTheMessage)
{
    CString reply;
    CEventCtrlProcess::MakeFailJsonDataFormat(reply);
    EXPECT_EQ(Parse(reply), Parse(R"([{"message":"장애접수를 진행해주시기 바랍니다."}])"));
}

struct HookCase {
    const char* data;
    BOOL expected;
};

class HookTest : public ::testing::TestWithParam<HookCase> {};

TEST_P(HookTest, AnyDeliveryAppOrder)
{
    EXPECT_EQ(CEventCtrlProcess::IsIncludeHookingOrder(GetParam().data), GetParam().expected) << GetParam().data;
}

INSTANTIATE_TEST_SUITE_P(Cases, HookTest, ::testing::Values(
    HookCase{ R"([{"sourceType":"BAEMIN_APP"}])", TRUE },
    HookCase{ R"([{"sourceType":"COUPANG_APP"}])", TRUE },
    HookCase{ R"([{"sourceType":"KIOSK"},{"sourceType":"YOGIYO_APP"}])", TRUE },
    HookCase{ R"([5,{"sourceType":"COUPANG_APP"}])", TRUE },
    HookCase{ R"([{"sourceType":"baemin_app"},{"sourceType":"BAEMIN"},{"sourceType":""},{}])", FALSE },
    HookCase{ "[]", FALSE },
    HookCase{ "not json", FALSE },
    HookCase{ "", FALSE }));

// A temp program folder with its own "Config.ini" for the tests that write it.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        lstrcpynA(g_szProgramFolder, m_folder.Path(), MAX_PATH);
    }
    void TearDown() override { g_szProgramFolder[0] = '\0'; }
    void WriteConfig(const std::string& text) { ASSERT_TRUE(WriteWholeFile(ProgramFilePath("Config.ini"), text)); }
    std::string Key(const char* section, const char* key)
    {
        char buf[260];
        GetPrivateProfileStringA(section, key, "<absent>", buf, sizeof buf, ProgramFilePath("Config.ini"));
        return buf;
    }
    CScratchFolder m_folder;
};

struct PushCase {
    const char* name;
    const char* push;
    std::vector<std::pair<std::string, std::string>> expected;  // "SECTION/key" -> value or "<absent>"
};

class SettingsPushTest : public ProgramFolderTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(SettingsPushTest, WritesAndDeletesWhatItNames)
{
    WriteConfig("[ORDER]\r\nStartNo=1\r\nLastNo=9\r\n[STORE]\r\nName=Old\r\nTel=1\r\n");
    CEventCtrlProcess::UpdateConfigFromJson(GetParam().push);
    for (const auto& e : GetParam().expected) {
        std::string section = e.first.substr(0, e.first.find('/')), key = e.first.substr(e.first.find('/') + 1);
        EXPECT_EQ(Key(section.c_str(), key.c_str()), e.second) << e.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsPushTest, ::testing::Values(
    PushCase{ "WritesAValue", R"([{"section":"ORDER","key":"StartNo","value":"100"}])",
              { { "ORDER/StartNo", "100" }, { "ORDER/LastNo", "9" } } },
    PushCase{ "NumberValueIsWrittenAsText", R"([{"section":"ORDER","key":"StartNo","value":50}])",
              { { "ORDER/StartNo", "50" } } },
    PushCase{ "KoreanValueKeepsItsBytes", R"([{"section":"STORE","key":"Name","value":"케스토 식당"}])",
              { { "STORE/Name", "케스토 식당" } } },
    PushCase{ "NullOrEmptyValueDeletesTheKey",
              R"([{"section":"STORE","key":"Name","value":"NULL"},{"section":"ORDER","key":"LastNo","value":""}])",
              { { "STORE/Name", "<absent>" }, { "STORE/Tel", "1" }, { "ORDER/LastNo", "<absent>" } } },
    PushCase{ "NullKeyDeletesTheSection", R"([{"section":"STORE","key":"NULL"}])",
              { { "STORE/Name", "<absent>" }, { "STORE/Tel", "<absent>" }, { "ORDER/StartNo", "1" } } },
    PushCase{ "EmptyKeyDeletesTheSection", R"([{"section":"STORE","key":""}])",
              { { "STORE/Name", "<absent>" }, { "ORDER/StartNo", "1" } } },
    // Only a key given as "NULL" or as the empty text deletes a section: one missing, null or of no
    // text form names nothing, and the elements after it still count.
    PushCase{ "MissingKeyChangesNothing",
              R"([{"section":"ORDER","value":"2"},{"section":"ORDER","key":null},{"section":"ORDER","key":{}},)"
              R"({"section":"STORE","key":"Tel","value":"2"}])",
              { { "ORDER/StartNo", "1" }, { "ORDER/LastNo", "9" }, { "STORE/Tel", "2" } } },
    // A text that would end its line, key or section name, or begin a section, is refused whole.
    PushCase{ "TextsThatWouldSpliceLinesAreRefused",
              R"([{"section":"ORDER","key":"StartNo","value":"a\r\n[POS]\r\nVestrim=999"},)"
              R"({"section":"ORDER","key":"StartNo","value":"7\u0000"},)"
              R"({"section":"ORDER","key":"K=V","value":"1"},)"
              R"({"section":"ORDER","key":"[POS]","value":"1"},)"
              R"({"section":"X]Y","key":"K","value":"1"},)"
              R"({"section":"ORDER","key":"Last\nNo","value":"1"},)"
              R"({"section":"STORE","key":"Name","value":"New"}])",
              { { "ORDER/StartNo", "1" }, { "POS/Vestrim", "<absent>" }, { "ORDER/K", "<absent>" },
                { "POS/=1", "<absent>" }, { "X/K", "<absent>" }, { "ORDER/LastNo", "9" }, { "STORE/Name", "New" } } },
    PushCase{ "ElementWithoutSectionChangesNothing", R"([{"key":"StartNo","value":"5"},7,"x"])",
              { { "ORDER/StartNo", "1" }, { "STORE/Name", "Old" } } },
    PushCase{ "UnreadablePushChangesNothing", R"([{"section":"ORDER","key":"StartNo","value":"5"})",
              { { "ORDER/StartNo", "1" } } }),
    [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

class EventProcessTest : public ProgramFolderTest {};

TEST_F(EventProcessTest, UnknownIdIsRefusedWithFifty)
{
    CEventCtrlProcess worker;
    CString data = "[]";
    EXPECT_EQ(worker.EventProcess(36999, data, 1), 50);
    EXPECT_NE(TestLogText().find("[ERROR] [CEventCtrlProcess::EventProcess] EventID [36999] Not Support"),
              std::string::npos);
}

// The wait numbers stay, named by the shop that logged out, for its next login.
TEST_F(EventProcessTest, LogoutDeletesTheRegistrationSections)
{
    WriteConfig("[STORE]\r\nName=S\r\n[ORDER]\r\nLastNo=4\r\n[POS]\r\nVestrim=1\r\n[PRINTER]\r\nPrintCnt=2\r\n");
    CEventCtrlProcess worker;
    CString data;
    EXPECT_EQ(worker.EventProcess(E_EVENT_TYPE_LOGOUT, data, 1), 0);
    EXPECT_EQ(Key("STORE", "Name"), "<absent>");
    EXPECT_EQ(Key("POS", "Vestrim"), "<absent>");
    EXPECT_EQ(Key("ORDER", "LastNo"), "4");
    EXPECT_EQ(Key("ORDER", "Shop"), "bsnum:1");
    EXPECT_EQ(Key("PRINTER", "PrintCnt"), "2");
}

// Without the agent library the acknowledgement never leaves the program: its numbers are given back.
TEST_F(EventProcessTest, NumbersOfAnAcknowledgementThatCouldNotBeSentAreGivenBack)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    char today[16];
    snprintf(today, sizeof today, "%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
    WriteConfig(std::string("[ORDER]\r\nStartNo=1\r\nLastNo=12\r\nLastDate=") + today + "\r\n");
    g_PrinterSetting.SetConfigFilePath(ProgramFilePath("Config.ini"));
    g_PrinterSetting.ReadFilePrintInfo(1);
    ASSERT_EQ(g_PrinterSetting.GetCurrentWaitNo(), 12);
    CEventCtrlProcess worker;
    CString data = R"([{"no":"A1"},{"no":"A2"}])";
    EXPECT_EQ(worker.EventProcess(E_EVENT_TYPE_ORDER_ACCEPTED, data, 12), 1);
    EXPECT_EQ(g_PrinterSetting.GetCurrentWaitNo(), 12);
    EXPECT_EQ(Key("ORDER", "LastNo"), "12");
    EXPECT_EQ(data, CString(R"([{"no":"A1"},{"no":"A2"}])"));
    EXPECT_NE(TestLogText().find("[CEventCtrlProcess::EventProcess] Call_SendData Fail [-1], EventType [36001]"),
              std::string::npos);
    g_PrinterSetting.SetConfigFilePath("");
}
}
