// The process-wide log object every program that links the common library defines.
#include "CSimpleLog.h"

CSimpleLog g_Log;
