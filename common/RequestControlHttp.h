// Reading an HTTP answer's header block: its status line, its Content-Length and its
// Transfer-Encoding, by HTTP's rules.
#pragma once

#include "afxstr.h"

// The status code of an answer that starts with "HTTP/d.d nnn" followed by a blank, a line end or
// the end of the data; -1 for anything else (not HTTP, a code that is not three digits).
int ParseHttpStatus(const char* data, int length);

enum E_CONTENT_LENGTH {
    CONTENT_LENGTH_OK = 0,
    CONTENT_LENGTH_MISSING = 1,
    CONTENT_LENGTH_INVALID = 2,    // not a plain decimal number, or too large to hold
    CONTENT_LENGTH_DUPLICATE = 3,  // given twice: which one the body follows is not known
};

// The Content-Length of a header block (the bytes before the blank line, status line included):
// the one header line whose name is exactly "Content-Length" in any case, its value one or more
// decimal digits between optional blanks or tabs. Other names that contain it do not count.
E_CONTENT_LENGTH FindContentLength(const CString& header, long long& length);

// Whether the header block names a Transfer-Encoding (a header line of exactly that name, in any
// case), with the value of its first such line, blanks and tabs around it left out. An answer that
// has one is not its bytes after the blank line: HTTP frames its body by that coding, and its
// Content-Length, if any, does not count.
bool FindTransferEncoding(const CString& header, CString& value);
