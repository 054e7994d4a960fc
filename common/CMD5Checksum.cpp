// File MD5 through OpenSSL's digest interface, read in 1024-byte blocks.
#include "CMD5Checksum.h"
#include <openssl/evp.h>

namespace {
CString ErrorText(DWORD code)
{
    char buf[1024] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf - 1, nullptr);
    CString s(buf, (int)n);
    s.TrimRight();
    if (s.IsEmpty()) s.Format("Win32 error %lu", (unsigned long)code);
    return s;
}

class CDigest {
public:
    CDigest() : m_ctx(EVP_MD_CTX_new()) {}
    ~CDigest() { EVP_MD_CTX_free(m_ctx); }
    CDigest(const CDigest&) = delete;
    CDigest& operator=(const CDigest&) = delete;
    EVP_MD_CTX* get() const { return m_ctx; }
private:
    EVP_MD_CTX* m_ctx;
};
}

int CMD5Checksum::GetFileMD5(const char* path, CString& out)
{
    HANDLE f = CreateFileA(path ? path : "", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        out = ErrorText(GetLastError());
        return 0;
    }
    int r = GetFileMD5(f, out);
    CloseHandle(f);
    return r;
}

int CMD5Checksum::GetFileMD5(HANDLE file, CString& out)
{
    CDigest digest;
    if (!digest.get() || EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) != 1) {
        out = "MD5 digest not available";
        return 0;
    }
    unsigned char block[1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
            out = ErrorText(GetLastError());
            return 0;
        }
        if (got < 1) break;
        EVP_DigestUpdate(digest.get(), block, got);
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(digest.get(), md, &len);
    CString hex;
    for (unsigned i = 0; i < len; ++i) hex.AppendFormat("%02x", md[i]);
    out = hex;
    return 1;
}
