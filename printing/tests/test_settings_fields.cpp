// The printer settings writer with record texts that fill their fields: nothing past a field's end
// reaches "Config.ini", and no double-byte character is cut in half.
#include "CPrinterSetting.h"
#include "LayoutTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {
std::string ReadKey(const std::string& config, const char* key)
{
    char buf[1024] = {};
    GetPrivateProfileStringA("PRINTER", key, "<none>", buf, sizeof buf, config.c_str());
    return buf;
}

// text copied into the field without a terminator when it fills the field.
template <size_t N>
void Fill(char (&field)[N], const std::string& text)
{
    memset(field, 0, N);
    memcpy(field, text.data(), text.size() < N ? text.size() : N);
}
}

TEST(PrinterSettingsWriter, FullFieldsEndAtTheirField)
{
    struct Case {
        const char* what;
        std::string name;     // 64-byte field
        std::string port;     // 20-byte field
        std::string expectedName;
        std::string expectedPort;
    };
    const std::string k32 = [] { std::string s; for (int i = 0; i < 32; ++i) s += "가"; return s; }();
    const Case cases[] = {
        {"short texts", "주방", "COM3", "주방", "COM3"},
        {"exactly full, one-byte", std::string(64, 'N'), std::string(20, 'P'), std::string(64, 'N'),
         std::string(20, 'P')},
        {"exactly full, double-byte", k32, "LPT1", k32, "LPT1"},
        {"full with a lead byte in the last byte", std::string(63, 'a') + "\xB0", std::string(19, 'p') + "\xC7",
         std::string(63, 'a'), std::string(19, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string config = folder.file("Config.ini");
        folder.write("Config.ini", "");
        CPrinterSetting settings;
        ASSERT_EQ(settings.SetConfigFilePath(config.c_str()), 1);
        PRINT_INFO info = {};
        Fill(info.Name, c.name);
        Fill(info.SerialPort, c.port);
        // What follows each text field in the record: bytes that must never show in the file.
        info.SerialPortNo = 0x5A5A5A5A;
        memset(info.LanIP, 'L', sizeof info.LanIP);
        info.LanPort = 0x5A5A5A5A;
        memset(info.USBPrintName, 'U', sizeof info.USBPrintName);
        info.LineFeed = 4;
        ASSERT_EQ(settings.SetPrintInfoForIndex(0, &info), 1);
        ASSERT_EQ(settings.WriteFilePrintInfo(), 1);
        EXPECT_EQ(ReadKey(config, "Printer1Name"), c.expectedName);
        EXPECT_EQ(ReadKey(config, "Printer1Portname"), c.expectedPort);
        EXPECT_EQ(ReadKey(config, "Printer1LanPrintIP"), std::string(sizeof info.LanIP, 'L'));
        EXPECT_EQ(ReadKey(config, "Printer1UsbName"), std::string(sizeof info.USBPrintName, 'U'));
    }
}
