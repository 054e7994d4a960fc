// Holds a "Config.ini" as another program may, until its input ends: usage profile_holder file|lock PATH.
// "file" keeps the file open, shared for reading and writing but not for deleting, as an editor or a
// virus scanner does; "lock" takes the writers' lock and keeps it, as a writer that hangs. Prints
// "held" once it holds. Exit 64 usage, 1 when it cannot hold.
#include "CScopedHandle.h"
#include "ProfileWrite.h"
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool file = argc == 3 && strcmp(argv[1], "file") == 0;
    if (argc != 3 || (!file && strcmp(argv[1], "lock") != 0)) {
        fputs("usage: profile_holder file|lock PATH\n", stderr);
        return 64;
    }
    CScopedHandle held(file ? CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : OpenProfileWriteLock(argv[2]));
    if (!held.IsValid() || (!file && WaitForSingleObject(held.Get(), 10000) != WAIT_OBJECT_0)) {
        fprintf(stderr, "profile_holder: cannot hold %s [%lu]\n", argv[2], GetLastError());
        return 1;
    }
    puts("held");
    fflush(stdout);
    char buf[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) {
    }
    if (!file) ReleaseMutex(held.Get());
    return 0;
}
