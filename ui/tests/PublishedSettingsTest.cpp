// The published printer settings: every member from the store, the size words, code page 949 texts
// that outside readers decode to UTF-8, full record fields, and the text in named shared memory.
#include "CPrinterSetting.h"
#include "CScopedHandle.h"
#include "CSharedMngr.h"
#include "PublishedSettings.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <json/json.h>
#include <cstring>
#include <string>

namespace {

// Code page 949 bytes to UTF-8, as an outside reader of the mapping converts them.
std::string Cp949ToUtf8(const std::string& text)
{
    // The strict flag makes a broken byte pair fail the call instead of turning into a substitute
    // character, so bad text comes back as "" and then fails in Parse. The length is passed
    // explicitly, so no terminator is counted or needed; an empty text also gives 0 here and
    // returns "".
    const int wide = MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), nullptr, 0);
    if (wide <= 0) return "";
    std::wstring w((size_t)wide, L'\0');
    MultiByteToWideChar(949, 0, text.data(), (int)text.size(), &w[0], wide);
    // The size has to be asked for again because UTF-8 needs a different number of bytes: "주방" is
    // 4 bytes in code page 949, 2 wide characters, and 6 bytes in UTF-8.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], n, nullptr, nullptr);
    return out;
}

Json::Value Parse(const std::string& text)
{
    Json::Value root;
    Json::Reader reader;
    // EXPECT and not ASSERT, because ASSERT works only in functions returning void. A parse
    // failure is reported with the whole text, and the calling test runs on with what root holds.
    EXPECT_TRUE(reader.parse(text, root, false)) << text;
    return root;
}

