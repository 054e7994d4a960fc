// RequestControl::SSL_Request_File: one request over a verified TLS session, the whole answer held
// and checked (status, Content-Length against the bytes received), and only then written to a file.
// The answer ends with its Content-Length bytes of body, whether or not the server keeps the
// connection afterwards.
#include "RequestControl.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "RequestControlHttp.h"
#include "RequestControlIo.h"
#include <openssl/err.h>
#include <cstring>
#include <new>
#include <vector>

namespace {
const int kFileReadChunk = 1 << 20;      // each read asks for up to 1 MiB (TLS hands over a record or more)
const int kFileSocketBuffer = 1 << 20;   // the socket's receive buffer
const int kMaxHeaderBytes = 64 * 1024;   // a header block longer than this is not an update server's
const char kHeaderEnd[] = "\r\n\r\n";

const char* FileMethodName(int method)
{
    switch (method) {
    case 1: return "POST";
    case 2: return "GET";
    case 3: return "DELETE";
    case 4: return "PUT";
    case 5: return "PATCH";
    default: return "";
    }
}

// Position of the first "\r\n\r\n" at or after from, -1 when there is none.
long long FindHeaderEnd(const std::vector<char>& data, size_t from)
{
    for (size_t i = from; i + 4 <= data.size(); ++i)
        if (memcmp(&data[i], kHeaderEnd, 4) == 0) return (long long)i;
    return -1;
}

// The answer as it arrives: the bytes, and once the header block is complete, how long the whole
// answer may be. A read that would pass that length (or the ceiling) ends the transfer as refused.
class CFileAnswer {
public:
    CFileAnswer(const char* name, long long ceiling) : m_name(name), m_ceiling(ceiling) {}

    std::vector<char>& Bytes() { return m_data; }
    size_t Size() const { return m_size; }
    long long HeaderEnd() const { return m_headerEnd; }
    bool Refused() const { return m_refused; }
    // The header block and the Content-Length bytes of body are in: nothing more belongs to it.
    bool Whole() const { return m_expected >= 0 && (long long)m_size == m_expected; }
    // Its header names a Transfer-Encoding: whatever follows, the answer is not taken.
    bool Coded() const { return m_coded; }
    const CString& Coding() const { return m_coding; }

