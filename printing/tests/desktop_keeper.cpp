// Test helper run under Wine: joins the desktop and stays for the given seconds, so that Wine's desktop
// process is not started anew for every test program. Loads nothing of the spooler: while a program
// has the spooler loaded, Wine takes no new CUPS queue into its printer list.
#include <windows.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    GetDesktopWindow();
    Sleep(argc > 1 ? (DWORD)atoi(argv[1]) * 1000 : 900000);
    return 0;
}
