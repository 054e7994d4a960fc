// The shop of the wait numbers: which shop [ORDER] belongs to, and what a login keeps of it.
#include "ShopNumbering.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "ProfileWrite.h"
#include <windows.h>

namespace {
const char kBusinessNumber[] = "bsnum:";
const char kStoreAdmin[] = "admin:";

CString ReadKey(const char* config, const char* section, const char* key)
{
    char buf[260] = {};
    GetPrivateProfileStringA(section, key, "", buf, sizeof buf, config);
    return CString(buf);
}

// The shop [POS] names, by the mode of its last login; "" when it names none.
CString ShopOfPos(const char* config)
{
    const CString vestrim = ReadKey(config, "POS", "Vestrim"), userId = ReadKey(config, "POS", "UserId");
    const bool admin = ReadKey(config, "POS", "TYPE").CompareNoCase("admin") == 0;
    if (admin && !userId.IsEmpty()) return LoginShop(false, userId);
    if (!vestrim.IsEmpty()) return LoginShop(true, vestrim);
    if (!userId.IsEmpty()) return LoginShop(false, userId);
    return CString();
}

// The shop the numbers of [ORDER] belong to: the one named there, else the one [POS] names.
CString ShopOfNumbering(const char* config)
{
    const CString kept = ReadKey(config, "ORDER", "Shop");
    return kept.IsEmpty() ? ShopOfPos(config) : kept;
}

CString KindOf(const CString& shop) { return shop.Left(shop.Find(':') + 1); }

// The shop's business number or admin id; blanks around it do not count.
CString NameOf(const CString& shop)
{
    CString name = shop.Mid(KindOf(shop).GetLength());
    name.Trim();
    return name;
}

// The same name, whatever its case: the login takes it without case.
bool IsSameName(const CString& a, const CString& b) { return NameOf(a).CompareNoCase(NameOf(b)) == 0; }
}

CString LoginShop(bool businessNumber, const char* first)
{
    CString name(first ? first : "");
    name.Trim();
    return CString(businessNumber ? kBusinessNumber : kStoreAdmin) + name;
}

void KeepShopOfNumbering(const char* config)
{
    const CString shop = ShopOfPos(config);
    if (!shop.IsEmpty() && !WriteProfileWhole("ORDER", "Shop", shop, config))
        LOG_ERROR("[%s] WritePrivateProfileString [ORDER] Shop Fail... [%lu]", "KeepShopOfNumbering",
                  (unsigned long)GetLastError());
}

std::vector<COrderLoginKey> LoginOrderKeys(const char* config, const CString& shop, bool* restart)
{
    const CString last = ShopOfNumbering(config);
    // Only a shop known to be another begins the numbers again: one taken for another by mistake
    // would give the day's numbers a second time.
    const bool another = !last.IsEmpty() && KindOf(last) == KindOf(shop) && !IsSameName(last, shop);
    *restart = another;
    std::vector<COrderLoginKey> keys;
    if (another) {
        keys.push_back({ "LastDate", CString(), true });
        keys.push_back({ "StartNo", CString(), true });
        keys.push_back({ "LastNo", "1", false });
    } else if (!g_PrinterSetting.IsNumberingOfToday()) {
        keys.push_back({ "LastNo", "1", false });
    }
    keys.push_back({ "Shop", shop, false });
    LOG_INFO("[%s] Wait numbers %s", "LoginOrderKeys", another ? "begin again: another shop" : "go on: the same shop");
    return keys;
}

void LoginOrderKeysStored(bool restart)
{
    if (restart) {
        g_PrinterSetting.RestartNumbering();
        return;
    }
    // Under the store's lock: a number the event worker gave meanwhile is not written over.
    g_PrinterSetting.UpdateCurrentWaitNo(g_PrinterSetting.GetCurrentWaitNo(), 0);
    g_PrinterSetting.WriteFileOrderLastDate();
}
