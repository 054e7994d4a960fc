// The printer settings store over a scratch "Config.ini": keys and defaults, saving (and a save the
// file refuses), both records replaced at once, and the wait-number state.
#include "CPrinterSetting.h"
#include "CScopedHandle.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <process.h>
#include <cstring>
#include <functional>
#include <memory>

namespace {
// The test clock reads the day from here because SetClock takes a plain function pointer, which
// can carry no state of its own. SetUp puts it back to 10, so a day moved on by a SET_DAY step
// does not reach the next test. The LastDate=20240510 in the ini texts counts as today because of
// this 10.
WORD g_day = 10;  // the store's "today" is 2024-05-<g_day>

// GetLocalTime fills the whole structure first, so the time of day stays real and the date alone
// is pinned. The weekday is left as the machine gives it and need not fit the pinned date.
void TestClock(SYSTEMTIME* now)
{
    GetLocalTime(now);
    now->wYear = 2024;
    now->wMonth = 5;
    now->wDay = g_day;
}

// Gives the date in the form LastDate has in the file, with the day padded to two digits: Date(11)
// is "20240511".
std::string Date(int day)
{
    char b[16];
    snprintf(b, sizeof b, "202405%02d", day);
    return b;
}

// Each test gets its own folder, file path and store. Key and SetKey go to the file directly and
// not through the store, so a test can compare what the store holds with what is on disk, or
// change the file behind the store's back. No file exists until a test writes one or the store
// saves.
class SettingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestLog();
        // The clock belongs to the class and not to one store, so stores made later by NewStore
        // run on it too. For the same reason TearDown has to clear it, or it would outlive the
        // test.
        CPrinterSetting::SetClock(&TestClock);
        g_day = 10;
        m_path = m_folder.File("Config.ini");
        NewStore();
    }
    void TearDown() override { CPrinterSetting::SetClock(nullptr); }
    // Stands for a restart of the program: whatever the old store held in memory is gone and just
    // the file carries over. The new store has a path but has loaded nothing, so a caller that
    // wants the file's values must call ReadFilePrintInfo next.
    void NewStore()
    {
        m_store.reset(new CPrinterSetting);
        m_store->SetConfigFilePath(m_path);
    }
    void WriteConfig(const std::string& text) { ASSERT_TRUE(WriteWholeFile(m_path, text)); }
    std::string Key(const char* section, const char* key)
    {
        char buf[300];
        // The default "<absent>" tells a key that is not in the file from one with an empty value.
        // The save test needs both: Printer1Name must be there and empty, PaymentPrintCnt must be
        // gone.
        GetPrivateProfileStringA(section, key, "<absent>", buf, sizeof buf, m_path);
        return buf;
    }
    void SetKey(const char* section, const char* key, const char* value)
    {
        // A null value makes the Windows call delete the key, which is how DELETE_LASTDATE removes
        // LastDate.
        WritePrivateProfileStringA(section, key, value, m_path);
    }
    PRINT_INFO Record(int index)
    {
        PRINT_INFO info;
        // The junk fill makes a field that the getter leaves alone show up as 0x5A bytes, where a
        // zeroed record would hide it behind a plausible 0 or empty text.
        memset(&info, 0x5A, sizeof info);
        // EXPECT and not ASSERT, since a googletest ASSERT returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_EQ(m_store->GetPrintInfoForIndex(index, &info), 1);
        return info;
    }

    // Members are destroyed in reverse order, so the store goes before the folder that its file
    // lives in.
    CScratchFolder m_folder;
    CString m_path;
    std::unique_ptr<CPrinterSetting> m_store;
};

// Uses a store of its own because the fixture's already has a path. The values here are those of
// the constructor and can differ from the defaults a load applies: the pickup receipt count is 1
// here, but becomes 0 once a file without that key is read.
TEST_F(SettingFileTest, BuiltInValuesBeforeTheFirstLoad)
{
    CPrinterSetting s;
    EXPECT_EQ(s.GetPrintOrigin(), 1);
    EXPECT_EQ(s.GetPrintOptiongroup(), 1);
    EXPECT_EQ(s.GetReqCustomerSize(), 0);
    EXPECT_EQ(s.GetReqDelivererSize(), 0);
    EXPECT_EQ(s.GetMenunameSize(), 1);
    EXPECT_EQ(s.GetOriginSize(), 2);
    EXPECT_EQ(s.GetLineLengthType(), LINE_LENGTH_TYPE_42);
    EXPECT_EQ(s.GetPrintCnt(), 1);
    EXPECT_EQ(s.GetDeliveryPrintCnt(), 1);
    EXPECT_EQ(s.GetPickupPaymentPrintCnt(), 1);
    EXPECT_EQ(s.GetDeliveryPaymentPrintCnt(), 1);
    EXPECT_EQ(s.GetCurrentWaitNo(), 1);
    EXPECT_EQ(s.GetStartNo(), 1);
    EXPECT_EQ(s.GetOrderLastDate(), CString(""));
    PRINT_INFO zero, got;
    memset(&zero, 0, sizeof zero);
    ASSERT_EQ(s.GetPrintInfoForIndex(1, &got), 1);
    // Compares every byte of the record, array tails and padding included, so the store has to
    // clear its records whole and the getter has to hand over the whole structure.
    EXPECT_EQ(memcmp(&zero, &got, sizeof zero), 0);
    // Without a path every file operation refuses.
    EXPECT_EQ(s.ReadFilePrintInfo(1), 0);
    EXPECT_EQ(s.WriteFilePrintInfo(), 0);
    EXPECT_EQ(s.ReadFileOrderLastDate(), 0);
    EXPECT_NE(TestLogText().find("[ERROR] [CPrinterSetting::ReadFilePrintInfo] ConfigFilePath Not Setting"),
              std::string::npos);
}

