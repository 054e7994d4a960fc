// Test driver of the HTTPS client under Wine, run by the end-to-end tests against the local test server:
//   kesto_request_driver post URL PATH BODYFILE TIMEOUT_MS LOGDIR
// posts the bytes of BODYFILE (multibyte text) with RequestControl::SSL_Request, logging to LOGDIR;
// prints "result N", "response-length N" and then the response bytes.
#include "CSimpleLog.h"
#include "RequestControl.h"
#include "TestSupport.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>

CSimpleLog g_Log;

int main(int argc, char** argv)
{
    if (argc == 7 && !strcmp(argv[1], "post")) {
        std::string body;
        if (!ReadWholeFile(argv[4], body)) {
            fprintf(stderr, "cannot read %s\n", argv[4]);
            return 2;
        }
        g_Log.Init("REQUEST_DRIVER_20", argv[6]);
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        RequestControl client;
        CString response;
        BOOL r = client.SSL_Request(argv[2], argv[3], body.c_str(), "", response, atoi(argv[5]));
        _setmode(_fileno(stdout), _O_BINARY);
        printf("result %d\nresponse-length %d\n", (int)r, response.GetLength());
        fwrite((LPCSTR)response, 1, (size_t)response.GetLength(), stdout);
        fflush(stdout);
        WSACleanup();
        return 0;
    }
    fprintf(stderr, "usage: kesto_request_driver post URL PATH BODYFILE TIMEOUT_MS LOGDIR\n");
    return 2;
}
