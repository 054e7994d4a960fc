// Random and mutated agent event texts through the event worker's parsing, the order print data and
// every layout into a recording port: no crash, only the documented result codes, and a byte stream
// a printer takes (layout commands only, whole double-byte characters, lines within the paper).
// Seeded and reproducible: KESTO_FUZZ_SEED and KESTO_FUZZ_COUNT change the run; a failing input is
// written to "fuzz-failure-<seed>-<index>.txt" in the working folder.
#include "CEventCtrlProcess.h"
#include "CPrintCtrlProcess.h"
#include "CPrintData.h"
#include "CPrintOrderSheet.h"
#include "CPrintPayment.h"
#include "CPrintPaymentDelivery.h"
#include "CPrintSales.h"
#include "CPrintSalesData.h"
#include "CPrinterSetting.h"
#include "CjsonCtrl.h"
#include "KestoProcess.h"
#include "LayoutTestSupport.h"
#include "TestSupport.h"
#include "TextFormat.h"
#include <gtest/gtest.h>
#include <json/json.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::string text;
    ReadWholeFile(path.c_str(), text);
    return text;
}

// The fixtures are UTF-8; the agent hands the program code page 949 text.
std::string Utf8ToCp949(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &w[0], n);
    int m = WideCharToMultiByte(949, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out((size_t)m, '\0');
    WideCharToMultiByte(949, 0, w.data(), n, &out[0], m, nullptr, nullptr);
    return out;
}

// Every order and sales fixture, as event texts: a single order becomes a one-order array.
std::vector<std::string> LoadSeeds()
{
    std::vector<std::string> seeds;
    for (const char* folder : {"orders", "sales"}) {
        const std::string dir = std::string(KESTO_FIXTURE_DIR) + "/" + folder + "/";
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "*.json").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            std::string text = Utf8ToCp949(ReadFile(dir + fd.cFileName));
            size_t first = text.find_first_not_of(" \t\r\n");
            if (first != std::string::npos && text[first] == '{' && std::string(folder) == "orders")
                seeds.push_back("[" + text + "]");
            seeds.push_back(text);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    return seeds;
}

class Mutator {
public:
    Mutator(unsigned seed, const std::vector<std::string>& seeds) : m_rng(seed), m_seeds(seeds) {}

    std::string Next()
    {
        if (Chance(20)) return RandomText();
        std::string text = Pick(m_seeds);
        if (Chance(2)) text = MutateTree(text);
        const int rounds = 1 + Below(4);
        for (int i = 0; i < rounds; ++i) MutateBytes(text);
        return text;
    }

private:
    int Below(int n) { return n <= 0 ? 0 : (int)(m_rng() % (unsigned)n); }
    bool Chance(int oneIn) { return Below(oneIn) == 0; }
    template <typename T>
    const T& Pick(const std::vector<T>& v) { return v[(size_t)Below((int)v.size())]; }

    static const std::vector<std::string>& Tokens()
    {
        static const std::vector<std::string> tokens = {
            "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u0000", "\\ud800", "null", "true", "-1", "0", "1e308",
            "-2147483649", "99999999999999999999", "\"\"", "[]", "{}", "\r\n", "\x1b" "@", "\x1d" "V", "\xb0",
            "\x80", "\xff", "\xb0\xa1", "김치찌개", "\"menus\":", "\"options\":", "\"cnt\":", "\"amt\":",
            "\"waitNo\":", "\"serviceType\":\"DELIVERY\"", "\"sourceType\":\"BAEMIN_APP\"", "\"status\":\"CANCELED\"",
            "\"courts\":[{}]", "\"discounts\":[1,null,{}]",
        };
        return tokens;
    }

    std::string RandomText()
    {
        std::string s;
        const int n = Below(300);
        for (int i = 0; i < n; ++i) s += Chance(3) ? Pick(Tokens()) : std::string(1, (char)Below(256));
        return s;
    }

    void MutateBytes(std::string& s)
    {
        const size_t at = s.empty() ? 0 : (size_t)Below((int)s.size());
        switch (Below(7)) {
        case 0: if (!s.empty()) s[at] = (char)Below(256); break;
        case 1: s.insert(at, Pick(Tokens())); break;
        case 2: s.erase(at, (size_t)Below(40)); break;
        case 3: s.insert(at, s.substr(at, (size_t)Below(200))); break;
        case 4: { const std::string& other = Pick(m_seeds); s = s.substr(0, at) + other.substr((size_t)Below((int)other.size() + 1)); break; }
        case 5: s.resize(at); break;
        default: if (!s.empty()) s[at] = (char)(s[at] ^ (1 << Below(8))); break;
        }
    }

