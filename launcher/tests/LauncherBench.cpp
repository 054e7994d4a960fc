// Benchmark driver for scripts/bench_launcher.py, run under Wine; times only the call itself:
//   md5 FILE            prints "md5 DIGEST SECONDS"
//   download URL DEST [LOGDIR]  prints "trust ROOTS SECONDS" (the trust store, loaded once per run
//                       before the first transfer) and "download RESULT SECONDS" (the transfer);
//                       with LOGDIR the request's log
//   swap DIR N          the launcher's swap of its own file, N times in DIR, its file held open as a
//                       running program's is (renamable, not replaceable): prints "swap MEDIAN MAX"
//                       in seconds, each the whole SwapFileIn call, within which the file is missing
#include "CMD5Checksum.h"
#include "CSimpleLog.h"
#include "CScopedHandle.h"
#include "ModuleFiles.h"
#include "RequestControl.h"
#include "RequestControlTrust.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

CSimpleLog g_Log;

namespace {
double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& freq)
{
    return (double)(to.QuadPart - from.QuadPart) / (double)freq.QuadPart;
}

bool WriteBytes(const std::string& path, size_t size)
{
    std::vector<char> data(size, 'x');
    CScopedHandle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD n = 0;
    return f.IsValid() && WriteFile(f.Get(), data.data(), (DWORD)size, &n, nullptr) && n == size;
}

int Swap(const char* dir, int runs, const LARGE_INTEGER& freq)
{
    const size_t kLauncherSize = 4 << 20;
    std::string target = std::string(dir) + "\\KestoOrderLauncher.exe";
    std::string download = target + ".download", backup = target + ".tmp";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (!WriteBytes(target, kLauncherSize) || !WriteBytes(download, kLauncherSize) || !CopyFileThrough(target.c_str(), backup.c_str()))
            return 1;
        if (!FlushFileToDisk(download.c_str())) return 1;
        LARGE_INTEGER t0, t1;
        BOOL swapped;
        {
            CScopedHandle running(CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
            QueryPerformanceCounter(&t0);
            swapped = SwapFileIn(download.c_str(), target.c_str(), backup.c_str());
            QueryPerformanceCounter(&t1);
        }
        if (!swapped) return 1;
        times.push_back(Seconds(t0, t1, freq));
    }
    std::sort(times.begin(), times.end());
    printf("swap %.6f %.6f\n", times[times.size() / 2], times.back());
    DeleteFileA(target.c_str());
    DeleteFileA(backup.c_str());
    return 0;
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
    if (argc >= 4 && !strcmp(argv[1], "swap")) return Swap(argv[2], std::max(1, atoi(argv[3])), freq);
    fprintf(stderr, "usage: launcher_bench md5 FILE | download URL DEST | swap DIR N\n");
    return 2;
}
