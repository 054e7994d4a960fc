// CMenu: owner of a menu handle, loaded from the program's resources and shown as a pop-up.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <memory>

class CWnd;

class CMenu {
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    CMenu(CMenu&& other) noexcept;
    CMenu& operator=(CMenu&& other) noexcept;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }

    BOOL LoadMenu(UINT id);
    // The sub-menu at pos, valid while this menu lives; destroying this menu destroys it too.
    CMenu* GetSubMenu(int pos);
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect = nullptr) const;
    // Destroys an owned menu; a sub-menu only lets go of its handle, its parent destroys it.
    BOOL DestroyMenu();

private:
    bool m_owned = false;
    std::unique_ptr<CMenu> m_sub;
};
