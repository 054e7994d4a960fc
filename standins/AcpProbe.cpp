// Prints the ANSI code page Wine gives the programs; the test run refuses to start unless it is 949.
#include <windows.h>
#include <cstdio>

int main()
{
    printf("%u\n", GetACP());
    return 0;
}