    Json::Value RandomValue(int depth)
    {
        switch (Below(depth > 3 ? 9 : 11)) {
        case 0: return Json::Value();
        case 1: return Json::Value(Chance(2));
        case 2: return Json::Value((Json::Int64)((long long)m_rng() * (Chance(2) ? 1 : -1) * (Chance(4) ? 1000000LL : 1LL)));
        case 3: return Json::Value(Chance(2) ? 1e300 : -0.5);
        case 4: return Json::Value(std::string((size_t)Below(6000), Chance(2) ? 'x' : '9'));
        case 5: { std::string k; for (int i = Below(3000); i > 0; --i) k += "가"; return Json::Value(k); }
        case 6: return Json::Value(std::string("a\xb0") + "\r\n\x1b" "E\x01\x80\xff");
        case 7: return Json::Value("");
        case 8: return Json::Value(std::to_string(Below(100000)));
        case 9: { Json::Value a(Json::arrayValue); for (int i = Below(20); i > 0; --i) a.append(RandomValue(depth + 1)); return a; }
        default: { Json::Value o(Json::objectValue); for (int i = Below(6); i > 0; --i) o[Pick(Keys())] = RandomValue(depth + 1); return o; }
        }
    }

    static const std::vector<std::string>& Keys()
    {
        static const std::vector<std::string> keys = {
            "no", "serviceType", "subServiceType", "reserveFlag", "channelType", "sourceType", "waitNo", "telNo",
            "safeTelNo", "menus", "options", "menuName", "cnt", "amt", "totAmt", "groupName", "name", "discounts",
            "type", "courts", "status", "payTime", "hms", "ymd", "desc", "reqMemo", "deliveryMemo", "addr",
            "roadAddr", "payAmt", "deliveryAmt", "discountAmt", "shopName", "from", "to", "datetime",
            "totalOrderAmount", "orderCount", "cancelCount",
        };
        return keys;
    }

    // Changes a few members somewhere in the tree: values of other types, sizes and contents.
    void Walk(Json::Value& v, int depth)
    {
        if (v.isObject()) {
            const std::vector<std::string> names = v.getMemberNames();
            for (const std::string& name : names) {
                if (Chance(8)) v[name] = RandomValue(depth);
                else if (Chance(15)) v.removeMember(name);
                else Walk(v[name], depth + 1);
            }
            if (Chance(6)) v[Pick(Keys())] = RandomValue(depth);
        } else if (v.isArray()) {
            for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
                if (Chance(8)) v[i] = RandomValue(depth);
                else Walk(v[i], depth + 1);
            }
            if (Chance(5)) v.append(Chance(2) && v.size() > 0 ? Json::Value(v[0]) : RandomValue(depth));
        }
    }

    std::string MutateTree(const std::string& text)
    {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) return text;
        Walk(root, 0);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = Chance(2) ? "" : "  ";
        writer["emitUTF8"] = true;
        return Json::writeString(writer, root);
    }

    std::mt19937 m_rng;
    const std::vector<std::string>& m_seeds;
};

unsigned EnvNumber(const char* name, unsigned fallback)
{
    const char* v = getenv(name);
    return v && *v ? (unsigned)strtoul(v, nullptr, 10) : fallback;
}

// What a printer takes: ESC @, ESC ! n, ESC a n, ESC i and CR LF as the only commands, text that
// never splits a double-byte character and has no byte outside code page 949, and no line wider than
// the paper (a double-width mode doubles every character). Returns "" or what is wrong.
std::string CheckStream(const std::string& bytes, int columns)
{
    int mode = 0, width = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = (unsigned char)bytes[i];
        if (b == 0x1B) {
            const char c = i + 1 < bytes.size() ? bytes[i + 1] : 0;
            if (c == '@' || c == 'i') {
                if (width > 0 && c == 'i') return "cut inside a line at " + std::to_string(i);
                mode = c == '@' ? 0 : mode;
                width = c == '@' ? 0 : width;
                ++i;
                continue;
            }
            if ((c == '!' || c == 'a') && i + 2 < bytes.size()) {
                if (c == '!') mode = (unsigned char)bytes[i + 2];
                i += 2;
                continue;
            }
            return "unknown command at " + std::to_string(i);
        }
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            width = 0;
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) return "control byte " + std::to_string(b) + " at " + std::to_string(i);
        if (b == 0x80 || b == 0xFF) return "byte outside code page 949 at " + std::to_string(i);
        int bytesOfChar = 1;
        if (IsCp949LeadByte(b)) {
            const unsigned char t = i + 1 < bytes.size() ? (unsigned char)bytes[i + 1] : 0;
            if (!IsCp949LeadByte(t) && !((t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A)))
                return "double-byte character split at " + std::to_string(i);
            bytesOfChar = 2;
            ++i;
        }
        width += bytesOfChar * ((mode & 0x20) ? 2 : 1);
        if (width > columns) return "line wider than " + std::to_string(columns) + " columns at " + std::to_string(i);
    }
    return "";
}

