// AfxParseURL: the URL split of MFC's internet classes, for http and https URLs.
#pragma once

#include "afxstr.h"

typedef unsigned short INTERNET_PORT;

enum {
    AFX_INET_SERVICE_HTTP = 3,
    AFX_INET_SERVICE_HTTPS = 4107,
};

// scheme://server[:port][/object]; the object is "/" when the URL has no path. FALSE (and a
// service type of 0) for another scheme, an empty server or a port that is not 1 to 65535.
inline BOOL AfxParseURL(LPCSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port)
{
    serviceType = 0;
    server.Empty();
    object.Empty();
    port = 0;
    CString text(url ? url : "");
    int sep = text.Find("://");
    if (sep <= 0) return FALSE;
    CString scheme = text.Left(sep);
    DWORD type = 0;
    INTERNET_PORT defaultPort = 0;
    if (scheme.CompareNoCase("https") == 0) {
        type = AFX_INET_SERVICE_HTTPS;
        defaultPort = 443;
    } else if (scheme.CompareNoCase("http") == 0) {
        type = AFX_INET_SERVICE_HTTP;
        defaultPort = 80;
    } else {
        return FALSE;
    }
    CString rest = text.Mid(sep + 3);
    int slash = rest.Find('/');
    CString authority = slash < 0 ? rest : rest.Left(slash);
    object = slash < 0 ? CString("/") : rest.Mid(slash);
    int colon = authority.ReverseFind(':');
    INTERNET_PORT p = defaultPort;
    if (colon >= 0) {
        CString digits = authority.Mid(colon + 1);
        if (digits.IsEmpty() || digits.GetLength() > 5) return FALSE;
        long value = 0;
        for (int i = 0; i < digits.GetLength(); ++i) {
            char c = digits[i];
            if (c < '0' || c > '9') return FALSE;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return FALSE;
        p = (INTERNET_PORT)value;
        authority = authority.Left(colon);
    }
    if (authority.IsEmpty()) return FALSE;
    serviceType = type;
    server = authority;
    port = p;
    return TRUE;
}
