// CMenu: menu resources and pop-up tracking.
#include "afxmenu.h"
#include "afxwin.h"

// Keeps a menu handle with a flag telling whether this object must destroy it. LoadMenu gives an
// owned menu, while GetSubMenu hands out a wrapper, held in m_sub, whose handle belongs to the
// parent menu. A move passes on handle, flag and wrapper and empties the source, so a loaded menu
// is destroyed once.
CMenu::CMenu(CMenu&& other) noexcept : m_hMenu(other.m_hMenu), m_owned(other.m_owned), m_sub(std::move(other.m_sub))
{
    other.m_hMenu = nullptr;
    other.m_owned = false;
}

CMenu& CMenu::operator=(CMenu&& other) noexcept
{
    if (this != &other) {
        DestroyMenu();
        m_hMenu = other.m_hMenu;
        m_owned = other.m_owned;
        m_sub = std::move(other.m_sub);
        other.m_hMenu = nullptr;
        other.m_owned = false;
    }
    return *this;
}

BOOL CMenu::LoadMenu(UINT id)
{
    DestroyMenu();
    m_hMenu = ::LoadMenuA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(id));
    m_owned = m_hMenu != nullptr;
    return m_owned;
}

CMenu* CMenu::GetSubMenu(int pos)
{
    HMENU sub = m_hMenu ? ::GetSubMenu(m_hMenu, pos) : nullptr;
    if (!sub) return nullptr;
    if (!m_sub) m_sub.reset(new CMenu());
    // One wrapper serves all positions: a later call redirects the pointer an earlier call
    // returned. Its m_owned stays false.
    m_sub->m_hMenu = sub;
    return m_sub.get();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect) const
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, wnd ? wnd->GetSafeHwnd() : nullptr, rect);
}

BOOL CMenu::DestroyMenu()
{
    // The wrapper goes first, as its handle dies with this menu.
    m_sub.reset();
    HMENU menu = m_hMenu;
    bool owned = m_owned;
    m_hMenu = nullptr;
    m_owned = false;
    if (!menu) return FALSE;
    return owned ? ::DestroyMenu(menu) : TRUE;
}
