// Links of the markup: the areas drawn for them, hover tracking with the hand cursor, and what a click
// does (open a web address, or send the target to the owner).
#include "CRVHtmlDrawer.h"
#include "CScopedHandle.h"
#include <shellapi.h>

namespace {
// Only web addresses are opened: a target is text of the markup and must not start programs.
bool IsWebAddress(const CString& target)
{
    CString lower(target);
    lower.MakeLower();
    return (lower.Find("http://") == 0 || lower.Find("https://") == 0) && target.Find('"') < 0;
}

bool ReadDefaultValue(HKEY root, const char* path, CString& out)
{
    HKEY raw = nullptr;
    if (::RegOpenKeyExA(root, path, 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
    CRegKey key(raw);
    char value[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH, type = 0;
    if (::RegQueryValueExA(key.Get(), nullptr, nullptr, &type, (BYTE*)value, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    value[MAX_PATH] = '\0';
    out = value;
    return true;
}
} // namespace

void CRVHtmlDrawer::AddLinkArea(int left, int top, int right, int bottom)
{
    if (m_style.linkKind == MARKUP_LINK_NONE) return;
    LinkArea area = {{left, top, right, bottom}, m_style.linkKind, m_nLinkCount, m_style.linkTarget};
    m_linkAreas.push_back(area);
}

int CRVHtmlDrawer::HitTestLink(POINT pt) const
{
    for (size_t i = 0; i < m_linkAreas.size(); ++i) {
        const RECT& r = m_linkAreas[i].rect;
        if (pt.x >= r.left && pt.x <= r.right && pt.y >= r.top && pt.y <= r.bottom) return (int)i;
    }
    return -1;
}

int CRVHtmlDrawer::TrackLinkHover(POINT pt)
{
    int hit = HitTestLink(pt);
    int hovered = hit < 0 ? -2 : m_linkAreas[(size_t)hit].index;
    if (hovered != m_nHoverLink) {
        m_nHoverLink = hovered;
        if (m_hRepaintWnd && m_nRepaintMsg)
            ::SendMessageA(m_hRepaintWnd, m_nRepaintMsg, (WPARAM)(INT_PTR)hovered, m_lRepaintParam);
    }
    if (hit < 0 || m_linkAreas[(size_t)hit].target.IsEmpty() || !m_hHandCursor) return 0;
    ::SetCursor(m_hHandCursor);
    return 1;
}

void CRVHtmlDrawer::ActivateLinkAt(POINT pt)
{
    int hit = HitTestLink(pt);
    if (hit < 0) return;
    const LinkArea area = m_linkAreas[(size_t)hit];
    if (area.target.IsEmpty()) return;
    if (area.kind == MARKUP_LINK_HREF) OpenLinkTarget(area.target);
    else if (area.kind == MARKUP_LINK_MSG && m_hLinkMsgWnd && m_nLinkMsg)
        ::SendMessageA(m_hLinkMsgWnd, m_nLinkMsg, (WPARAM)area.target.GetString(), m_lLinkMsgParam);
}

void CRVHtmlDrawer::OpenLinkTarget(const CString& target)
{
    FreeHandCursor();
    LoadHandCursor();
    if (!IsWebAddress(target)) return;
    if ((INT_PTR)::ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOW) > 32) return;
    // No handler for the address itself: start the program registered for web pages.
    CString cls, command;
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, ".htm", cls)) return;
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", command)) return;
    int cut = command.Find("\"%1\"");
    if (cut < 0) cut = command.Find("%1");
    if (cut >= 0) command = command.Left(cut);
    command.TrimRight(" ");
    command += " \"" + target + "\"";
    ::WinExec(command, SW_SHOW);
}

void CRVHtmlDrawer::LoadHandCursor()
{
    m_hHandCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)); // IDC_HAND
    m_bOwnHandCursor = false;
    if (m_hHandCursor) return;
    char dir[MAX_PATH] = {};
    if (!::GetWindowsDirectoryA(dir, MAX_PATH)) return;
    CString path(dir);
    path += "\\winhlp32.exe";
    HMODULE module = ::LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return;
    HCURSOR cursor = ::LoadCursorA(module, MAKEINTRESOURCEA(106));
    if (cursor) {
        m_hHandCursor = (HCURSOR)::CopyIcon((HICON)cursor);
        m_bOwnHandCursor = m_hHandCursor != nullptr;
    }
    ::FreeLibrary(module);
}

void CRVHtmlDrawer::FreeHandCursor()
{
    if (m_hHandCursor && m_bOwnHandCursor) ::DestroyCursor(m_hHandCursor);
    m_hHandCursor = nullptr;
    m_bOwnHandCursor = false;
}
