// CTrayNot: the program's icon in the notification area, there while the object lives.
#pragma once

#include "afxwin.h"
#include <shellapi.h>

class CTrayNot {
public:
    // Adds the icon (the handle icon points to) with the tip, cut to what the record holds.
    CTrayNot(CWnd* owner, const char* tip, HICON* icon);
    // Removes the icon again.
    virtual ~CTrayNot();
    CTrayNot(const CTrayNot&) = delete;
    CTrayNot& operator=(const CTrayNot&) = delete;

    BOOL IsEnabled() const { return m_bEnabled; }
    const NOTIFYICONDATAA& GetIconData() const { return m_tnd; }

private:
    // 0 on systems without a notification area (major version below 4): the object does nothing.
    BOOL m_bEnabled;
    NOTIFYICONDATAA m_tnd;
    HICON* m_pIconSrc;
};
