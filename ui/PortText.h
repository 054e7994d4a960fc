// The texts of the port page's lists and fields, read back as record values.
#pragma once

#include "afxstr.h"

// The decimal number at the start of a port text once every "COM" and "LPT" is removed: COM3 3, LPT1 1, "" 0.
int PortNumberOfText(const char* text);

// A serial-port map or device entry the page offers: one that names a COM or LPT port (any case).
bool IsSerialPortText(const char* text);

// The number at the start of a list or field text ("4칸" 4, "19200" 19200, "" 0).
int LeadingNumber(const char* text);

// A field's text up to its first line break: one line, as an INI value must be.
CString FirstLine(const CString& text);
