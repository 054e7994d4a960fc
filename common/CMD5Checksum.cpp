// File MD5 through OpenSSL's digest interface, read in 1024-byte blocks.
#include "CMD5Checksum.h"
#include "CScopedHandle.h"
#include "ErrorText.h"
#include <openssl/evp.h>

namespace {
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
    // Others may read meanwhile but not write: the digest is of one state of the file.
    CScopedHandle f(CreateFileA(path ? path : "", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.IsValid()) {
        out = GetErrorText(GetLastError());
        return 0;
    }
    return GetFileMD5(f.Get(), out);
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
            out = GetErrorText(GetLastError());
            return 0;
        }
        if (got < 1) break;
        if (EVP_DigestUpdate(digest.get(), block, got) != 1) {
            out = "MD5 digest update failed";
            return 0;
        }
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(digest.get(), md, &len) != 1 || len != 16) {
        out = "MD5 digest failed";
        return 0;
    }
    CString hex;
    for (unsigned i = 0; i < len; ++i) hex.AppendFormat("%02x", md[i]);
    out = hex;
    return 1;
}
