// The tray icon's record and its life in the shell's notification area.
#include "CTrayNot.h"
#include "KestoMessages.h"
#include <gtest/gtest.h>
#include <string>

namespace {
// A window of the test thread to own the icon.
class COwnerWindow {
public:
    COwnerWindow()
        : m_hWnd(CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)) {}
    ~COwnerWindow() { DestroyWindow(m_hWnd); }
    CWnd* Wnd() const { return CWnd::FromHandle(m_hWnd); }
    HWND Handle() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

// Whether the shell holds the icon (uID 0) of the window: a modify that changes nothing succeeds.
bool ShellHasIcon(HWND owner)
{
    NOTIFYICONDATAA nid = {};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    return Shell_NotifyIconA(NIM_MODIFY, &nid) != FALSE;
}

TEST(TrayNot, RecordAddedWhileTheObjectLives)
{
    ASSERT_NE(FindWindowA("Shell_TrayWnd", nullptr), nullptr) << "no notification area on this desktop";
    COwnerWindow owner;
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    {
        CTrayNot tray(owner.Wnd(), "KestoOrder(VER.1.0.0.1)", &icon);
        ASSERT_TRUE(tray.IsEnabled());
        const NOTIFYICONDATAA& d = tray.GetIconData();
        EXPECT_EQ(d.cbSize, sizeof(NOTIFYICONDATAA));
        EXPECT_EQ(d.hWnd, owner.Handle());
        EXPECT_EQ(d.uID, 0u);
        EXPECT_EQ(d.uFlags, 7u);
        EXPECT_EQ(d.uCallbackMessage, (UINT)WM_TRAY_NOTIFY);
        EXPECT_EQ(d.hIcon, icon);
        EXPECT_STREQ(d.szTip, "KestoOrder(VER.1.0.0.1)");
        EXPECT_TRUE(ShellHasIcon(owner.Handle()));
    }
    EXPECT_FALSE(ShellHasIcon(owner.Handle()));
}

TEST(TrayNot, LongTipIsCutOnACharacterBoundary)
{
    const std::string a125(125, 'A'), a126(126, 'A');
    struct Case {
        std::string tip, shown;
    } cases[] = {
        { std::string(200, 'A'), std::string(127, 'A') },
        { a125 + "가", a125 + "가" },                   // 127 bytes: fits exactly
        { a126 + "가", a126 },                          // the second byte would be the 128th
        { a126 + "가나", a126 },
        { "", "" },
    };
    COwnerWindow owner;
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        CTrayNot tray(owner.Wnd(), c.tip.c_str(), &icon);
        EXPECT_EQ(std::string(tray.GetIconData().szTip), c.shown);
    }
}
}