void SetText(char* field, size_t size, const char* text)
{
    // strncpy writes no terminator when the text fills the space, so the last byte is set
    // separately. A longer text is cut to size - 1 characters; size must be at least 1.
    strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

PRINT_INFO Record(const char* name, int use, int rcp, int type, const char* port, int baud, const char* ip, int lanPort,
                  const char* spooler, int feeds)
{
    // Zeroing first leaves no stray bytes behind the texts or in members that are not set below.
    PRINT_INFO info = {};
    SetText(info.Name, sizeof info.Name, name);
    info.OrderSheetUse = use;
    info.PaymentUse = rcp;
    info.PortType = type;
    info.SerialPortNo = 7; // never published
    SetText(info.SerialPort, sizeof info.SerialPort, port);
    info.SerialBaudRate = baud;
    SetText(info.LanIP, sizeof info.LanIP, ip);
    info.LanPort = lanPort;
    SetText(info.USBPrintName, sizeof info.USBPrintName, spooler);
    info.LineFeed = feeds;
    return info;
}

// A store with a kitchen printer on COM3 and a receipt printer on the LAN, options set apart from
// their defaults so that every member shows where it comes from.
void FillStore(CPrinterSetting& store)
{
    const PRINT_INFO kitchen = Record("주방", 1, 0, E_PRINTER_TYPE_SERIAL, "COM3", 19200, "", 0, "", 3);
    const PRINT_INFO counter = Record("카운터 \"A\"", 0, 1, E_PRINTER_TYPE_SOCKET, "", 9600, "127.0.0.1", 9100,
                                      "영수증 프린터", 5);
    // A failed ASSERT leaves only this function, not the calling test. The store counts records
    // from 0, while the published "Index" starts at 1.
    ASSERT_TRUE(store.SetPrintInfoForIndex(0, &kitchen));
    ASSERT_TRUE(store.SetPrintInfoForIndex(1, &counter));
    // The four counts differ from one another (2, 3, 4, 0), so two members swapped on the way to
    // the text show up. SetPrintCnt is the one that appears as PickupOrderSheetPrintCnt.
    store.SetDeliveryPrintCnt(2);
    store.SetDeliveryPaymentPrintCnt(3);
    store.SetPrintCnt(4);
    store.SetPickupPaymentPrintCnt(0);
    store.SetMenunameSize(PRINT_SIZE_LARGE);
    store.SetReqCustomerSize(PRINT_SIZE_NORMAL);
    store.SetReqDelivererSize(PRINT_SIZE_SMALL);
    store.SetPrintOptiongroup(0);
    store.SetPrintOrigin(1);
    store.SetOriginSize(PRINT_SIZE_NORMAL);
}

// Literals are compiled to code page 949: this is the text as the program writes it, byte for byte.
const char* const kExpected =
    "{\n"
    "   \"DeliveryOrderSheetPrintCnt\" : 2,\n"
    "   \"DeliveryPaymentPrintCnt\" : 3,\n"
    "   \"MenuNameSize\" : \"크게\",\n"
    "   \"OriginSize\" : \"기본\",\n"
    "   \"PickupOrderSheetPrintCnt\" : 4,\n"
    "   \"PickupPaymentPrintCnt\" : 0,\n"
    "   \"PrintOptionGroup\" : 0,\n"
    "   \"PrintOrigin\" : 1,\n"
    "   \"PrinterInfo\" : [\n"
    "      {\n"
    "         \"Index\" : 1,\n"
    "         \"LanIP\" : \"\",\n"
    "         \"LanPort\" : 0,\n"
    "         \"LineFeed\" : 3,\n"
    "         \"Name\" : \"주방\",\n"
    "         \"OrderSheetUse\" : 1,\n"
    "         \"PaymentUse\" : 0,\n"
    "         \"PortType\" : 0,\n"
    "         \"SerialBaudRate\" : 19200,\n"
    "         \"SerialPort\" : \"COM3\",\n"
    "         \"USBPrintName\" : \"\"\n"
    "      },\n"
    "      {\n"
    "         \"Index\" : 2,\n"
    "         \"LanIP\" : \"127.0.0.1\",\n"
    "         \"LanPort\" : 9100,\n"
    "         \"LineFeed\" : 5,\n"
    "         \"Name\" : \"카운터 \\\"A\\\"\",\n"
    "         \"OrderSheetUse\" : 0,\n"
    "         \"PaymentUse\" : 1,\n"
    "         \"PortType\" : 1,\n"
    "         \"SerialBaudRate\" : 9600,\n"
    "         \"SerialPort\" : \"\",\n"
    "         \"USBPrintName\" : \"영수증 프린터\"\n"
    "      }\n"
    "   ],\n"
    "   \"ReqCustomerSize\" : \"기본\",\n"
    "   \"ReqDelivererSize\" : \"작게\"\n"
    "}\n";

// Googletest builds a new fixture object for each test, so no settings carry over from one test to
// the next.
class PublishedSettingsTest : public ::testing::Test {
protected:
    // The log is started before the test body because some tests search TestLogText for the
    // failure lines written during their own calls.
    void SetUp() override { StartTestLog(); }
    CPrinterSetting store;
};

TEST_F(PublishedSettingsTest, TextHoldsEveryMemberOfTheStore)
{
    FillStore(store);
    // Compares bytes, so indentation, member order, escaped quotes and the final line break all
    // count. Members are sorted by byte value, which puts "PrintOrigin" before "PrinterInfo": 'O'
    // is less than 'e'.
    EXPECT_EQ(std::string(GetPublishedSettingsText(store)), kExpected);
}

// Checks by member what the byte comparison cannot show: that the code page 949 bytes survive a
// reader's conversion and that the JSON types are right. The u8 literals are UTF-8, hence the
// conversion before parsing.
TEST_F(PublishedSettingsTest, ReadersDecodeTheTextsToUtf8)
{
    FillStore(store);
    const Json::Value root = Parse(Cp949ToUtf8(std::string(GetPublishedSettingsText(store))));
    // Ten options plus the PrinterInfo array.
    EXPECT_EQ(root.size(), 11u);
    ASSERT_TRUE(root["PrinterInfo"].isArray());
    ASSERT_EQ(root["PrinterInfo"].size(), 2u);
    const Json::Value& kitchen = root["PrinterInfo"][0];
    const Json::Value& counter = root["PrinterInfo"][1];
    EXPECT_EQ(kitchen["Name"].asString(), u8"주방");
    EXPECT_EQ(counter["Name"].asString(), u8"카운터 \"A\"");
    EXPECT_EQ(counter["USBPrintName"].asString(), u8"영수증 프린터");
    EXPECT_EQ(root["MenuNameSize"].asString(), u8"크게");
    EXPECT_EQ(root["ReqCustomerSize"].asString(), u8"기본");
    EXPECT_EQ(root["ReqDelivererSize"].asString(), u8"작게");
    // Numbers are JSON numbers, texts JSON strings, and every element has the same eleven members.
    for (const Json::Value& printer : root["PrinterInfo"]) {
        // The seven numbers and four texts checked below add up to 11, so the exact size rules out
        // any further member.
        EXPECT_EQ(printer.size(), 11u);
        EXPECT_FALSE(printer.isMember("SerialPortNo"));
        // printer is const, so looking up a missing member yields a null value rather than adding
        // one, and null is not an int: an absent member fails here too.
        for (const char* number : {"Index", "OrderSheetUse", "PaymentUse", "PortType", "SerialBaudRate", "LanPort",
                                   "LineFeed"})
            EXPECT_TRUE(printer[number].isInt()) << number;
        for (const char* text : {"Name", "SerialPort", "LanIP", "USBPrintName"})
            EXPECT_TRUE(printer[text].isString()) << text;
    }
    EXPECT_EQ(kitchen["Index"].asInt(), 1);
    EXPECT_EQ(counter["Index"].asInt(), 2);
}

TEST_F(PublishedSettingsTest, FreshInstallationPublishesTheDefaults)
{
    // An empty Config.ini, as after installation: the store's defaults.
    CScratchFolder dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("Config.ini"), ""));
    // The path has to be set before ReadFilePrintInfo, which reads the settings from it. ASSERT
    // stops the test if the path is not taken, since the values below would then say nothing about
    // the empty file.
    ASSERT_EQ(store.SetConfigFilePath(dir.File("Config.ini")), 1);
    store.ReadFilePrintInfo(1);
    const Json::Value root = Parse(Cp949ToUtf8(std::string(GetPublishedSettingsText(store))));
    const struct {
        const char* member;
        int value;
    } counts[] = {{"DeliveryOrderSheetPrintCnt", 1}, {"DeliveryPaymentPrintCnt", 1}, {"PickupOrderSheetPrintCnt", 1},
                  {"PickupPaymentPrintCnt", 0},      {"PrintOptionGroup", 1},        {"PrintOrigin", 1}};
    for (const auto& c : counts) EXPECT_EQ(root[c.member].asInt(), c.value) << c.member;
    // The defaults are not the same for all sizes: normal for the menu name, small for the origin,
    // large for both requests.
    EXPECT_EQ(root["MenuNameSize"].asString(), u8"기본");
    EXPECT_EQ(root["OriginSize"].asString(), u8"작게");
    EXPECT_EQ(root["ReqCustomerSize"].asString(), u8"크게");
    EXPECT_EQ(root["ReqDelivererSize"].asString(), u8"크게");
    for (int i = 0; i < 2; ++i) {
        const Json::Value& printer = root["PrinterInfo"][i];
        // The default name carries the number counted from 1, so record 0 is "프린터1".
        EXPECT_EQ(printer["Name"].asString(), i == 0 ? u8"프린터1" : u8"프린터2");
        EXPECT_EQ(printer["OrderSheetUse"].asInt(), 0);
        EXPECT_EQ(printer["PaymentUse"].asInt(), 0);
        EXPECT_EQ(printer["PortType"].asInt(), 0);
        EXPECT_EQ(printer["SerialBaudRate"].asInt(), 9600);
        EXPECT_EQ(printer["LineFeed"].asInt(), 4);
        EXPECT_EQ(printer["LanPort"].asInt(), 0);
        EXPECT_EQ(printer["LanIP"].asString(), "");
    }
}

