// Benchmark driver for scripts/bench_launcher.py, run under Wine; times only the call itself:
//   md5 FILE            prints "md5 DIGEST SECONDS"
//   download URL DEST [LOGDIR]  prints "trust ROOTS SECONDS" (the trust store, loaded once per run
//                       before the first transfer) and "download RESULT SECONDS" (the transfer);
//                       with LOGDIR the request's log
#include "CMD5Checksum.h"
#include "CSimpleLog.h"
#include "RequestControl.h"
#include "RequestControlTrust.h"
#include <cstdio>
#include <cstring>

CSimpleLog g_Log;

namespace {
double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& freq)
{
    return (double)(to.QuadPart - from.QuadPart) / (double)freq.QuadPart;
}
}

int main(int argc, char** argv)
{
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    if (argc >= 3 && !strcmp(argv[1], "md5")) {
        CString digest;
        QueryPerformanceCounter(&t0);
        int r = CMD5Checksum::GetFileMD5(argv[2], digest);
        QueryPerformanceCounter(&t1);
        printf("md5 %s %.6f\n", r ? (LPCSTR)digest : "-", Seconds(t0, t1, freq));
        return r ? 0 : 1;
    }
    if (argc >= 4 && !strcmp(argv[1], "download")) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        if (argc >= 5) g_Log.Init("BENCH_", argv[4]); // the request's own lines, to see where the time goes
        QueryPerformanceCounter(&t0);
        int roots = RequestControlTrust::TrustedRootCount();
        QueryPerformanceCounter(&t1);
        printf("trust %d %.6f\n", roots, Seconds(t0, t1, freq));
        RequestControl request;
        QueryPerformanceCounter(&t0);
        BOOL r = request.SSL_Request_File(argv[2], argv[3], 2);
        QueryPerformanceCounter(&t1);
        printf("download %d %.6f\n", (int)r, Seconds(t0, t1, freq));
        return r ? 0 : 1;
    }
    fprintf(stderr, "usage: launcher_bench md5 FILE | download URL DEST\n");
    return 2;
}
