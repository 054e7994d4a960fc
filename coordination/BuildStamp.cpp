// The build stamp: this file is compiled anew by every build, so its __DATE__ and __TIME__ are the build's.
#include "CKestoOrderApp.h"
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

const char* GetBuildStamp()
{
    static char stamp[32];
    if (stamp[0]) return stamp;
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__; // "Mmm dd yyyy"
    int month = (int)((strstr(months, std::string(date, 3).c_str()) - months) / 3) + 1;
    int day = atoi(date + 4), year = atoi(date + 7);
    // Day of the week (Sakamoto's method).
    static const int t[] = { 0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4 };
    int y = month < 3 ? year - 1 : year;
    int wd = (y + y / 4 - y / 100 + y / 400 + t[month - 1] + day) % 7;
    static const char* days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    snprintf(stamp, sizeof stamp, "%s %.3s %2d %s %d", days[wd], date, day, __TIME__, year);
    return stamp;
}