// Sizes 0, 1 and 2 give large, normal and small; a value outside that range, below or above, comes
// out as large, so a reader always finds one of the three words in these cases.
TEST_F(PublishedSettingsTest, SizeWords)
{
    const struct {
        int size;
        const char* word;
    } cases[] = {{0, u8"크게"}, {1, u8"기본"}, {2, u8"작게"}, {3, u8"크게"}, {-1, u8"크게"}, {100, u8"크게"}};
    for (const auto& c : cases) {
        // The checks run on the same lines for each case, so the trace adds the size to a failure
        // message.
        SCOPED_TRACE(c.size);
        store.SetMenunameSize(c.size);
        store.SetReqCustomerSize(c.size);
        store.SetReqDelivererSize(c.size);
        store.SetOriginSize(c.size);
        const Json::Value root = Parse(Cp949ToUtf8(std::string(GetPublishedSettingsText(store))));
        for (const char* member : {"MenuNameSize", "ReqCustomerSize", "ReqDelivererSize", "OriginSize"})
            EXPECT_EQ(root[member].asString(), c.word) << member;
    }
}

TEST_F(PublishedSettingsTest, FieldsFilledToTheBrimEndAtTheField)
{
    // Records the settings window filled to the last byte carry no terminator; a Korean character
    // whose second byte would lie past the field is left out.
    PRINT_INFO info = {};
    // Each field gets its own letter, so a read running past one field into its neighbour would
    // show as foreign characters in the result.
    memset(info.Name, 'N', sizeof info.Name);
    memset(info.SerialPort, 'P', sizeof info.SerialPort);
    memset(info.LanIP, '1', sizeof info.LanIP);
    memset(info.USBPrintName, 'U', sizeof info.USBPrintName);
    // 0xB0 starts a two-byte character in code page 949. The published name must therefore be one
    // byte shorter than the field: the 'U's alone, as expected below.
    info.USBPrintName[sizeof info.USBPrintName - 1] = (char)0xB0; // a lead byte alone at the end
    info.LineFeed = 4;
    ASSERT_TRUE(store.SetPrintInfoForIndex(0, &info));
    // No conversion is needed, since the texts checked below are plain ASCII once the lone lead
    // byte is dropped.
    const Json::Value root = Parse(std::string(GetPublishedSettingsText(store)));
    const Json::Value& printer = root["PrinterInfo"][0];
    EXPECT_EQ(printer["Name"].asString(), std::string(sizeof info.Name, 'N'));
    EXPECT_EQ(printer["SerialPort"].asString(), std::string(sizeof info.SerialPort, 'P'));
    EXPECT_EQ(printer["LanIP"].asString(), std::string(sizeof info.LanIP, '1'));
    EXPECT_EQ(printer["USBPrintName"].asString(), std::string(sizeof info.USBPrintName - 1, 'U'));
    EXPECT_EQ(printer["LineFeed"].asInt(), 4);
}

