// Which shop the wait numbers belong to: what a login writes to [ORDER] and what the settings store
// then gives as the next number, by the shop and day of the numbers already there.
#include "CPrinterSetting.h"
#include "ShopNumbering.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {
void Day10(SYSTEMTIME* now)  // the store's "today" is 2024-05-10
{
    GetLocalTime(now);
    now->wYear = 2024;
    now->wMonth = 5;
    now->wDay = 10;
}

typedef std::map<std::string, std::string> Keys;

struct LoginCase {
    const char* name;
    const char* config;    // Config.ini before the login
    bool lastDateLost;     // [ORDER] LastDate deleted after the store's load (the watchdog's day run)
    bool businessNumber;   // the login's mode
    const char* first;     // its business number or admin id
    bool restart;
    Keys order;            // [ORDER] after the login
    int next;              // the next wait number the store gives
};

const char kToday[] = "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\n";

const LoginCase kCases[] = {
    { "the same shop, named by the logout", "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\nShop=bsnum:111\r\n",
      false, true, "111", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "bsnum:111" } }, 41 },
    { "the same shop, named by [POS] (a re-registration)",
      "[POS]\r\nVestrim=111\r\nStoreId=P1\r\nTYPE=bsnum\r\n[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\n",
      false, true, "111", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "bsnum:111" } }, 41 },
    { "the same shop after the watchdog deleted LastDate", "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\nShop=bsnum:111\r\n",
      true, true, "111", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "bsnum:111" } }, 41 },
    { "the same shop on a new day begins at its StartNo", "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240509\r\nShop=bsnum:111\r\n",
      false, true, "111", false,
      { { "StartNo", "3" }, { "LastNo", "3" }, { "LastDate", "20240510" }, { "Shop", "bsnum:111" } }, 3 },
    { "another business number begins at 1", "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\nShop=bsnum:111\r\n",
      false, true, "222", true, { { "LastNo", "1" }, { "Shop", "bsnum:222" } }, 1 },
    { "another store admin begins at 1", "[POS]\r\nuserId=owner\r\nTYPE=admin\r\n[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\n",
      false, false, "other", true, { { "LastNo", "1" }, { "Shop", "admin:other" } }, 1 },
    { "the same store admin", "[POS]\r\nuserId=owner\r\nTYPE=admin\r\n[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\n",
      false, false, "owner", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "admin:owner" } }, 41 },
    // The login takes an admin id in any case: "Owner01" after "owner01" is the same shop.
    { "the same store admin in another case, named by the logout",
      "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\nShop=admin:owner01\r\n",
      false, false, "Owner01", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "admin:Owner01" } }, 41 },
    { "the same store admin in another case, named by [POS]",
      "[POS]\r\nuserId=OWNER\r\nTYPE=admin\r\n[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\n",
      false, false, "owner", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "admin:owner" } }, 41 },
    { "the same shop with blanks around its name",
      "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\nShop=admin: owner01\r\n",
      false, false, " OWNER01 ", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "admin:OWNER01" } }, 41 },
    { "another store admin whose id holds the last one's", "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\nShop=admin:owner01\r\n",
      false, false, "owner012", true, { { "LastNo", "1" }, { "Shop", "admin:owner012" } }, 1 },
    { "the other mode cannot tell another shop: the numbers go on", "[ORDER]\r\nStartNo=3\r\nLastNo=41\r\nLastDate=20240510\r\nShop=bsnum:111\r\n",
      false, false, "owner", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "admin:owner" } }, 41 },
    { "no shop known: the numbers go on", kToday, false, true, "111", false,
      { { "StartNo", "3" }, { "LastNo", "41" }, { "LastDate", "20240510" }, { "Shop", "bsnum:111" } }, 41 },
    { "a first login ever", "", false, true, "111", false,
      { { "LastNo", "1" }, { "LastDate", "20240510" }, { "Shop", "bsnum:111" } }, 1 },
};

Keys SectionKeys(const char* path, const char* section)
{
    char names[2048] = {};
    GetPrivateProfileStringA(section, nullptr, "", names, sizeof names, path);
    Keys keys;
    for (const char* n = names; *n; n += strlen(n) + 1) {
        char value[300] = {};
        GetPrivateProfileStringA(section, n, "", value, sizeof value, path);
        keys[n] = value;
    }
    return keys;
}

TEST(ShopNumbering, ALoginGoesOnWithTheDaysNumbersOfItsShopAndBeginsThemAgainForAnother)
{
    StartTestLog();
    CPrinterSetting::SetClock(&Day10);
    for (const LoginCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        const CString path = folder.File("Config.ini");
        // A store as a program starts it: nothing of the case before, then the settings window's first load.
        g_PrinterSetting.SetConfigFilePath(path);
        g_PrinterSetting.RestartNumbering();
        ASSERT_TRUE(WriteWholeFile(path, c.config));
        g_PrinterSetting.ReadFilePrintInfo(1);
        if (c.lastDateLost) WritePrivateProfileStringA("ORDER", "LastDate", nullptr, path);

        bool restart = !c.restart;
        // As the registration window stores them, after the [POS] keys.
        for (const COrderLoginKey& k : LoginOrderKeys(path, LoginShop(c.businessNumber, c.first), &restart))
            ASSERT_TRUE(WritePrivateProfileStringA("ORDER", k.key, k.remove ? nullptr : (LPCSTR)k.value, path));
        LoginOrderKeysStored(restart);
        EXPECT_EQ(restart, c.restart);
        // The event worker's roll-over before the next order.
        g_PrinterSetting.UpdateCurrentWaitNo(g_PrinterSetting.GetCurrentWaitNo(), 0);
        EXPECT_EQ(g_PrinterSetting.GetCurrentWaitNo(), c.next);
        Keys order = SectionKeys(path, "ORDER");
        if (c.restart) order.erase("LastDate");  // written by that roll-over, as on any first order of a day
        EXPECT_EQ(order, c.order);
    }
    g_PrinterSetting.RestartNumbering();
    g_PrinterSetting.SetConfigFilePath("");
    CPrinterSetting::SetClock(nullptr);
}
}
