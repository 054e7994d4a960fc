// One printer's settings record and the port kinds it can name; shared by the settings store and the ports.
#pragma once

#include <cstddef>
#include <cstdint>

// Printer 1 and printer 2: record index 0 and 1.
enum { MAX_PRINTER_COUNT = 2 };

// The serial speeds the printer page offers, in its order; a stored speed outside them is said at
// WARN when the settings are read and shown on the page as not set.
const int kOfferedBaudRates[] = {9600, 14400, 19200, 38400, 57600, 115200, 128000, 256000};

inline bool IsOfferedBaudRate(int rate)
{
    for (int offered : kOfferedBaudRates)
        if (offered == rate) return true;
    return false;
}

// Values of PRINT_INFO::PortType.
enum E_PRINTER_TYPE {
    E_PRINTER_TYPE_SERIAL = 0, // serial COM port or parallel LPT port
    E_PRINTER_TYPE_SOCKET = 1, // LAN printer over TCP
    E_PRINTER_TYPE_USB = 2,    // Windows spooler printer by name
};

// A plain record copied whole; texts are zero-terminated inside their fields.
// Only 32-bit integers and char arrays, so the layout is the same in both builds.
struct PRINT_INFO {
    int32_t OrderSheetUse;   // 1 = prints kitchen order sheets
    int32_t PaymentUse;      // 1 = prints receipts
    int32_t PortType;        // E_PRINTER_TYPE
    char Name[64];           // display name
    int32_t SerialPortNo;    // COM port number
    int32_t SerialBaudRate;  // bit/s
    char SerialPort[20];     // "COM" or "LPT" followed by the port number
    char LanIP[64];          // host name or IPv4 address
    int32_t LanPort;         // TCP port
    char USBPrintName[260];  // Windows printer name
    int32_t LineFeed;        // CR LF count before the paper cut
};

static_assert(sizeof(PRINT_INFO) == 436, "PRINT_INFO layout");
static_assert(offsetof(PRINT_INFO, Name) == 12 && offsetof(PRINT_INFO, SerialPort) == 84 &&
              offsetof(PRINT_INFO, LanIP) == 104 && offsetof(PRINT_INFO, USBPrintName) == 172 &&
              offsetof(PRINT_INFO, LineFeed) == 432, "PRINT_INFO field offsets");
