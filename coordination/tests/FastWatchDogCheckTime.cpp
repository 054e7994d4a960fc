// The watchdog's end-to-end test build: one look for the agent every 3 s instead of every two minutes.
#include "ProcessWatchDog.h"

const UINT g_uWatchDogCheckTime = 3000;
