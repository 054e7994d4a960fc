// MD5 digest of a whole file as 32 lower-case hexadecimal digits.
#pragma once

#include "afxstr.h"

class CMD5Checksum {
public:
    CMD5Checksum() = default;
    virtual ~CMD5Checksum() = default;
    static int GetFileMD5(const char* path, CString& out);
    static int GetFileMD5(HANDLE file, CString& out);
};
