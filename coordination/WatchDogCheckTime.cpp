// The shipped program's watchdog period: one look for the agent every two minutes.
#include "ProcessWatchDog.h"

const UINT g_uWatchDogCheckTime = 120000;
