// The serial and parallel ports and the spooler printers this computer has now, as the port page offers them.
#pragma once

#include "afxstr.h"
#include <vector>

// Values of the registry's serial-port map (port texts such as "COM3"), in value order; false when
// the map cannot be opened (logged with where).
bool ReadSerialPortMap(std::vector<CString>& ports, const char* where);

// "LPT0" to "LPT254" where the system knows a device of that name, each logged with where.
void ReadParallelDevices(std::vector<CString>& ports, const char* where);

// Printers that are not set to work offline and name a port: first those the spooler lists, then those
// of the registry's printers key the spooler does not know. Each printer's verdict is logged with where
// and page. False when neither the spooler nor the printers key could be read.
bool ReadOnlinePrinters(std::vector<CString>& printers, const char* where, const char* page);
