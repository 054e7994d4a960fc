// CTrayNot: the notification-area record, its add at construction and its delete at destruction.
#include "CTrayNot.h"
#include "KestoMessages.h"
#include "TextFormat.h"
#include <cstring>

// The record is the system's full ANSI one; on the shipped 32-bit build that is 508 bytes.
static_assert(sizeof(void*) != 4 || sizeof(NOTIFYICONDATAA) == 508, "full-size notification-icon record");

CTrayNot::CTrayNot(CWnd* owner, const char* tip, HICON* icon) : m_pIconSrc(icon)
{
    memset(&m_tnd, 0, sizeof m_tnd);
    m_bEnabled = LOBYTE(LOWORD(GetVersion())) >= 4;
    if (!m_bEnabled) return;
    m_tnd.cbSize = sizeof m_tnd;
    m_tnd.hWnd = owner ? owner->GetSafeHwnd() : nullptr;
    m_tnd.uID = 0;
    m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_tnd.uCallbackMessage = WM_TRAY_NOTIFY;
    m_tnd.hIcon = icon ? *icon : nullptr;
    // At most 127 bytes and never half of a double-byte character.
    const char* text = tip ? tip : "";
    int n = CutToCharBoundary(text, (int)sizeof m_tnd.szTip - 1);
    memcpy(m_tnd.szTip, text, (size_t)n);
    m_tnd.szTip[n] = '\0';
    // A failed add (no taskbar yet) is made good by the next "TaskbarCreated".
    Shell_NotifyIconA(NIM_ADD, &m_tnd);
}

CTrayNot::~CTrayNot()
{
    if (m_bEnabled) Shell_NotifyIconA(NIM_DELETE, &m_tnd);
}