bool OneOf(int value, std::initializer_list<int> allowed)
{
    for (int a : allowed)
        if (value == a) return true;
    return false;
}

// One settings store per line length, read from a "Config.ini" of its own.
struct Settings {
    TempFolder folder;
    CPrinterSetting store;
    int columns;
    explicit Settings(int line) : columns(line)
    {
        folder.write("Config.ini", "[PRINTER]\r\nLINE=" + std::to_string(line) +
                                       "\r\nPrintCnt=2\r\nPickupPaymentPrintCnt=1\r\nDeliveryPaymentPrintCnt=1\r\n"
                                       "[STORE]\r\nName=케스토 분식\r\nAddr=서울시 중구\r\n");
        folder.write("Store_Orgin.dat", "쌀:국내산\\r\\n김치:국내산");
        store.SetConfigFilePath(folder.file("Config.ini").c_str());
        store.ReadFilePrintInfo(1);
    }
};

class Fuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        snprintf(g_szProgramFolder, sizeof g_szProgramFolder, "%s", m_program.path());
        m_program.write("Config.ini", "[PRINTER]\r\nLINE=42\r\n");
    }
    void TearDown() override { g_szProgramFolder[0] = '\0'; }

    // The event worker's parsing of one event text; failures are added to *problems.
    void EventWorker(const std::string& text, int eventType, std::string* problems)
    {
        for (const char* status : {"ACCEPTED", "COMPLETED"}) {
            CString reply, data(text.c_str(), (int)text.size());
            int used = 0, deliveryApp = 0; // as the event worker starts them
            const int r = CEventCtrlProcess::MakeSendJsonDataFormat(reply, data, 12, used, status, deliveryApp);
            if (!OneOf(r, {0, 1})) *problems += "MakeSendJsonDataFormat " + std::to_string(r) + "; ";
            if (r == 0 && used != 0) *problems += "numbers used by an unread event; ";
            if (r == 1) {
                Json::CharReaderBuilder b;
                std::unique_ptr<Json::CharReader> reader(b.newCharReader());
                Json::Value v;
                const char* s = reply.GetString();
                if (!reader->parse(s, s + reply.GetLength(), &v, nullptr) || !v.isArray())
                    *problems += "reply is no JSON array; ";
                else if (used < 0 || (int)v.size() < used || !OneOf(deliveryApp, {0, 1}))
                    *problems += "reply counts wrong; ";
            }
        }
        CString data(text.c_str(), (int)text.size());
        if (!OneOf(CEventCtrlProcess::IsIncludeHookingOrder(data), {TRUE, FALSE})) *problems += "hooking check; ";
        for (const char* status : {"COMPLETED", "CANCELED"})
            if (!OneOf(CPrintCtrlProcess::IsIncludeStatusData(&data, status), {0, 1})) *problems += "status check; ";
        const int r = m_events.EventProcess(eventType, data, 12);
        if (!OneOf(r, {0, 1, CEventCtrlProcess::EVENT_NOT_SUPPORTED}))
            *problems += "EventProcess " + std::to_string(r) + "; ";
    }

    // One layout run into a recording port.
    void Layout(CPrintBase& layout, CPrintData& data, Settings& settings, int mode, int failAfter,
                std::string* problems, const char* what)
    {
        RecordingPrinter printer(failAfter, failAfter >= 0 ? PRINT_RESULT_WRITE_FAIL : PRINT_RESULT_PORT_FAIL);
        if (printer.Open() != 0) return;
        int r = layout.SetPrintData(&printer, &data, &settings.store, mode, 4);
        if (!OneOf(r, {0, 1, 2, 3, 5})) *problems += std::string(what) + " SetPrintData " + std::to_string(r) + "; ";
        if (r != 0) return;
        r = layout.StartPrintData();
        if (!OneOf(r, {0, 1})) *problems += std::string(what) + " StartPrintData " + std::to_string(r) + "; ";
        if (failAfter < 0 && r != 0) *problems += std::string(what) + " failed on a working printer; ";
        const std::string wrong = CheckStream(printer.bytes, settings.columns);
        if (!wrong.empty()) *problems += std::string(what) + ": " + wrong + "; ";
        if (r == 0 && !printer.bytes.empty()) ++m_printed;
    }

    void Orders(const std::string& text, int mode, int failAfter, Settings& settings, std::string* problems)
    {
        CjsonCtrl json;
        CString all(text.c_str(), (int)text.size());
        CStringArray orders;
        if (json.SetRecvDataLocal(all, 0, 1)) {
            json.JsonValue("", "", JSON_TYPE_ROOTLIST, 0);
            json.GetRecvArray(orders);
        }
        for (INT_PTR k = 0; k < orders.GetSize() && k < 6; ++k) {
            CPrintData data;
            data.SetDataFolder(settings.folder.path());
            CString order = orders[k];
            const int r = data.SetJsonData(&order);
            if (!OneOf(r, {0, 2, 5})) *problems += "SetJsonData " + std::to_string(r) + "; ";
            if (r != 0) continue;
            CPrintOrderSheet sheet;
            CPrintPayment payment;
            CPrintPaymentDelivery delivery(settings.folder.file("Config.ini").c_str());
            Layout(sheet, data, settings, mode, failAfter, problems, "order sheet");
            Layout(payment, data, settings, mode, failAfter, problems, "receipt");
            Layout(delivery, data, settings, mode, failAfter, problems, "delivery receipt");
        }
    }

    void Sales(const std::string& text, int failAfter, Settings& settings, std::string* problems)
    {
        CPrintSalesData sales;
        CString data(text.c_str(), (int)text.size());
        int r = sales.SetJsonData(&data);
        if (!OneOf(r, {0, 2, 5})) *problems += "sales SetJsonData " + std::to_string(r) + "; ";
        RecordingPrinter printer(failAfter, PRINT_RESULT_WRITE_FAIL);
        if (printer.Open() != 0) return;
        CPrintSales sheet;
        r = sheet.SetPrintData(&printer, &sales, settings.store.GetLineLengthType(), 4);
        if (!OneOf(r, {0, 1, 3})) *problems += "sales SetPrintData " + std::to_string(r) + "; ";
        if (r != 0) return;
        r = sheet.StartPrintData();
        if (!OneOf(r, {0, 1})) *problems += "sales StartPrintData " + std::to_string(r) + "; ";
        const std::string wrong = CheckStream(printer.bytes, settings.columns);
        if (!wrong.empty()) *problems += "sales: " + wrong + "; ";
        if (r == 0 && !printer.bytes.empty()) ++m_salesPrinted;
    }

    TempFolder m_program;
    unsigned m_printed = 0;      // order sheets and receipts that came out whole
    unsigned m_salesPrinted = 0; // sales sheets that came out whole
    CEventCtrlProcess m_events; // never started: only its parsing runs
};

