// Toast requests of the print worker: what a failed print posts to the main window (order fields
// escaped, the body always whole in its field), and who frees each record on every path.
#include "CPrintCtrlProcess.h"
#include "KestoMessages.h"
#include "KestoProcess.h"
#include "PrintType.h"
#include "ToastRequests.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {
// A window of this thread standing in for the main window; nothing dispatches its messages.
class MainWindowStandIn {
public:
    MainWindowStandIn()
    {
        m_wnd = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
        g_hMainWnd = m_wnd;
    }
    ~MainWindowStandIn()
    {
        g_hMainWnd = nullptr;
        DestroyWindow(m_wnd);
    }
    HWND Get() const { return m_wnd; }
    // The next request posted to it, now the test's.
    CToastRequest Take()
    {
        MSG msg;
        if (!PeekMessageA(&msg, m_wnd, WM_TRAY_SHOW_TOAST_NOTIFY, WM_TRAY_SHOW_TOAST_NOTIFY, PM_REMOVE))
            return CToastRequest();
        return CToastRequest(reinterpret_cast<ToastNotifyInfo*>(msg.lParam));
    }
private:
    HWND m_wnd;
};

std::string Order(const std::string& waitNo, const std::string& desc)
{
    return "{\"no\":\"N1\",\"waitNo\":\"" + waitNo + "\",\"serviceType\":\"PICKUP\",\"hms\":\"093015\",\"desc\":\"" + desc +
           "\",\"menus\":[{\"menuName\":\"x\",\"cnt\":1}]}";
}

const char kLine[] = "<font face=\"verdana\" size=\"7\" color=\"#000000\">주문서 출력 실패 (주문번호 ";
}

TEST(ToastRequest, FailedPrintPostsEscapedFields)
{
    MainWindowStandIn main;
    const int alive = ToastRequestsAlive();
    // (wait number, description, what the body's first line and menu show)
    struct Case { std::string waitNo, desc, number, menu; } cases[] = {
        {"17", "아메리카노 외 1건", "17", "아메리카노 외 1건"},
        {"<table><a href=\\\"http://x/\\\"><font", "<bmp file=a>", "<<table><<a href=\"http://x/\"><<font",
         "<<bmp file=a>"},
        {"&copy;", "<font color=red>김밥", "&\rcopy;", "<<font c..."},
        // An order number too long for the body is cut on a character boundary, before escaping.
        {std::string(300, '<'), "", std::string(80, '<') + "...", "확인불가"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waitNo);
        g_PrintCtrlProcess.ShowPrintFailToast(PRINT_TYPE_ORDER_SHEET, Order(c.waitNo, c.desc).c_str());
        CToastRequest toast = main.Take();
        ASSERT_TRUE(toast != nullptr);
        EXPECT_EQ(5, toast->autoCloseSeconds);
        const std::string body(toast->body);
        EXPECT_EQ(0u, body.find(kLine + c.number + ")<br><br>")) << body;
        EXPECT_NE(std::string::npos, body.find("<b>주문메뉴 </b>" + c.menu + "<br><b>주문시간 </b>09:30</font>")) << body;
        EXPECT_EQ(body.size() - strlen("color=\"#666666\">※자동접수 시 다른 주문도 확인 필요</font>"),
                  body.rfind("color=\"#666666\">※자동접수 시 다른 주문도 확인 필요</font>"));
    }
    EXPECT_EQ(alive, ToastRequestsAlive());
}

TEST(ToastRequest, EveryRecordIsFreedOnItsPath)
{
    const int alive = ToastRequestsAlive();
    {
        // No main window: the worker frees the record itself.
        g_hMainWnd = nullptr;
        EXPECT_FALSE(PostToastRequest(CToastRequest(NewToastRequest()), "test"));
        EXPECT_EQ(alive, ToastRequestsAlive());
    }
    MainWindowStandIn main;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PostToastRequest(CToastRequest(NewToastRequest()), "test"));
    EXPECT_EQ(alive + 3, ToastRequestsAlive());
    // The window closes with three requests queued: they are freed, and nothing is posted after.
    CloseToastRequests(main.Get());
    EXPECT_EQ(alive, ToastRequestsAlive());
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, main.Get(), WM_TRAY_SHOW_TOAST_NOTIFY, WM_TRAY_SHOW_TOAST_NOTIFY, PM_NOREMOVE));
    EXPECT_FALSE(PostToastRequest(CToastRequest(NewToastRequest()), "test"));
    g_PrintCtrlProcess.ShowPrintFailToast(PRINT_TYPE_SALES, "");
    EXPECT_FALSE(PeekMessageA(&msg, main.Get(), WM_TRAY_SHOW_TOAST_NOTIFY, WM_TRAY_SHOW_TOAST_NOTIFY, PM_NOREMOVE));
    EXPECT_EQ(alive, ToastRequestsAlive());
}