// One value read from a given file.
struct ReadCase {
    // The name becomes part of the test's name, so it must be unique in its table and hold
    // letters, digits or underscores. An empty ini means that no file is written at all, which is
    // a different case from a file with an empty section.
    const char* name;
    const char* ini;
    // A std::function and not a function pointer, because the getters made by Rec capture an index
    // and a field reader.
    std::function<int(CPrinterSetting&)> get;
    int expected;
};

class ReadValueTest : public SettingFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadValueTest, Reads)
{
    if (*GetParam().ini) WriteConfig(GetParam().ini);
    // The load reports success even when no file was written for the case; the keys then take
    // their defaults.
    ASSERT_EQ(m_store->ReadFilePrintInfo(1), 1);
    EXPECT_EQ(GetParam().get(*m_store), GetParam().expected);
}

auto Rec(int index, std::function<int(const PRINT_INFO&)> field)
{
    // Index and field are captured by value: the table is built before the tests run, and by then
    // the arguments of Rec are gone.
    return [index, field](CPrinterSetting& s) {
        PRINT_INFO info;
        s.GetPrintInfoForIndex(index, &info);
        return field(info);
    };
}

// Some rows pin a choice between keys. Just LINE=48 gives type 1; 42, 40, 0 and no key give 0. A
// ...Normal key counts while the newer key is absent and loses once it is there: 2 and 1 together
// read as 1. With both LAN and USB switched on the port type is 1, LAN. SerialUse=0 still leaves
// type 0, as serial is what remains when neither of the others is set. "Uses" packs two flags into
// one number, so a result of 10 or 1 tells which one was lost.
INSTANTIATE_TEST_SUITE_P(Keys, ReadValueTest, ::testing::Values(
    ReadCase{ "Line48", "[PRINTER]\r\nLINE=48\r\n", [](CPrinterSetting& s) { return s.GetLineLengthType(); }, 1 },
    ReadCase{ "Line42", "[PRINTER]\r\nLINE=42\r\n", [](CPrinterSetting& s) { return s.GetLineLengthType(); }, 0 },
    ReadCase{ "Line40", "[PRINTER]\r\nLINE=40\r\n", [](CPrinterSetting& s) { return s.GetLineLengthType(); }, 0 },
    ReadCase{ "Line0", "[PRINTER]\r\nLINE=0\r\n", [](CPrinterSetting& s) { return s.GetLineLengthType(); }, 0 },
    ReadCase{ "NoLine", "[PRINTER]\r\n", [](CPrinterSetting& s) { return s.GetLineLengthType(); }, 0 },
    ReadCase{ "PickupReceiptsDefaultZero", "[PRINTER]\r\n", [](CPrinterSetting& s) { return s.GetPickupPaymentPrintCnt(); }, 0 },
    ReadCase{ "NoFileStillGivesKeyDefaults", "", [](CPrinterSetting& s) { return s.GetPickupPaymentPrintCnt(); }, 0 },
    ReadCase{ "PrintCntDefault", "", [](CPrinterSetting& s) { return s.GetPrintCnt(); }, 1 },
    ReadCase{ "DeliveryPrintCnt", "[PRINTER]\r\nDeliveryPrintCnt=3\r\n", [](CPrinterSetting& s) { return s.GetDeliveryPrintCnt(); }, 3 },
    ReadCase{ "DeliveryPaymentDefault", "", [](CPrinterSetting& s) { return s.GetDeliveryPaymentPrintCnt(); }, 1 },
    ReadCase{ "OriginOff", "[PRINTER]\r\nPrintOrigin=0\r\n", [](CPrinterSetting& s) { return s.GetPrintOrigin(); }, 0 },
    ReadCase{ "OptionGroupDefault", "", [](CPrinterSetting& s) { return s.GetPrintOptiongroup(); }, 1 },
    ReadCase{ "CustomerSizeFromOldKey", "[PRINTER]\r\nReqCustomerSizeNormal=2\r\n", [](CPrinterSetting& s) { return s.GetReqCustomerSize(); }, 2 },
    ReadCase{ "CustomerSizeNewKeyWins", "[PRINTER]\r\nReqCustomerSizeNormal=2\r\nReqCustomerSize=1\r\n", [](CPrinterSetting& s) { return s.GetReqCustomerSize(); }, 1 },
    ReadCase{ "RiderSizeFromOldKey", "[PRINTER]\r\nReqDelivererSizeNormal=1\r\n", [](CPrinterSetting& s) { return s.GetReqDelivererSize(); }, 1 },
    ReadCase{ "MenuSizeDefault", "", [](CPrinterSetting& s) { return s.GetMenunameSize(); }, 1 },
    ReadCase{ "OriginSizeDefault", "", [](CPrinterSetting& s) { return s.GetOriginSize(); }, 2 },
    ReadCase{ "LanWinsOverUsb", "[PRINTER]\r\nPrinter1LanPrintUse=1\r\nPrinter1UsbUse=1\r\n", Rec(0, [](const PRINT_INFO& i) { return i.PortType; }), 1 },
    ReadCase{ "Usb", "[PRINTER]\r\nPrinter2UsbUse=1\r\n", Rec(1, [](const PRINT_INFO& i) { return i.PortType; }), 2 },
    ReadCase{ "SerialUseHasNoEffect", "[PRINTER]\r\nPrinter1SerialUse=0\r\n", Rec(0, [](const PRINT_INFO& i) { return i.PortType; }), 0 },
    ReadCase{ "BaudDefault", "", Rec(0, [](const PRINT_INFO& i) { return i.SerialBaudRate; }), 9600 },
    ReadCase{ "LineFeedDefault", "", Rec(1, [](const PRINT_INFO& i) { return i.LineFeed; }), 4 },
    ReadCase{ "Uses", "[PRINTER]\r\nPrinter2Use=1\r\nPrinter2Rcp=1\r\n", Rec(1, [](const PRINT_INFO& i) { return i.OrderSheetUse * 10 + i.PaymentUse; }), 11 },
    ReadCase{ "LanPort", "[PRINTER]\r\nPrinter1LanPrintPort=9100\r\n", Rec(0, [](const PRINT_INFO& i) { return i.LanPort; }), 9100 },
    ReadCase{ "StartNo", "[ORDER]\r\nStartNo=100\r\n", [](CPrinterSetting& s) { return s.GetStartNo(); }, 100 }),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    const char* ini;
    int index;
    std::function<std::string(const PRINT_INFO&)> get;
    std::string expected;
};