TEST_F(Fuzz, EventTextsThroughParsingAndEveryLayout)
{
    const std::vector<std::string> seeds = LoadSeeds();
    ASSERT_GE(seeds.size(), 15u) << "fixtures not found under " << KESTO_FIXTURE_DIR;
    const unsigned seed = EnvNumber("KESTO_FUZZ_SEED", 20240305u);
    const unsigned count = EnvNumber("KESTO_FUZZ_COUNT", 10000u);
    Mutator mutator(seed, seeds);
    std::mt19937 pick(seed ^ 0x5eedu);
    Settings narrow(42), wide(48);
    const int events[] = {36001, 36002, 36003, 36004, 36005, 36006, 36101, 36102, 36103, 36104, 36105,
                          36600, 36601, 36602, 36603, 36604, 36605, 0, -1, 99999};
    const int modes[] = {0, PRINT_MODE_REPRINT, PRINT_MODE_CANCEL, PRINT_MODE_REPRINT | PRINT_MODE_CANCEL};
    int failures = 0;
    std::set<std::string> distinct;
    for (unsigned i = 0; i < count && failures < 5; ++i) {
        // The seeds go through unchanged first.
        const std::string text = i < seeds.size() ? seeds[i] : mutator.Next();
        distinct.insert(text);
        Settings& settings = pick() % 2 ? narrow : wide;
        const int eventType = events[pick() % (sizeof events / sizeof events[0])];
        const int mode = modes[pick() % 4];
        const int failAfter = pick() % 5 == 0 ? (int)(pick() % 40) : -1;
        std::string problems;
        EventWorker(text, eventType, &problems);
        Orders(text, mode, failAfter, settings, &problems);
        Sales(text, failAfter, settings, &problems);
        if (!problems.empty()) {
            ++failures;
            char name[64];
            snprintf(name, sizeof name, "fuzz-failure-%u-%u.txt", seed, i);
            FILE* f = fopen(name, "wb");
            if (f) {
                fwrite(text.data(), 1, text.size(), f);
                fclose(f);
            }
            ADD_FAILURE() << "input " << i << " (seed " << seed << ", saved as " << name << "): " << problems;
        }
    }
    EXPECT_GE(distinct.size(), count * 9 / 10) << "the mutations repeat themselves";
    // The inputs reach the layouts, not only the parsers.
    EXPECT_GE(m_printed, count / 5);
    EXPECT_GE(m_salesPrinted, count / 50);
    printf("fuzz: %u inputs (%u distinct), %u order sheets and receipts, %u sales sheets printed\n", count,
           (unsigned)distinct.size(), m_printed, m_salesPrinted);
}

} // namespace
