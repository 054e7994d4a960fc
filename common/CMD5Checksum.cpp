// File MD5 through OpenSSL's digest interface, fed in 1024-byte blocks from 1 MiB reads.
#include "CMD5Checksum.h"
#include "CScopedHandle.h"
#include "ErrorText.h"
#include <openssl/evp.h>
#include <algorithm>
#include <new>
#include <vector>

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
    // The digest takes the file in 1024-byte blocks; the reads below it are 1 MiB, since each
    // ReadFile costs a round trip that dominates small reads. The file is never held whole.
    const DWORD kBlock = 1024, kReadAhead = 1024 * 1024;
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(kReadAhead);
    } catch (const std::bad_alloc&) {
        out = "MD5 read buffer not available";
        return 0;
    }
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), kReadAhead, &got, nullptr)) {
            out = GetErrorText(GetLastError());
            return 0;
        }
        if (got < 1) break;
        for (DWORD at = 0; at < got; at += kBlock) {
            if (EVP_DigestUpdate(digest.get(), buffer.data() + at, std::min(kBlock, got - at)) != 1) {
                out = "MD5 digest update failed";
                return 0;
            }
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
