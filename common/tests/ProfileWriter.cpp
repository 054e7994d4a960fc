// Writes the wait number of a "Config.ini" again and again until it is killed, as the program does
// for every order: usage profile_writer whole|direct PATH. "whole" writes through WriteProfileWhole,
// "direct" through the system's WritePrivateProfileStringA alone. Exit 64 usage, 1 a write refused.
#include "ProfileWrite.h"
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3 || (strcmp(argv[1], "whole") != 0 && strcmp(argv[1], "direct") != 0)) {
        fputs("usage: profile_writer whole|direct PATH\n", stderr);
        return 64;
    }
    const bool whole = strcmp(argv[1], "whole") == 0;
    for (unsigned n = 2;; ++n) {
        char value[16];
        snprintf(value, sizeof value, "%u", n);
        const BOOL ok = whole ? WriteProfileWhole("ORDER", "LastNo", value, argv[2])
                              : WritePrivateProfileStringA("ORDER", "LastNo", value, argv[2]);
        if (!ok) return 1;
    }
}