class ReadTextTest : public SettingFileTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ReadTextTest, Reads)
{
    WriteConfig(GetParam().ini);
    ASSERT_EQ(m_store->ReadFilePrintInfo(1), 1);
    // The getters turn the record's char arrays into std::string, so the texts are compared by
    // content and not by address.
    EXPECT_EQ(GetParam().get(Record(GetParam().index)), GetParam().expected);
}

std::string Name(const PRINT_INFO& i) { return i.Name; }
std::string Port(const PRINT_INFO& i) { return i.SerialPort; }
std::string Ip(const PRINT_INFO& i) { return i.LanIP; }
std::string Usb(const PRINT_INFO& i) { return i.USBPrintName; }

// An empty name counts like an absent one and gives the numbered default. A port name is built
// from the port number when no Portname key exists, so 3 gives COM3 and no number at all gives
// COM0; a stored LPT1 wins over the number 3. In the long name, a plain cut at 63 bytes would
// leave half a character at the end, as 63 is 31 pairs and one byte over.
INSTANTIATE_TEST_SUITE_P(Keys, ReadTextTest, ::testing::Values(
    TextCase{ "NameDefault", "[PRINTER]\r\n", 0, Name, "프린터1" },
    TextCase{ "EmptyNameGivesTheDefault", "[PRINTER]\r\nPrinter1Name=\r\n", 0, Name, "프린터1" },
    TextCase{ "Name", "[PRINTER]\r\nPrinter2Name=주방 프린터\r\n", 1, Name, "주방 프린터" },
    // 40 two-byte characters (80 bytes) cut to 31 whole ones (62 bytes) of the 63 the field holds.
    TextCase{ "LongNameCutOnACharacter", "[PRINTER]\r\nPrinter1Name=가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가\r\n", 0, Name,
              "가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가가" },
    TextCase{ "PortNameFromNumber", "[PRINTER]\r\nPrinter1Port=3\r\n", 0, Port, "COM3" },
    TextCase{ "PortNameWithoutAnyKey", "[PRINTER]\r\n", 1, Port, "COM0" },
    TextCase{ "PortNameKept", "[PRINTER]\r\nPrinter1Port=3\r\nPrinter1Portname=LPT1\r\n", 0, Port, "LPT1" },
    TextCase{ "LanIp", "[PRINTER]\r\nPrinter2LanPrintIP=192.168.0.50\r\n", 1, Ip, "192.168.0.50" },
    TextCase{ "UsbName", "[PRINTER]\r\nPrinter1UsbName=POS-80 Printer\r\n", 0, Usb, "POS-80 Printer" }),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A serial speed the settings page does not offer is kept for the line to try and said at WARN for a
// serial printer in use; the speeds it offers, and printers that print nothing or not on a serial
// line, read without a word.
TEST_F(SettingFileTest, ASerialSpeedTheSettingsDoNotOfferIsSaidWhenRead)
{
    struct Case {
        const char* name;
        const char* printer1;
        int baud;
        bool warned;
    };
    // The receipt flag alone (Printer1Rcp) is enough for a printer to count as in use. The rows
    // share one store, so "default" also shows that a load puts 9600 back and does not keep the
    // 256000 of the row before.
    const Case cases[] = {
        {"not offered", "Printer1Use=1\r\nPrinter1BaudRate=12345\r\n", 12345, true},
        {"below the list", "Printer1Rcp=1\r\nPrinter1BaudRate=4800\r\n", 4800, true},
        {"zero", "Printer1Use=1\r\nPrinter1BaudRate=0\r\n", 0, true},
        {"offered", "Printer1Use=1\r\nPrinter1BaudRate=19200\r\n", 19200, false},
        {"the last offered", "Printer1Use=1\r\nPrinter1BaudRate=256000\r\n", 256000, false},
        {"default", "Printer1Use=1\r\n", 9600, false},
        {"printer not in use", "Printer1BaudRate=12345\r\n", 12345, false},
        {"LAN printer", "Printer1Use=1\r\nPrinter1LanPrintUse=1\r\nPrinter1BaudRate=12345\r\n", 12345, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig((std::string("[PRINTER]\r\n") + c.printer1).c_str());
        // The log keeps growing over the loop, so each row searches just its own part. Otherwise
        // the 12345 warning of the first row would be found again in the rows for the unused and
        // the LAN printer, which must stay silent.
        const size_t logStart = TestLogText().size();
        ASSERT_EQ(m_store->ReadFilePrintInfo(1), 1);
        EXPECT_EQ(Record(0).SerialBaudRate, c.baud);
        const std::string warning = "[WARN ] [CPrinterSetting::ReadFilePrintInfo] Printer1BaudRate [" +
                                    std::to_string(c.baud) + "] Is Not A Speed The Settings Offer";
        EXPECT_EQ(TestLogText().substr(logStart).find(warning) != std::string::npos, c.warned);
    }
}

TEST_F(SettingFileTest, NullAndOutOfRangeRecordAccessRefuse)
{
    PRINT_INFO info, all[MAX_PRINTER_COUNT];
    // The two indexes next to the valid range of 0 and 1. The record passed to the setter is not
    // filled, so the call has to refuse on the index before it uses the contents.
    for (int index : { -1, 2 }) {
        EXPECT_EQ(m_store->GetPrintInfoForIndex(index, &info), 0);
        EXPECT_EQ(m_store->SetPrintInfoForIndex(index, &info), 0);
    }
    EXPECT_EQ(m_store->GetPrintInfoForIndex(0, nullptr), 0);
    EXPECT_EQ(m_store->SetPrintInfoForIndex(0, nullptr), 0);
    EXPECT_EQ(m_store->GetPrintInfoForAll(nullptr), 0);
    EXPECT_EQ(m_store->GetPrintInfoForAll(all), 1);
    std::string log = TestLogText();
    EXPECT_NE(log.find("[ERROR] [CPrinterSetting::GetPrintInfoForIndex] Print Count Error... [2]"), std::string::npos);
    EXPECT_NE(log.find("[ERROR] [CPrinterSetting::SetPrintInfoForIndex] Print Count Error... [-1]"), std::string::npos);
    EXPECT_NE(log.find("[ERROR] [CPrinterSetting::GetPrintInfoForAll] Input Param NULL"), std::string::npos);
}

// The port type put in the record, then the texts expected in the three use flags. Exactly one
// flag is "1" in each row; type 7 shows that a value other than 0 and 1 is saved as USB.
struct PortFlagsCase {
    int portType;
    const char* serial;
    const char* lan;
    const char* usb;
};

class WritePortFlagsTest : public SettingFileTest, public ::testing::WithParamInterface<PortFlagsCase> {};

TEST_P(WritePortFlagsTest, WritesTheRecordBack)
{
    PRINT_INFO info;
    memset(&info, 0, sizeof info);
    info.OrderSheetUse = 1;
    info.PortType = GetParam().portType;
    strcpy(info.Name, "카운터");
    info.SerialPortNo = 2;
    strcpy(info.SerialPort, "COM2");
    info.SerialBaudRate = 19200;
    strcpy(info.LanIP, "10.0.0.9");
    info.LanPort = 9100;
    strcpy(info.USBPrintName, "Spool 1");
    info.LineFeed = 6;
    // Records count from 0 and the keys from 1, so index 1 is saved under the Printer2 names.
    ASSERT_EQ(m_store->SetPrintInfoForIndex(1, &info), 1);
    ASSERT_EQ(m_store->WriteFilePrintInfo(), 1);
    EXPECT_EQ(Key("PRINTER", "Printer2SerialUse"), GetParam().serial);
    EXPECT_EQ(Key("PRINTER", "Printer2LanPrintUse"), GetParam().lan);
    EXPECT_EQ(Key("PRINTER", "Printer2UsbUse"), GetParam().usb);
    EXPECT_EQ(Key("PRINTER", "Printer2Name"), "카운터");
    EXPECT_EQ(Key("PRINTER", "Printer2Use"), "1");
    EXPECT_EQ(Key("PRINTER", "Printer2Rcp"), "0");
    EXPECT_EQ(Key("PRINTER", "Printer2Port"), "2");
    EXPECT_EQ(Key("PRINTER", "Printer2Portname"), "COM2");
    EXPECT_EQ(Key("PRINTER", "Printer2BaudRate"), "19200");
    EXPECT_EQ(Key("PRINTER", "Printer2LanPrintIP"), "10.0.0.9");
    EXPECT_EQ(Key("PRINTER", "Printer2LanPrintPort"), "9100");
    EXPECT_EQ(Key("PRINTER", "Printer2UsbName"), "Spool 1");
    EXPECT_EQ(Key("PRINTER", "Printer2LineFeed"), "6");
    // Read back, the record is the same.
    NewStore();
    ASSERT_EQ(m_store->ReadFilePrintInfo(1), 1);
    PRINT_INFO back = Record(1);
    // The file holds flags and not the type number, so an unknown type does not survive: 7 is
    // saved as UsbUse=1 and comes back as 2.
    EXPECT_EQ(back.PortType, GetParam().portType == 1 ? 1 : GetParam().portType == 0 ? 0 : 2);
    EXPECT_STREQ(back.USBPrintName, "Spool 1");
    EXPECT_EQ(back.LineFeed, 6);
}

INSTANTIATE_TEST_SUITE_P(PortTypes, WritePortFlagsTest, ::testing::Values(
    PortFlagsCase{ 0, "1", "0", "0" }, PortFlagsCase{ 1, "0", "1", "0" }, PortFlagsCase{ 2, "0", "0", "1" },
    PortFlagsCase{ 7, "0", "0", "1" }));

// The store saves here without having loaded the file. Every option is set to something other than
// its built-in value, so a key that took the built-in one would be noticed, and the four counts
// differ from each other, so swapped keys would be too. LINE stays 48 although this store's own
// line type is still 42, which shows that a save leaves that key alone. ReqCustomerSizeNormal
// stays as well; PaymentPrintCnt is the one that is removed.
TEST_F(SettingFileTest, SavingWritesEveryOptionAndDropsTheOldReceiptKey)
{
    WriteConfig("[PRINTER]\r\nPaymentPrintCnt=3\r\nLINE=48\r\nReqCustomerSizeNormal=2\r\n");
    m_store->SetPrintCnt(2);
    m_store->SetDeliveryPrintCnt(3);
    m_store->SetPickupPaymentPrintCnt(4);
    m_store->SetDeliveryPaymentPrintCnt(5);
    m_store->SetPrintOrigin(0);
    m_store->SetPrintOptiongroup(0);
    m_store->SetReqCustomerSize(2);
    m_store->SetReqDelivererSize(1);
    m_store->SetMenunameSize(0);
    m_store->SetOriginSize(1);
    ASSERT_EQ(m_store->WriteFilePrintInfo(), 1);
    const std::pair<const char*, const char*> expected[] = {
        { "PrintCnt", "2" }, { "DeliveryPrintCnt", "3" }, { "PickupPaymentPrintCnt", "4" },
        { "DeliveryPaymentPrintCnt", "5" }, { "PrintOrigin", "0" }, { "PrintOptiongroup", "0" },
        { "ReqCustomerSize", "2" }, { "ReqDelivererSize", "1" }, { "MenunameSize", "0" }, { "OriginSize", "1" },
        { "PaymentPrintCnt", "<absent>" }, { "LINE", "48" }, { "ReqCustomerSizeNormal", "2" },
        { "Printer1Name", "" }, { "Printer1SerialUse", "1" } };
    for (const auto& e : expected) EXPECT_EQ(Key("PRINTER", e.first), e.second) << e.first;
    // The same save also writes the [ORDER] numbers, which this file did not have; they are the
    // built-in 1 and 1.
    EXPECT_EQ(Key("ORDER", "StartNo"), "1");
    EXPECT_EQ(Key("ORDER", "LastNo"), "1");
}

TEST(SettingTextTest, UseAndSizeWords)
{
    EXPECT_EQ(CPrinterSetting::GetPrintUseText(1), CString("출력"));
    // Just 1 means printing; a value outside the known ones falls to "not printed". For the sizes
    // below, such a value falls to the large text.
    for (int v : { 0, 2, -1 }) EXPECT_EQ(CPrinterSetting::GetPrintUseText(v), CString("출력안함")) << v;
    EXPECT_EQ(CPrinterSetting::GetPrintSizeText(1), CString("기본"));
    EXPECT_EQ(CPrinterSetting::GetPrintSizeText(2), CString("작게"));
    for (int v : { 0, 7, -1 }) EXPECT_EQ(CPrinterSetting::GetPrintSizeText(v), CString("크게")) << v;
}

// ---- the wait-number state, as sequences of steps over days, restarts and file edits ----

enum Op { READ_KEEP, READ, UPDATE, RESERVE, RELEASE, RESTART, SET_DAY, EDIT_LASTNO, DELETE_LASTDATE };

// What a and b mean depends on the step: for RESERVE and RELEASE the first number and how many,
// for UPDATE the number asked for, for SET_DAY the day, for EDIT_LASTNO the value put in the file.
// Steps that call no store operation leave the result at -1, so their rows must say -1 too.
struct Step {
    Op op;
    int a;
    int b;
    int result;           // expected result of the store operation (-1: not checked)
    int current;          // expected current number afterwards
    const char* lastNo;   // expected [ORDER] LastNo afterwards (nullptr: not checked)
    const char* lastDate; // expected [ORDER] LastDate afterwards: "D<day>", "<absent>", "" (nullptr: not checked)
};

struct Sequence {
    const char* name;
    const char* ini;
    std::vector<Step> steps;
};

class WaitNumberTest : public SettingFileTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(WaitNumberTest, Sequence)
{
    if (*GetParam().ini) WriteConfig(GetParam().ini);
    int n = 0;
    for (const Step& s : GetParam().steps) {
        ++n;
        int r = -1;
        switch (s.op) {
        case READ_KEEP: r = m_store->ReadFilePrintInfo(1); break;
        case READ: r = m_store->ReadFilePrintInfo(0); break;
        // An update raises the number within a day and takes over a new day. With 20 current,
        // asking for 5 leaves 20. With 50 current and the day changed from 10 to 11, it goes back
        // to StartNo and writes the new LastDate, whatever number was asked for.
        case UPDATE: r = m_store->UpdateCurrentWaitNo(s.a, 0); break;
        // The current number is the next free one: reserving 2 from 15 takes 15 and 16 and leaves
        // 17. It is refused with 0 when the first number is not the current one, as with 11 while
        // 12 is current, or when the store has not yet taken over today.
        case RESERVE: r = m_store->ReserveWaitNo(s.a, s.b); break;
        // Giving back works while the range still ends at the current number: after 3 from 10 the
        // number is 13, and 10 + 3 fits, so it returns to 10. After 2 from 10 it is 12, and a
        // release of 3 is refused.
        case RELEASE: r = m_store->ReleaseWaitNo(s.a, s.b); break;
        case RESTART: NewStore(); r = m_store->ReadFilePrintInfo(1); break;
        // Moves the clock and nothing else. The store notices at its next operation, so the
        // current number must be the same right after this step.
        case SET_DAY: g_day = (WORD)s.a; break;
        case EDIT_LASTNO: SetKey("ORDER", "LastNo", std::to_string(s.a).c_str()); break;
        case DELETE_LASTDATE: SetKey("ORDER", "LastDate", nullptr); break;
        }
        if (s.result != -1) {
            EXPECT_EQ(r, s.result) << "step " << n;
        }
        // Memory and file are checked apart, because they may differ: after EDIT_LASTNO the store
        // still holds 20 while the file says 1, and the next read brings the file back to 20.
        EXPECT_EQ(m_store->GetCurrentWaitNo(), s.current) << "step " << n;
        if (s.lastNo) {
            EXPECT_EQ(Key("ORDER", "LastNo"), s.lastNo) << "step " << n;
        }
        if (s.lastDate) {
            // "D11" becomes 20240511. Other texts are compared as they stand, so "<absent>"
            // matches the default that Key returns.
            std::string want = s.lastDate[0] == 'D' ? Date(atoi(s.lastDate + 1)) : s.lastDate;
            EXPECT_EQ(Key("ORDER", "LastDate"), want) << "step " << n;
        }
    }
}

// A new day is taken over in two steps. A load on day 11 of a file dated day 10 already sets the
// number to StartNo 5, yet leaves the old LastDate and refuses reservations; the first UPDATE
// writes day 11, and then 5 can be reserved. That first UPDATE ignores its number, which is why
// asking for 7 without a file gives 1 and asking again gives 7. Deleting LastDate while running
// changes nothing, since the store goes by the date it remembers.
INSTANTIATE_TEST_SUITE_P(Days, WaitNumberTest, ::testing::Values(
    Sequence{ "FirstRunStartsAtStartNoAndTakesTheDayAtTheFirstRollOver", "[ORDER]\r\nStartNo=1\r\nLastNo=37\r\n", {
        { READ_KEEP, 0, 0, 1, 1, "1", "<absent>" },
        { UPDATE, 1, 0, 1, 1, "1", "D10" } } },
    Sequence{ "SameDayStartNoIsAFloor", "[ORDER]\r\nStartNo=100\r\nLastDate=20240510\r\n", {
        { READ_KEEP, 0, 0, 1, 100, "100", "D10" },
        { UPDATE, 5, 0, 1, 100, "100", nullptr },
        { UPDATE, 120, 0, 1, 120, "120", nullptr } } },
    Sequence{ "SameDayRestartContinuesAfterTheTakenNumbers", "[ORDER]\r\nStartNo=1\r\nLastNo=15\r\nLastDate=20240510\r\n", {
        { READ_KEEP, 0, 0, 1, 15, "15", "D10" },
        { RESERVE, 15, 2, 1, 17, "17", "D10" },
        { RESTART, 0, 0, 1, 17, "17", "D10" },
        { RESERVE, 17, 1, 1, 18, "18", nullptr } } },
    Sequence{ "RestartOnANewDayStartsAgain", "[ORDER]\r\nStartNo=5\r\nLastNo=40\r\nLastDate=20240510\r\n", {
        { SET_DAY, 11, 0, -1, 1, nullptr, nullptr },
        { READ_KEEP, 0, 0, 1, 5, "5", "D10" },
        { RESERVE, 5, 1, 0, 5, "5", "D10" },  // the day is not taken yet: no numbers
        { UPDATE, 5, 0, 1, 5, "5", "D11" },
        { RESERVE, 5, 1, 1, 6, "6", "D11" } } },
    Sequence{ "DayChangeWhileRunningRestartsTheNumbering", "[ORDER]\r\nStartNo=1\r\nLastNo=50\r\nLastDate=20240510\r\n", {
        { READ_KEEP, 0, 0, 1, 50, "50", "D10" },
        { SET_DAY, 11, 0, -1, 50, nullptr, nullptr },
        { RESERVE, 50, 1, 0, 50, "50", "D10" },  // numbers of the old day are not taken on the new one
        { UPDATE, 50, 0, 1, 1, "1", "D11" },
        { RESERVE, 1, 2, 1, 3, "3", "D11" } } },
    Sequence{ "WithinADayTheNumberNeverGoesBack", "[ORDER]\r\nStartNo=1\r\nLastNo=20\r\nLastDate=20240510\r\n", {
        { READ_KEEP, 0, 0, 1, 20, "20", nullptr },
        { UPDATE, 5, 0, 1, 20, "20", nullptr },
        { EDIT_LASTNO, 1, 0, -1, 20, "1", nullptr },  // a login resets LastNo in the file
        { READ, 0, 0, 1, 20, "20", "D10" } } },
    Sequence{ "LastDateDeletedMidDayDoesNotRestartTheNumbering", "[ORDER]\r\nStartNo=1\r\nLastNo=30\r\nLastDate=20240510\r\n", {
        { READ_KEEP, 0, 0, 1, 30, "30", "D10" },
        { DELETE_LASTDATE, 0, 0, -1, 30, nullptr, "<absent>" },
        { READ, 0, 0, 1, 30, "30", "<absent>" },
        { RESERVE, 30, 1, 1, 31, "31", nullptr } } },
    Sequence{ "OnlyTheLastReservationCanBeGivenBack", "[ORDER]\r\nStartNo=1\r\nLastNo=10\r\nLastDate=20240510\r\n", {
        { READ_KEEP, 0, 0, 1, 10, "10", nullptr },
        { RESERVE, 10, 3, 1, 13, "13", nullptr },
        { RELEASE, 10, 3, 1, 10, "10", nullptr },
        { RESERVE, 10, 2, 1, 12, "12", nullptr },
        { RELEASE, 10, 3, 0, 12, "12", nullptr },
        { RESERVE, 11, 1, 0, 12, "12", nullptr } } },
    Sequence{ "MissingFileKeepsTheOrderState", "", {
        { READ_KEEP, 0, 0, 1, 1, nullptr, nullptr },
        { UPDATE, 7, 0, 1, 1, "1", "D10" },
        { UPDATE, 7, 0, 1, 7, "7", "D10" } } }),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// Here the path is set but no file was written, which is logged as "Not Exist" and not as "Not
// Setting". The single [ORDER] reads return 0 in this case, while the full load accepts it and
// returns 1.
TEST_F(SettingFileTest, OrderReadsOfAMissingFileLogAndKeepTheValues)
{
    EXPECT_EQ(m_store->ReadFileOrderStartWaitNo(), 0);
    EXPECT_EQ(m_store->ReadFileOrderCurrentWaitNo(0), 0);
    EXPECT_EQ(m_store->ReadFileOrderLastDate(), 0);
    EXPECT_NE(TestLogText().find("[ERROR] [CPrinterSetting::ReadFileOrderLastDate] ConfigFilePath Not Exist"),
              std::string::npos);
    EXPECT_EQ(m_store->GetStartNo(), 1);
}
}

namespace {
// Holds a file open for reading and shares only reading, as a backup tool may: writes to it are
// refused for as long as this lives, reads go on.
class CFileInUse {
public:
    explicit CFileInUse(const char* path)
        : m_file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        EXPECT_TRUE(m_file.IsValid());
    }

private:
    CScopedHandle m_file;
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}

TEST_F(SettingFileTest, RefusedSaveIsLoggedAndTheStoreTakesBackWhatTheFileHolds)
{
    WriteConfig("[PRINTER]\r\nPrintCnt=2\r\nOriginSize=1\r\nPrinter1Name=주방\r\nPrinter1LanPrintUse=1\r\n"
                "Printer1LanPrintIP=127.0.0.1\r\nPrinter1LanPrintPort=9100\r\n[ORDER]\r\nStartNo=1\r\nLastNo=5\r\n"
                "LastDate=20240510\r\n");
    ASSERT_EQ(m_store->ReadFilePrintInfo(0), 1);
    std::string before;
    ASSERT_TRUE(ReadWholeFile(m_path, before));
    const size_t logStart = TestLogText().size();

    // Comes after the load, because a load may itself write LastNo. As a local it closes its
    // handle before the fixture's folder is destroyed.
    CFileInUse inUse(m_path);
    m_store->SetPrintCnt(4);
    m_store->SetOriginSize(0);
    PRINT_INFO records[MAX_PRINTER_COUNT] = { Record(0), Record(1) };
    records[0].LanPort = 9200;
    strcpy(records[1].Name, "카운터");
    ASSERT_EQ(m_store->SetPrintInfoForAll(records), 1);
    m_store->UpdateCurrentWaitNo(9, 0);  // the event worker's numbers go on, whatever the file takes
    EXPECT_EQ(m_store->WriteFilePrintInfo(), 0);

    std::string after;
    ASSERT_TRUE(ReadWholeFile(m_path, after));
    // Byte for byte the same: a refused save must not leave some of the keys changed.
    EXPECT_EQ(after, before);
    EXPECT_EQ(m_store->GetPrintCnt(), 2);
    EXPECT_EQ(m_store->GetOriginSize(), 1);
    EXPECT_EQ(Record(0).LanPort, 9100);
    // The file has no Printer2Name, so taking back what it holds means the default name and not an
    // empty one.
    EXPECT_STREQ(Record(1).Name, "프린터2");
    // A wait number may already be on a ticket: the store keeps it although the file could not.
    EXPECT_EQ(m_store->GetCurrentWaitNo(), 9);
    const std::string log = TestLogText().substr(logStart);
    // The first key the save changes is refused (the name it writes is the one the file holds already).
    EXPECT_NE(log.find("[ERROR] [CPrinterSetting::WriteFilePrintInfo] WritePrivateProfileString [PRINTER] Printer1Use "
                       "Fail... [32] "),
              std::string::npos)
        << log;
    // The first refusal ends the save: one line for it, not one per key.
    EXPECT_EQ(Count(log, "[CPrinterSetting::WriteFilePrintInfo] WritePrivateProfileString"), 1u) << log;
    EXPECT_NE(log.find("[ERROR] [CPrinterSetting::WriteFileOrderCurrentWaitNo] WritePrivateProfileString [ORDER] LastNo "
                       "Fail... [32] "),
              std::string::npos);
}

namespace {
// Shared by the test and its reader thread. It lives on the test's stack, so the thread must have
// ended before the test returns.
struct RecordPair {
    CPrinterSetting* store;
    volatile LONG stop;
    volatile LONG reads;
    volatile LONG mixed;
};

// Reads both records until told to stop, counting the reads that find printer 1 and printer 2 from
// different saves.
unsigned __stdcall ReadBoth(void* param)
{
    RecordPair* pair = static_cast<RecordPair*>(param);
    while (!pair->stop) {
        PRINT_INFO both[MAX_PRINTER_COUNT];
        pair->store->GetPrintInfoForAll(both);
        InterlockedIncrement(&pair->reads);
        // Each save gives both records the same port, and before the first save both are 0. Two
        // different ports in one read therefore mean that a save came in between the two records.
        if (both[0].LanPort != both[1].LanPort) InterlockedIncrement(&pair->mixed);
    }
    return 0;
}
}

TEST_F(SettingFileTest, BothRecordsAreReplacedInOneStep)
{
    EXPECT_EQ(m_store->SetPrintInfoForAll(nullptr), 0);
    EXPECT_NE(TestLogText().find("[CPrinterSetting::SetPrintInfoForAll] Input Param NULL"), std::string::npos);

    RecordPair pair = { m_store.get(), 0, 0, 0 };
    // _beginthreadex returns an integer that has to be cast to a handle, and the caller must close
    // it, which CScopedHandle does.
    CScopedHandle reader(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ReadBoth, &pair, 0, nullptr)));
    ASSERT_TRUE(reader.IsValid());
    while (!pair.reads) SwitchToThread();  // saves only while the reader is at work
    PRINT_INFO records[MAX_PRINTER_COUNT] = {};
    // The port is the number of the save, so no two saves look alike and a mix of any two is seen.
    // The many rounds give the two threads the chance to meet in the middle of a copy.
    for (int save = 1; save <= 200000; ++save) {
        records[0].LanPort = records[1].LanPort = save;
        m_store->SetPrintInfoForAll(records);
    }
    InterlockedExchange(&pair.stop, 1);
    // The count of mixed reads is final once the thread has ended, so the wait comes before the
    // check.
    ASSERT_EQ(WaitForSingleObject(reader.Get(), 60000), WAIT_OBJECT_0);
    EXPECT_EQ(pair.mixed, 0);
}
