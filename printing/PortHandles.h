// The spooler's printer handle, owned like the other port resources (common/CScopedHandle.h).
#pragma once

#include "CScopedHandle.h"
#include <winspool.h>

struct CPrinterHandleTraits {
    static HANDLE Empty() { return nullptr; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(HANDLE h) { return ClosePrinter(h) != FALSE; }
};

typedef CScopedResource<HANDLE, CPrinterHandleTraits> CPrinterHandle; // spooler printers
