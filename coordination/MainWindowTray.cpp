// The main window's tray icon: created at initialisation and on "TaskbarCreated", its right-click menu.
#include "CKestoOrderApp.h"
#include "CSimpleLog.h"
#include "CTrayNot.h"
#include "FileUtil.h"
#include "MainWindowSeams.h"
#include "resource.h"
#include <memory>
#include <new>

namespace {
// The main window's one tray icon; UI thread only.
std::unique_ptr<CTrayNot> g_pTray;
CString g_strTrayVersion;
}

void CreateTrayIcon(CWnd* owner)
{
    // The old icon's delete request goes out before the new add.
    g_pTray.reset();
    if (g_strTrayVersion.IsEmpty()) g_strTrayVersion = GetModuleFileVersion("KestoOrder.exe");
    CString tip;
    tip.Format("KestoOrder(VER.%s)", (LPCSTR)g_strTrayVersion);
    g_pTray.reset(new (std::nothrow) CTrayNot(owner, tip, &theApp.m_hIcon));
}

void DestroyTrayIcon()
{
    g_pTray.reset();
}

bool IsTrayIconCreated() { return g_pTray != nullptr; }

LRESULT OnTrayNotify(CWnd* owner, WPARAM, LPARAM lParam)
{
    if (lParam != WM_RBUTTONDOWN) return 0;
    CMenu menu;
    CMenu* popup = menu.LoadMenu(IDR_TRAY_MENU) ? menu.GetSubMenu(0) : nullptr;
    if (!popup) {
        LOG_ERROR("[%s] LoadMenu Fail... [%d] [0x%08x]", "CKestoOrderDlg::Msg_TrayNotify", IDR_TRAY_MENU,
                  (unsigned)GetLastError());
        return 0;
    }
    POINT pt = {};
    GetCursorPos(&pt);
    HWND self = owner ? owner->GetSafeHwnd() : nullptr;
    SetForegroundWindow(self);
    // The commands go to the main window as WM_COMMAND.
    CWnd* target = AfxGetMainWnd() ? AfxGetMainWnd() : owner;
    popup->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RIGHTALIGN, pt.x, pt.y, target);
    SetForegroundWindow(self);
    menu.DestroyMenu();
    return 0;
}
