// RequestControl::SSL_Request_File: one request over a verified TLS session, the whole answer held
// and checked (status, Content-Length against the bytes received), and only then written to a file.
#include "RequestControl.h"
#include "CSimpleLog.h"
#include <openssl/err.h>
#include <cstring>
#include <new>
#include <vector>

namespace {
const int kFileReceiveTimeoutMs = 5000;
const int kFileReadChunk = 30000;
const int kFileSocketBuffer = 1 << 20;
const char kHeaderEnd[] = "\r\n\r\n";
const char kContentLength[] = "Content-Length:";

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

// Position of the first "\r\n\r\n" in the received bytes, -1 when there is none.
long long FindHeaderEnd(const std::vector<char>& data)
{
    for (size_t i = 0; i + 4 <= data.size(); ++i)
        if (memcmp(&data[i], kHeaderEnd, 4) == 0) return (long long)i;
    return -1;
}

// Writes the body; a file left half written by a failed write or close is removed again.
bool WriteBody(const char* path, const char* data, DWORD length)
{
    CScopedHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    DWORD done = 0;
    bool ok = true;
    while (ok && done < length) {
        DWORD n = 0;
        ok = WriteFile(file.Get(), data + done, length - done, &n, nullptr) && n > 0;
        done += n;
    }
    ok = file.Reset() && ok;
    if (!ok) DeleteFileA(path);
    return ok;
}
}

BOOL RequestControl::SSL_Request_File(const char* url, const char* localPath, int method)
{
    const char* const name = "RequestControl::SSL_Request_File";
    RequestConnectInfo info;
    if (!SSL_Init(url, kFileReceiveTimeoutMs, info, SSL_INIT_LOG_FILE)) {
        SSL_ResourceFree(info);
        return FALSE;
    }

    // Whole records per socket read, and room for many of them: a module arrives in few reads.
    SSL_set_read_ahead(info.ssl.Get(), 1);
    SSL_set_default_read_buffer_len(info.ssl.Get(), kFileSocketBuffer);
    SSL_set_mode(info.ssl.Get(), SSL_MODE_RELEASE_BUFFERS);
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
    LOG_INFO("[%s] SSL_write Send [%s]", name, (LPCSTR)request);
    int written = SSL_write(info.ssl.Get(), (LPCSTR)request, request.GetLength());
    LOG_INFO("[%s] SSL_write ret [%d]", name, written);

    // A server that keeps the connection alive ends the transfer only by the receive time-out.
    std::vector<char> received;
    std::vector<char> chunk(kFileReadChunk);
    int last = 0;
    for (;;) {
        last = SSL_read(info.ssl.Get(), chunk.data(), (int)chunk.size());
        if (last <= 0) break;
        try {
            received.insert(received.end(), chunk.data(), chunk.data() + last);
        } catch (const std::bad_alloc&) {
            LOG_INFO("[%s] RecvData Malloc Fail", name);
            SSL_ResourceFree(info);
            return FALSE;
        }
    }
    if (last < 0) LOG_INFO("[%s] SSL Exit Code : %d", name, SSL_get_error(info.ssl.Get(), last));
    ERR_clear_error();

    BOOL result = FALSE;
    long long headerEnd = FindHeaderEnd(received);
    if (headerEnd < 0) {
        LOG_ERROR("[%s] Cannot parse Content Header.", name);
    } else {
        CString header(received.data(), (int)headerEnd);
        LOG_INFO("[%s] Returned Header Information :\r\n%s", name, (LPCSTR)header);
        int start = header.Find(kContentLength);
        if (header.Find("200 OK") < 0) {
            LOG_ERROR("[%s] SSL_read Update File Not Exist!!", name);
        } else if (start < 0) {
            LOG_ERROR("[%s] nStartPos[%d] nEndPos[%d] FAIL!!", name, -1, -1);
        } else {
            start += (int)sizeof kContentLength - 1;
            int end = header.Find("\r\n", start);
            CString value = end < 0 ? header.Mid(start) : header.Mid(start, end - start);
            int contentLength = atoi(value);
            long long total = headerEnd + 4 + (long long)contentLength;
            LOG_INFO("[%s] Header Length : %d, Content Length : %d, Receive Count : %d", name, (int)headerEnd + 4,
                     contentLength, (int)received.size());
            if (contentLength < 0 || total != (long long)received.size()) {
                LOG_ERROR("[%s] strBody Length[%d], Content Length[%d]", name, (int)total, (int)received.size());
            } else {
                LOG_INFO("[%s] strBody Length[%d] == Content Length[%d]", name, (int)total, (int)received.size());
                result = WriteBody(localPath, received.data() + headerEnd + 4, (DWORD)contentLength) ? TRUE : FALSE;
                if (!result) LOG_ERROR("[%s] Cannot Write File [Destination : %s]\r\n", name, localPath ? localPath : "");
            }
        }
    }
    SSL_ResourceFree(info);
    return result;
}
