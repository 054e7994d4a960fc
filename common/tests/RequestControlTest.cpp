// The HTTPS client's request text, its Winsock error texts, its URL split and its reading of an
// answer's status line and Content-Length; the exchange itself is tested end to end against the
// local HTTPS test server.
#include "RequestControl.h"
#include "RequestControlHttp.h"
#include <cstring>
#include <gtest/gtest.h>

namespace {
// One row holds the arguments of MakeRequestData in the order it takes them, then the whole text
// they must give. The rows below are filled by position, so a field added or moved here shifts
// each of them.
struct RequestCase {
    const char* name;
    int method;
    const char* path;
    const char* host;
    // 0 and 9 both stand for a type the builder has no name for: those rows expect no Content-Type
    // line at all.
    int contentType;
    // Given without a line end. The builder adds it, so "X-Key: 1" comes out as "X-Key: 1\r\n",
    // and an empty string adds no line.
    const char* extra;
    const char* body;
    const char* expected;
};

// Content-Length is worked out from the body: {"a":1} is 7 bytes, "b" is 1. An empty body gets no
// Content-Length line.
const RequestCase kRequests[] = {
    { "json post", REQUEST_METHOD_POST, "/services/a", "hooks.example", REQUEST_CONTENT_JSON, "", "{\"a\":1}",
      "POST /services/a HTTP/1.0\r\nHost: hooks.example\r\nContent-Type: application/json\r\n"
      "Content-Length: 7\r\n\r\n{\"a\":1}" },
    { "extra header goes after the content type", REQUEST_METHOD_PUT, "/x", "h", REQUEST_CONTENT_TEXT, "X-Key: 1", "b",
      "PUT /x HTTP/1.0\r\nHost: h\r\nContent-Type: text/plain\r\nX-Key: 1\r\nContent-Length: 1\r\n\r\nb" },
    { "no body ends with two blank lines", REQUEST_METHOD_GET, "/", "h", 0, "", "",
      "GET / HTTP/1.0\r\nHost: h\r\n\r\n\r\n" },
    { "no path, no host", REQUEST_METHOD_DELETE, "", "", REQUEST_CONTENT_FORM, "", "",
      "DELETE HTTP/1.0\r\n\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n\r\n" },
    { "patch", REQUEST_METHOD_PATCH, "/p", "h", 9, "", "", "PATCH /p HTTP/1.0\r\nHost: h\r\n\r\n\r\n" },
    { "unknown method is GET", 7, "/p", "h", 0, "", "", "GET /p HTTP/1.0\r\nHost: h\r\n\r\n\r\n" },
    { "negative method is GET", -1, "/p", "h", 0, "", "", "GET /p HTTP/1.0\r\nHost: h\r\n\r\n\r\n" },
};

TEST(RequestControlTest, RequestTextByteForByte)
{
    for (const RequestCase& c : kRequests) {
        CString got = RequestControl::MakeRequestData(c.method, c.path, c.host, c.contentType, c.extra, CString(c.body));
        // Both sides become std::string so that the texts are compared, not pointers. The row's
        // name tells which case failed, as all rows share this one line.
        EXPECT_EQ(std::string(got), std::string(c.expected)) << c.name;
    }
}

TEST(RequestControlTest, ContentLengthCountsBytesOfTheBody)
{
    // "주문" in UTF-8 is six bytes, with a NUL-free multibyte body the length is its byte count.
    CString utf8("\xEC\xA3\xBC\xEB\xAC\xB8");
    // Each of the two Hangul syllables takes three bytes in UTF-8, so the length must be 2 x 3 =
    // 6. A count of characters would give 2, and the receiver would cut the body short.
    CString got = RequestControl::MakeRequestData(REQUEST_METHOD_POST, "/p", "h", REQUEST_CONTENT_JSON, "", utf8);
    // The searched text runs from the header through the blank line into the body, so it also
    // proves that Content-Length is the last header. Find gives -1 when there is no match.
    EXPECT_NE(got.Find("Content-Length: 6\r\n\r\n\xEC\xA3\xBC\xEB\xAC\xB8"), -1);
    // Nothing may follow the body: the last six bytes of the request are the body itself.
    EXPECT_EQ(got.Right(6), utf8);
}

TEST(RequestControlTest, WinsockErrorTexts)
{
    // The last three codes have no text and must give an empty string. 10000 is only the base
    // Winsock counts its error numbers from, not an error. The blank at the end of the 10093 text
    // is part of the comparison.
    struct { int code; const char* text; } cases[] = {
        { 10060, "Connection timed out." },
        { 10061, "Connection refused." },
        { 10004, "Interrupted system call." },
        { 10093, "Winsock not initialized. " },
        { 11004, "Valid name, no data record of requested type." },
        { 12345, "" },
        { 0, "" },
        { 10000, "" },
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(GetWinsockErrorText(c.code)), std::string(c.text)) << c.code;
}

TEST(RequestControlTest, UrlSplit)
{
    // Without a port the scheme decides: 443 for https, 80 for http. Without a path the object is
    // "/". The scheme is matched in any case. An empty server, a port of 0, a port with other
    // characters in it and a port above 65535 are refused; 70000 squeezed into 16 bits would
    // otherwise pass as 4464.
    struct {
        const char* url;
        BOOL ok;
        DWORD type;
        const char* server;
        const char* object;
        int port;
    } cases[] = {
        { "https://hooks.example/services/a/b", TRUE, AFX_INET_SERVICE_HTTPS, "hooks.example", "/services/a/b", 443 },
        { "https://localhost:8443/x", TRUE, AFX_INET_SERVICE_HTTPS, "localhost", "/x", 8443 },
        { "HTTPS://localhost:8443", TRUE, AFX_INET_SERVICE_HTTPS, "localhost", "/", 8443 },
        { "http://h/p", TRUE, AFX_INET_SERVICE_HTTP, "h", "/p", 80 },
        { "ftp://h/p", FALSE, 0, "", "", 0 },
        { "https://:443/p", FALSE, 0, "", "", 0 },
        { "https://h:0/p", FALSE, 0, "", "", 0 },
        { "https://h:70000/p", FALSE, 0, "", "", 0 },
        { "https://h:8x/p", FALSE, 0, "", "", 0 },
        { "localhost/p", FALSE, 0, "", "", 0 },
        { "", FALSE, 0, "", "", 0 },
    };
    for (const auto& c : cases) {
        // The starting values of all four outputs match no row, so an output that AfxParseURL
        // leaves unwritten shows up as a failure.
        DWORD type = 99;
        CString server = "old", object = "old";
        INTERNET_PORT port = 1;
        EXPECT_EQ(AfxParseURL(c.url, type, server, object, port), c.ok) << c.url;
        // Checked for refused URLs too: the type must be set to 0 then, not left at 99.
        EXPECT_EQ(type, c.type) << c.url;
        // After a refusal server, object and port are not looked at, so the empty values in those
        // rows are mere fillers.
        if (c.ok) {
            EXPECT_EQ(std::string(server), std::string(c.server)) << c.url;
            EXPECT_EQ(std::string(object), std::string(c.object)) << c.url;
            EXPECT_EQ((int)port, c.port) << c.url;
        }
    }
}

TEST(RequestControlTest, ResourceFreeIsSafeOnAnEmptyRecordAndTwice)
{
    RequestControl client;
    RequestConnectInfo info;
    // The record was never connected, so there is nothing to release. The second call must find
    // the record in a state it can take again, and the socket number must read 0 afterwards.
    client.SSL_ResourceFree(info);
    client.SSL_ResourceFree(info);
    EXPECT_EQ(info.SocketNo(), 0);
}

TEST(RequestControlTest, StatusLine)
{
    // A status is accepted only as three digits after one blank, followed by a blank, a line end
    // or the end of the text. Hence 2000, 20 and 2x0 give -1, and so does 099, which has three
    // digits but lies below 100. Unlike header names, "HTTP" must be in capitals.
    struct {
        const char* answer;
        int status;
    } cases[] = {
        { "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200 },
        { "HTTP/1.0 200 OK", 200 },
        { "HTTP/1.1 200\r\n", 200 },      // the reason may be left out
        { "HTTP/1.1 200", 200 },
        { "HTTP/1.1 204 No Content\r\n", 204 },
        { "HTTP/1.1 404 Not Found\r\nX: 200 OK\r\n", 404 },  // "200 OK" elsewhere is not the status
        { "HTTP/1.1 500 Internal Server Error\r\n", 500 },
        { "HTTP/1.1 2000 OK\r\n", -1 },
        { "HTTP/1.1 20 OK\r\n", -1 },
        { "HTTP/1.1 2x0 OK\r\n", -1 },
        { "HTTP/1.1  200 OK\r\n", -1 },
        { "HTTP/11 200 OK\r\n", -1 },
        { "http/1.1 200 OK\r\n", -1 },
        { "XHTTP/1.1 200 OK\r\n", -1 },
        { "200 OK\r\n", -1 },
        { "garbage 200 OK", -1 },
        { "HTTP/1.1 099 Low\r\n", -1 },
        { "", -1 },
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHttpStatus(c.answer, (int)strlen(c.answer)), c.status) << c.answer;
    // No answer at all counts as no status. In the check after it, 11 characters leave "HTTP/1.1
    // 20", one digit too few.
    EXPECT_EQ(ParseHttpStatus(nullptr, 0), -1);
    // Only the given length counts: a status cut short is no status.
    EXPECT_EQ(ParseHttpStatus("HTTP/1.1 200 OK", 11), -1);
}

TEST(RequestControlTest, ContentLengthByItsExactNameOnce)
{
    struct {
        const char* name;
        // The status line and headers without the blank line that ends them. The last header has
        // no "\r\n", so a value may also end with the text.
        const char* header;
        // A second Content-Length is a duplicate even when both values agree, as with 4 and 4. A
        // value that is present but not purely digits is invalid, not missing.
        E_CONTENT_LENGTH result;
        // 64 bits wide, since 5000000000 is above the 32-bit limit of 4294967295. A number too
        // large even for this type must be reported as invalid instead of wrapping round.
        long long length;
    } cases[] = {
        { "plain", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nServer: x", CONTENT_LENGTH_OK, 1234 },
        { "last line", "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length: 5", CONTENT_LENGTH_OK, 5 },
        { "any case", "HTTP/1.1 200 OK\r\ncontent-LENGTH: 7", CONTENT_LENGTH_OK, 7 },
        { "no blank, tabs around", "HTTP/1.1 200 OK\r\nContent-Length:\t9 \t\r\nA: b", CONTENT_LENGTH_OK, 9 },
        { "zero", "HTTP/1.1 200 OK\r\nContent-Length: 0", CONTENT_LENGTH_OK, 0 },
        { "larger than 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 5000000000", CONTENT_LENGTH_OK, 5000000000LL },
        { "a longer name holds it", "HTTP/1.1 200 OK\r\nX-Content-Length: 10", CONTENT_LENGTH_MISSING, -1 },
        { "a longer name and the real one", "HTTP/1.1 200 OK\r\nX-Content-Length: 10\r\nContent-Length: 3",
          CONTENT_LENGTH_OK, 3 },
        { "a name that goes on", "HTTP/1.1 200 OK\r\nContent-Length-Extra: 10", CONTENT_LENGTH_MISSING, -1 },
        { "blank before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 10", CONTENT_LENGTH_MISSING, -1 },
        { "indented", "HTTP/1.1 200 OK\r\n Content-Length: 10", CONTENT_LENGTH_MISSING, -1 },
        { "in the status line only", "HTTP/1.1 200 Content-Length: 10\r\nA: b", CONTENT_LENGTH_MISSING, -1 },
        { "inside a value", "HTTP/1.1 200 OK\r\nX-Note: Content-Length: 10", CONTENT_LENGTH_MISSING, -1 },
        { "missing", "HTTP/1.1 200 OK\r\nServer: x", CONTENT_LENGTH_MISSING, -1 },
        { "twice", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\ncontent-length: 4", CONTENT_LENGTH_DUPLICATE, -1 },
        { "twice, different", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 40", CONTENT_LENGTH_DUPLICATE,
          -1 },
        { "empty value", "HTTP/1.1 200 OK\r\nContent-Length: \r\nA: b", CONTENT_LENGTH_INVALID, -1 },
        { "sign", "HTTP/1.1 200 OK\r\nContent-Length: +5", CONTENT_LENGTH_INVALID, -1 },
        { "negative", "HTTP/1.1 200 OK\r\nContent-Length: -5", CONTENT_LENGTH_INVALID, -1 },
        { "trailing text", "HTTP/1.1 200 OK\r\nContent-Length: 5 bytes", CONTENT_LENGTH_INVALID, -1 },
        { "a list", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5", CONTENT_LENGTH_INVALID, -1 },
        { "hexadecimal", "HTTP/1.1 200 OK\r\nContent-Length: 0x10", CONTENT_LENGTH_INVALID, -1 },
        { "overflow", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999", CONTENT_LENGTH_INVALID, -1 },
    };
    for (const auto& c : cases) {
        // No row expects -1 along with CONTENT_LENGTH_OK, so a success that leaves length
        // unwritten fails below.
        long long length = -1;
        EXPECT_EQ(FindContentLength(CString(c.header), length), c.result) << c.name;
        // For the other results only the code is compared; the -1 in those rows is not checked
        // against length.
        if (c.result == CONTENT_LENGTH_OK) {
            EXPECT_EQ(length, c.length) << c.name;
        }
    }
}

TEST(RequestControlTest, TransferEncodingByItsExactName)
{
    // Names are matched as for Content-Length: the whole name, in any case, at the start of a
    // header line and directly before the colon. Repeats differ: here the first value is taken and
    // no duplicate is reported.
    struct {
        const char* name;
        const char* header;
        // Tells an empty header from an absent one, as value is "" in both cases.
        bool found;
        // Blanks and tabs around the value are dropped, those inside it stay: ":\tgzip, chunked "
        // gives "gzip, chunked".
        const char* value;
    } cases[] = {
        { "chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nServer: x", true, "chunked" },
        { "beside a Content-Length, last line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ntransfer-ENCODING:\tgzip, chunked ",
          true, "gzip, chunked" },
        { "empty value", "HTTP/1.1 200 OK\r\nTransfer-Encoding:", true, "" },
        { "the first of two", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked", true, "gzip" },
        { "none", "HTTP/1.1 200 OK\r\nContent-Length: 5", false, "" },
        { "a longer name", "HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked", false, "" },
        { "blank before the colon", "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked", false, "" },
        { "in the status line only", "HTTP/1.1 200 Transfer-Encoding: chunked", false, "" },
        { "inside a value", "HTTP/1.1 200 OK\r\nX-Note: Transfer-Encoding: chunked", false, "" },
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a value found earlier cannot pass for this row's result.
        CString value;
        EXPECT_EQ(FindTransferEncoding(CString(c.header), value), c.found) << c.name;
        // Compared in rows without the header as well: value must then still be empty.
        EXPECT_STREQ(value, c.value) << c.name;
    }
}
}
