// Links of the markup: the areas drawn for them, hover tracking with the hand cursor, and what a click
// does (open a web address, or send the target to the owner).
#include "CRVHtmlDrawer.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include <shellapi.h>

namespace {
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

// The shell opens a web address in the browser; without a handler for the address itself, the
// program registered for web pages is started with it.
class CShellLinkOpener : public IMarkupLinkOpener {
public:
    void Open(const CString& target) override
    {
        if ((INT_PTR)::ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOW) > 32) return;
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
};

CShellLinkOpener g_shellOpener; // holds nothing: one for every drawer
} // namespace

// A target is text of the markup: only a web address with a host is opened, and nothing that could
// leave the quotes it is started in or carry control characters.
bool CRVHtmlDrawer::IsOpenableTarget(const CString& target)
{
    CString lower(target);
    lower.MakeLower();
    int rest = 0;
    if (lower.Find("http://") == 0) rest = 7;
    else if (lower.Find("https://") == 0) rest = 8;
    else return false;
    if (target.GetLength() <= rest || target.GetLength() > 2048) return false;
    for (int i = 0; i < target.GetLength(); ++i) {
        unsigned char c = (unsigned char)target[i];
        if (c < 0x20 || c == 0x7F || c == '"') return false;
    }
    const char first = target[rest];
    return first != '/' && first != '\\' && first != ' ';
}

void CRVHtmlDrawer::SetLinkOpener(IMarkupLinkOpener* opener) { m_pLinkOpener = opener; }

void CRVHtmlDrawer::EnableLinks(BOOL enable)
{
    m_bLinks = enable;
    if (enable) return;
    m_linkAreas.clear();
    m_nHoverLink = -2;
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
    if (!m_bLinks) return 0;
    int hit = HitTestLink(pt);
    int hovered = hit < 0 ? -2 : m_linkAreas[(size_t)hit].index;
    if (hovered != m_nHoverLink) {
        m_nHoverLink = hovered;
        if (m_hRepaintWnd && m_nRepaintMsg) {
            ::SendMessageA(m_hRepaintWnd, m_nRepaintMsg, (WPARAM)(INT_PTR)hovered, m_lRepaintParam);
            // The repaint has drawn again and so rebuilt the areas, in the hover look that may lay
            // them out anew: the old index can name another area now, or none.
            hit = HitTestLink(pt);
        }
    }
    if (hit < 0 || m_linkAreas[(size_t)hit].target.IsEmpty() || !m_hHandCursor) return 0;
    ::SetCursor(m_hHandCursor);
    return 1;
}

void CRVHtmlDrawer::ActivateLinkAt(POINT pt)
{
    if (!m_bLinks) return;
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
    if (!IsOpenableTarget(target)) {
        LOG_WARN("[%s] Link target is not a web address; not opened", "CRVHtmlDrawer::OpenLinkTarget");
        return;
    }
    (m_pLinkOpener ? m_pLinkOpener : &g_shellOpener)->Open(target);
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