    // Room for the next read at the end of the buffer; null when it cannot be had.
    char* Room(int& room)
    {
        // Once the length is known the buffer is sized once: no copies of a large body.
        // One byte more than the length, so that a longer answer shows.
        size_t want = m_expected >= 0 ? (size_t)m_expected + 1 : m_size + (size_t)kFileReadChunk;
        try {
            if (m_data.size() < want) m_data.resize(want);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        room = (int)(m_data.size() - m_size);
        if (room > kFileReadChunk) room = kFileReadChunk;
        return m_data.data() + m_size;
    }

    // Takes n bytes just read into Room(); false when the answer is refused from here on.
    bool Took(int n)
    {
        size_t from = m_size >= 3 ? m_size - 3 : 0;
        m_size += (size_t)n;
        if (m_headerEnd < 0) {
            m_headerEnd = FindHeaderEnd(m_data, from);
            if (m_headerEnd < 0 && m_size > (size_t)kMaxHeaderBytes) {
                LOG_ERROR("[%s] No header end within %d bytes: refused", m_name, kMaxHeaderBytes);
                return Refuse();
            }
            if (m_headerEnd >= 0) ExpectLength();
        }
        if ((long long)m_size > m_ceiling) {
            LOG_ERROR("[%s] The answer passed the ceiling of %lld bytes: refused", m_name, m_ceiling);
            return Refuse();
        }
        if (m_expected >= 0 && (long long)m_size > m_expected) {
            LOG_ERROR("[%s] The answer is longer than its Content-Length [%lld]: refused", m_name,
                      m_expected - m_headerEnd - 4);
            return Refuse();
        }
        return true;
    }

private:
    // With one valid Content-Length the whole answer's length is known; a body that cannot fit
    // under the ceiling is refused before it is read. A Transfer-Encoding frames the body by its
    // coding instead, and its Content-Length, if any, does not count.
    void ExpectLength()
    {
        long long length = 0;
        CString header(m_data.data(), (int)m_headerEnd);
        if (FindTransferEncoding(header, m_coding)) {
            m_coded = true;
            return;
        }
        if (FindContentLength(header, length) != CONTENT_LENGTH_OK) return;
        m_expected = m_headerEnd + 4 + length;
        if (m_expected > m_ceiling) {
            LOG_ERROR("[%s] Content-Length [%lld] passes the ceiling of %lld bytes: refused", m_name, length, m_ceiling);
            m_expected = -1;
            Refuse();
        }
    }

    bool Refuse()
    {
        m_refused = true;
        return false;
    }

    const char* m_name;
    long long m_ceiling;
    std::vector<char> m_data;
    size_t m_size = 0;
    long long m_headerEnd = -1;
    long long m_expected = -1;  // header block, blank line and body, once known
    bool m_refused = false;
    bool m_coded = false;
    CString m_coding;
};
}

BOOL RequestControl::SSL_Request_File(const char* url, const char* localPath, int method, std::string* body)
{
    const char* const name = "RequestControl::SSL_Request_File";
    const RequestLimits& limits = m_downloadLimits;
    RequestConnectInfo info;
    if (!SSL_Init(url, limits, info, SSL_INIT_LOG_FILE)) {
        SSL_ResourceFree(info);
        return FALSE;
    }

    // Room in the socket for what the read-ahead buffer takes at once.
    int receiveBuffer = kFileSocketBuffer;
    setsockopt(info.socket.Get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);

    CString request;
    if (method != 0)
        request.Format("%s %s HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nHost: %s\r\n"
                       "Content-Length: %d\r\nConnection:Keep-Alive\r\n\r\n",
                       FileMethodName(method), (LPCSTR)info.object, (LPCSTR)info.server, 0);
    else
        request.Format("POST %s HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nHost: %s\r\n"
                       "Content-Length: %d\r\nConnection:Keep-Alive\r\n\r\n",
                       (LPCSTR)info.object, (LPCSTR)info.server, 0);
    LOG_INFO("[%s] SSL_write Send [%s]", name, (LPCSTR)LogExcerpt(request));
    int written = TlsWrite(info, (LPCSTR)request, request.GetLength());
    LOG_INFO("[%s] SSL_write ret [%d]", name, written);

    // Until the answer is whole at its Content-Length, or is coded and so refused whatever follows;
    // an answer without a Content-Length is read until the server closes or a read waits out the
    // receive time-out.
    CFileAnswer answer(name, limits.maxAnswerBytes);
    int last = written > 0 ? 1 : written;
    while (last > 0 && !answer.Whole() && !answer.Coded()) {
        int room = 0;
        char* into = answer.Room(room);
        if (!into) {
            LOG_INFO("[%s] RecvData Malloc Fail", name);
            SSL_ResourceFree(info);
            return FALSE;
        }
        last = TlsRead(info, into, room);
        if (last > 0 && !answer.Took(last)) break;
    }
    if (answer.Whole()) {
        // The server may keep the connection for another request; the read ends here, without a
        // wait. Bytes past the body that have come already are refused, as a longer body is.
        int room = 0;
        char* into = answer.Room(room);
        int more = into ? TlsReadArrived(info, into, room) : 0;
        if (more > 0) answer.Took(more);
    }
    if (last < 0) LOG_INFO("[%s] SSL Exit Code : %d", name, info.lastSslError);
    ERR_clear_error();
    if (last == TLS_IO_DEADLINE)
        LOG_ERROR("[%s] The download's deadline of %d ms passed after %d byte(s): refused", name, limits.deadlineMs,
                  (int)answer.Size());
    if (answer.Refused() || last == TLS_IO_DEADLINE) {
        SSL_ResourceFree(info);
        return FALSE;
    }

    BOOL result = FALSE;
    const std::vector<char>& received = answer.Bytes();
    const long long headerEnd = answer.HeaderEnd();
    long long contentLength = 0;
    if (headerEnd < 0) {
        LOG_ERROR("[%s] Cannot parse Content Header.", name);
    } else {
        CString header(received.data(), (int)headerEnd);
        LOG_INFO("[%s] Returned Header Information :\r\n%s", name, (LPCSTR)header);
        E_CONTENT_LENGTH found = CONTENT_LENGTH_MISSING;
        if (ParseHttpStatus(received.data(), (int)headerEnd) != 200) {
            LOG_ERROR("[%s] SSL_read Update File Not Exist!!", name);
        } else if (answer.Coded()) {
            LOG_ERROR("[%s] Transfer-Encoding [%s]: refused, a download takes only a body of its Content-Length", name,
                      (LPCSTR)LogExcerpt(answer.Coding()));
        } else if ((found = FindContentLength(header, contentLength)) == CONTENT_LENGTH_MISSING) {
            LOG_ERROR("[%s] nStartPos[%d] nEndPos[%d] FAIL!!", name, -1, -1);
        } else if (found != CONTENT_LENGTH_OK) {
            LOG_ERROR("[%s] Content-Length %s: refused", name,
                      found == CONTENT_LENGTH_DUPLICATE ? "given more than once" : "is not a decimal number");
        } else {
            long long total = headerEnd + 4 + contentLength;
            LOG_INFO("[%s] Header Length : %d, Content Length : %lld, Receive Count : %d", name, (int)headerEnd + 4,
                     contentLength, (int)answer.Size());
            if (total != (long long)answer.Size()) {
                LOG_ERROR("[%s] strBody Length[%lld], Content Length[%d]", name, total, (int)answer.Size());
            } else {
                LOG_INFO("[%s] strBody Length[%lld] == Content Length[%d]", name, total, (int)answer.Size());
                const char* content = received.data() + headerEnd + 4;
                // Without a path the body is only handed over.
                result = !localPath || WriteNewFile(localPath, content, (size_t)contentLength) ? TRUE : FALSE;
                if (!result) LOG_ERROR("[%s] Cannot Write File [Destination : %s]\r\n", name, localPath);
                if (result && body) body->assign(content, (size_t)contentLength);
            }
        }
    }
    SSL_ResourceFree(info);
    return result;
}
