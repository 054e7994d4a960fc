// CPrintData: the order's members read by key, the [STORE] section and the origin-of-ingredients text.
#include "CPrintData.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "FileUtil.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const kSetJsonData = "CPrintData::SetJsonData";
const char* const kOriginFile = "Store_Orgin.dat";
enum { STORE_VALUE_SIZE = 2048 };

// Reads one value of the [STORE] section. A missing key or file gives an empty text through the ""
// default, and a value longer than 2047 characters is cut to leave room for the terminator.
CString ReadStoreValue(const CString& configPath, const char* key)
{
    char buffer[STORE_VALUE_SIZE] = {};
    GetPrivateProfileStringA("STORE", key, "", buffer, sizeof(buffer), configPath);
    return CString(buffer);
}

} // namespace

// Gives an amount as decimal text. Any integer reading but "0" is returned as it stands; a "0" is
// checked against the member's text form, so an amount held as text still counts. Whatever fails
// the checks below falls back to that "0".
CString CPrintData::ReadIntMember(CjsonCtrl& json, const char* key)
{
    CString value = json.JsonValue("", key, JSON_TYPE_ROOT, JSON_VAL_INT);
    if (value != "0") return value;
    CString text = json.JsonValue("", key, JSON_TYPE_ROOT, JSON_VAL_STRING);
    text.Trim();
    // Skips one leading sign, so "-500" has three digits to check and a lone "-" has none and is
    // turned down.
    int i = (text.GetLength() > 0 && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    const int digits = text.GetLength() - i;
    // Ten digits cover the int range and keep strtoll far from overflow. Leading zeros count too:
    // "00000000005" has eleven digits and yields "0".
    if (digits < 1 || digits > 10) return value;
    for (; i < text.GetLength(); ++i)
        if (text[i] < '0' || text[i] > '9') return value;
    long long number = strtoll(text, nullptr, 10);
    // Ten digits can still be too large: "3000000000" passes the length check but exceeds
    // 2147483647, so "0" is returned.
    if (number > INT_MAX || number < INT_MIN) return value;
    CString out;
    // Writing the number back normalises the text: " +0500 " becomes "500".
    out.Format("%d", (int)number);
    return out;
}

// Accepts only text whose first character after JSON white space is "{"; for anything else, an
// empty text included, the parser is not called and the result is false.
bool CPrintData::ParseObject(CjsonCtrl& json, const CString& text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    return *p == '{' && json.SetRecvDataLocal(text, 0, 1);
}

CPrintData::CPrintData()
{
    Clear();
}

CPrintData::~CPrintData()
{
    Clear();
}

// Resets the order and store values to the unfilled state. m_strFolder is not in the list, so a
// chosen data folder outlives the reset. A new text member filled from an order belongs in this
// list as well.
void CPrintData::Clear()
{
    isSet = 0;
    CString* texts[] = {&ymd, &hms, &Addr, &Name, &BossNM, &BizNo, &Tel, &origin, &serviceType,
                        &subServiceType, &reserveFlag, &nickname, &telNo, &safeTelNo, &no, &desc, &waitNo,
                        &tableNo, &packingWords, &pickupTime, &payTime, &deferPayType, &reqMemo, &deliveryMemo,
                        &addr, &addrDetail, &roadAddr, &roadAddrDetail, &deliveryTime, &deliveryTelNo,
                        &sourceType, &sourceTypeName, &channelType, &amt, &deliveryAmt, &discountAmt, &payAmt};
    for (CString* text : texts) text->Empty();
    menus.RemoveAll();
    payments.RemoveAll();
    discounts.RemoveAll();
}

CString CPrintData::DataFolder() const
{
    return m_strFolder.IsEmpty() ? GetModuleFolder() : m_strFolder;
}

void CPrintData::ReadStoreInfo(const CString& configPath)
{
    Addr = ReadStoreValue(configPath, "Addr");
    Name = ReadStoreValue(configPath, "Name");
    BossNM = ReadStoreValue(configPath, "BossNM");
    BizNo = ReadStoreValue(configPath, "BizNo");
    Tel = ReadStoreValue(configPath, "Tel");
}

// Takes the origin text from the data folder's file, or from [STORE] COA when the file cannot be
// opened, is empty or cannot be measured.
void CPrintData::ReadOriginText(const CString& configPath)
{
    CString path;
    path.Format("%s\\%s", (LPCSTR)DataFolder(), kOriginFile);

    // "r+": a file that cannot be written (read-only) counts as missing and [STORE] COA is used.
    // Text mode turns the file's CR LF into LF.
    FILE* file = fopen(path, "r+t");
    bool filled = false;
    if (file) {
        long size = 0;
        if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
        // Measuring left the position at the end; without this return fread would deliver nothing.
        fseek(file, 0, SEEK_SET);
        if (size > 0) {
            // The size counts bytes on disk, while text mode delivers one character fewer for each
            // CR LF, so count may be below size. The zero fill and the extra byte end the string
            // wherever reading stops.
            std::vector<char> buffer((size_t)size + 1, '\0');
            size_t count = fread(buffer.data(), 1, (size_t)size, file);
            LOG_INFO("[%s] count : %d size :%d, %s", kSetJsonData, (int)count, (int)size, buffer.data());
            origin = CString(buffer.data());
            filled = true;
        }
    }
    if (!filled) origin = ReadStoreValue(configPath, "COA");
    // The file's writers put the four characters \r\n where a line break belongs.
    origin.Replace("\\r\\n", "\r\n");
    if (file) fclose(file);
}

// Fills the members from one order: 0 when filled, 5 for a null argument, 2 when the text does not
// parse. Store values are read before the parse, so they are refreshed even when 2 is returned.
int CPrintData::SetJsonData(CString* orderJson)
{
    if (!orderJson) {
        LOG_ERROR("[%s] Input Param NULL", kSetJsonData);
        return 5;
    }

    CString configPath;
    configPath.Format("%s\\Config.ini", (LPCSTR)DataFolder());
    if (configPath.GetLength() > MAX_PATH - 1) configPath = configPath.Left(MAX_PATH - 1);
    ReadStoreInfo(configPath);
    // With any other setting origin is left untouched.
    if (g_PrinterSetting.GetPrintOrigin() == 1) ReadOriginText(configPath);

    CjsonCtrl json;
    if (!json.SetRecvDataLocal(*orderJson, 1, 1)) {
        LOG_ERROR("[%s] SetRecvDataLocal [%s]", kSetJsonData, (LPCSTR)LogExcerpt(*orderJson));
        return 2;
    }

    struct TextMember { const char* key; CString* field; };
    const TextMember texts[] = {
        {"ymd", &ymd}, {"hms", &hms}, {"serviceType", &serviceType}, {"subServiceType", &subServiceType},
        {"reserveFlag", &reserveFlag}, {"nickname", &nickname}, {"telNo", &telNo}, {"safeTelNo", &safeTelNo},
        {"no", &no}, {"desc", &desc}, {"waitNo", &waitNo}, {"tableNo", &tableNo},
        {"packingWords", &packingWords}, {"pickupTime", &pickupTime}, {"payTime", &payTime},
        {"deferPayType", &deferPayType}, {"reqMemo", &reqMemo}, {"deliveryMemo", &deliveryMemo},
        {"addr", &addr}, {"addrDetail", &addrDetail}, {"roadAddr", &roadAddr},
        {"roadAddrDetail", &roadAddrDetail}, {"deliveryTime", &deliveryTime},
        {"deliveryTelNo", &deliveryTelNo}, {"sourceType", &sourceType}, {"sourceTypeName", &sourceTypeName},
        {"channelType", &channelType},
    };
    for (const TextMember& m : texts) *m.field = json.JsonValue("", m.key, JSON_TYPE_ROOT, JSON_VAL_STRING);

    const TextMember amounts[] = {
        {"amt", &amt}, {"deliveryAmt", &deliveryAmt}, {"discountAmt", &discountAmt}, {"payAmt", &payAmt},
    };
    // Amounts go through ReadIntMember so that the fields hold plain decimal text.
    for (const TextMember& m : amounts) *m.field = ReadIntMember(json, m.key);

    struct ListMember { const char* key; CStringArray* list; };
    const ListMember lists[] = {{"menus", &menus}, {"payments", &payments}, {"discounts", &discounts}};
    for (const ListMember& m : lists) {
        m.list->RemoveAll();
        // The returned text is not needed: this call selects the list that GetRecvArray then
        // copies out, so the two must stay paired and in this order.
        json.JsonValue(m.key, "", JSON_TYPE_LIST, JSON_VAL_STRING);
        json.GetRecvArray(*m.list);
    }

    // Set last, once the members and lists have been read.
    isSet = 1;
    return 0;
}