TEST_F(PublishedSettingsTest, PublishedTextIsReadBackFromTheMapping)
{
    FillStore(store);
    const CString text = GetPublishedSettingsText(store);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // The mapping name is built from the file name of the running program, so the folder is cut
    // off. The path from GetModuleFileNameA is a full one and holds a backslash.
    const std::string exe = strrchr(path, '\\') + 1;

    // The window's owner name: under this test program's own name SetSharedMemory finds no
    // mapping of that name, fails, and leaves the mapping of the text's length empty.
    CSharedMngr window;
    // The result is 0 although the mapping was made: creating it and writing the text are separate
    // steps, and only the second fails. The name and size checks below confirm the first.
    EXPECT_EQ(PublishSettingsText(window, text), 0);
    EXPECT_EQ(window.GetName(), CString("KestoOrder.exe_Config.ini"));
    EXPECT_EQ(window.GetSize(), (DWORD)text.GetLength());
    EXPECT_NE(TestLogText().find("[CSharedMemory::SetSharedMemory] OpenFileMapping [" + exe + "_Config.ini] Fail"),
              std::string::npos);

    // Under the program's own name the text lands whole, without a terminator.
    CSharedMngr program;
    // The mapping must exist before SetSharedMemory, which finds it by name alone and is not
    // handed this object.
    ASSERT_EQ(program.Create(exe.c_str(), "Config.ini", (DWORD)text.GetLength()), 1);
    ASSERT_EQ(CSharedMemory::SetSharedMemory("Config.ini", text), 1);
    // Opens the mapping a second time by name and for reading only, as an outside reader would.
    CScopedHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, (exe + "_Config.ini").c_str()));
    ASSERT_TRUE(mapping.IsValid());
    const char* view = (const char*)MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    // The length has to be given, because the text in the mapping has no terminator of its own.
    const std::string published(view, (size_t)text.GetLength());
    // This byte lies past the requested size but within the view, which spans whole pages, and the
    // text is far shorter than one page of 4096 bytes. New mapping pages start as zeros, so '\0'
    // shows that nothing was written after the text. It is copied before the view is unmapped.
    const char after = view[text.GetLength()];
    UnmapViewOfFile(view);
    EXPECT_EQ(published, std::string(text));
    EXPECT_EQ(after, '\0');
    EXPECT_EQ(Parse(Cp949ToUtf8(published))["PrinterInfo"][1]["LanIP"].asString(), "127.0.0.1");
}

TEST_F(PublishedSettingsTest, EmptyTextPublishesNothing)
{
    // What a failed record copy gives: the mapping for size 0 cannot be made.
    CSharedMngr window;
    // The result is 0 as in the test above, but for another reason: here the mapping itself is not
    // made. The closed object and the Create line in the log tell the two failures apart.
    EXPECT_EQ(PublishSettingsText(window, ""), 0);
    EXPECT_FALSE(window.IsOpen());
    EXPECT_NE(TestLogText().find("[CSharedMngr::Create] CreateFileMapping [KestoOrder.exe_Config.ini] Fail"),
              std::string::npos);
}

} // namespace
