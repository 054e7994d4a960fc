// The spooler's printer handle, owned like the other port resources (common/CScopedHandle.h).
#pragma once

#include "CScopedHandle.h"
#include <winspool.h>

// Empty and valid like a kernel handle; only the close call differs.
struct CPrinterHandleTraits : CWinHandleTraits {
    static bool Close(HANDLE h) { return ClosePrinter(h) != FALSE; }
};

typedef CScopedResource<HANDLE, CPrinterHandleTraits> CPrinterHandle; // spooler printers
