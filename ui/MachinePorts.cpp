// Ports and printers of this computer: the serial-port map and the printers key of the registry, the
// parallel devices the system knows, and the spooler's own printer list.
#include "MachinePorts.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include <winspool.h>
#include <cstdio>

namespace {
// Collects the port and printer names this computer can offer, appending them to the caller's
// lists. Serial ports come from registry values, parallel ports from probing device names one by
// one. Printers come from two sources: EnumSpooler is asked first, then the registry's subkeys add
// the names it did not give. Both routes end in Judge, which holds the rule for offering a
// printer, so a change of that rule belongs there.
const char kSerialMapKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char kPrintersKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
const DWORD kMaxSerialValues = 260;
const DWORD kTextBuffer = 260;
const DWORD kWorkOffline = PRINTER_ATTRIBUTE_WORK_OFFLINE; // 0x400

CRegKey OpenForReading(HKEY parent, const char* path, LONG* error)
{
    HKEY opened = nullptr;
    *error = RegOpenKeyExA(parent, path, 0, KEY_READ, &opened);
    // On failure the wrapper holds null, so callers test IsValid() and find the reason in error.
    return CRegKey(*error == ERROR_SUCCESS ? opened : nullptr);
}

// A registry text value read into a terminated buffer of kTextBuffer bytes; false when it is not text.
bool ReadText(HKEY key, const char* value, char (&text)[kTextBuffer], LONG* error)
{
    // One byte is held back so that the terminator fits even when the value fills the rest;
    // registry text may be stored without one.
    DWORD type = 0, size = kTextBuffer - 1;
    *error = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    // A wrong type becomes an error code too, so callers have a single result to test and log.
    if (*error == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) *error = ERROR_INVALID_DATA;
    text[*error == ERROR_SUCCESS ? size : 0] = '\0';
    return *error == ERROR_SUCCESS;
}

bool Contains(const std::vector<CString>& names, const char* name)
{
    for (const CString& n : names)
        if (n.CompareNoCase(name) == 0) return true;
    return false;
}

// The printers the spooler lists (local and connected), with their attributes and ports.
bool EnumSpooler(std::vector<PRINTER_INFO_2A>& printers, std::vector<BYTE>& storage, const char* where)
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &count);
    // At least one byte, so that data() is a real pointer even when no printer is listed.
    storage.assign(needed ? needed : 1, 0);
    if (!EnumPrintersA(flags, nullptr, 2, storage.data(), (DWORD)storage.size(), &needed, &count)) {
        LOG_ERROR("[%s] EnumPrinters Fail [%d]", where, (int)GetLastError());
        return false;
    }
    // The name and port pointers in these records point into storage, so the caller must keep
    // storage alive and unchanged while it uses printers.
    const PRINTER_INFO_2A* info = reinterpret_cast<const PRINTER_INFO_2A*>(storage.data());
    printers.assign(info, info + count);
    return true;
}

// One printer's verdict: offered when it is not set to work offline and names a port.
void Judge(std::vector<CString>& printers, const char* name, DWORD attributes, const char* port, const char* where,
           const char* page)
{
    if (attributes & kWorkOffline) {
        LOG_INFO("[%s] %s Printer [%s] Offline [%d]... Skip", where, page, name, (int)attributes);
        return;
    }
    if (!port || !*port) {
        LOG_ERROR("[%s] %s Printer [%s] Get Port Fail [%d]", where, page, name, (int)ERROR_FILE_NOT_FOUND);
        return;
    }
    LOG_INFO("[%s] %s Printer [%s] Port [%s]... Add", where, page, name, port);
    if (!Contains(printers, name)) printers.push_back(name);
}

void JudgeRegistryPrinter(std::vector<CString>& printers, const char* name, const char* where, const char* page)
{
    char path[MAX_PATH + 128];
    // The key path has 59 characters; with a backslash, a name of up to 259 and the terminator
    // that makes 320 of the 388 bytes.
    snprintf(path, sizeof path, "%s\\%s", kPrintersKey, name);
    LONG error = 0;
    CRegKey key = OpenForReading(HKEY_LOCAL_MACHINE, path, &error);
    if (!key.IsValid()) {
        LOG_ERROR("[%s] RegOpenKeyEx Printer Key Open Fail [%d]", where, (int)error);
        return;
    }
    DWORD attributes = 0, type = 0, size = sizeof attributes;
    error = RegQueryValueExA(key.Get(), "Attributes", nullptr, &type, reinterpret_cast<BYTE*>(&attributes), &size);
    if (error == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof attributes)) error = ERROR_INVALID_DATA;
    if (error != ERROR_SUCCESS) {
        // Not offered: nothing says whether the printer works offline.
        LOG_ERROR("[%s] RegQueryValueEx Printer Attributes Value Fail [%d]", where, (int)error);
        return;
    }
    if (attributes & kWorkOffline) {
        // An offline printer is settled before its port is read, so a missing port is not logged
        // as a failure. Judge returns on the same attribute bit and never looks at the null port.
        Judge(printers, name, attributes, nullptr, where, page);
        return;
    }
    char port[kTextBuffer];
    if (!ReadText(key.Get(), "Port", port, &error)) {
        LOG_ERROR("[%s] %s Printer [%s] Get Port Fail [%d]", where, page, name, (int)error);
        return;
    }
    Judge(printers, name, attributes, port, where, page);
}
}

bool ReadSerialPortMap(std::vector<CString>& ports, const char* where)
{
    LONG error = 0;
    CRegKey map = OpenForReading(HKEY_LOCAL_MACHINE, kSerialMapKey, &error);
    if (!map.IsValid()) {
        LOG_ERROR("[%s] RegOpenKeyEx SERIALCOMM Fail [%d]", where, (int)error);
        return false;
    }
    for (DWORD i = 0; i < kMaxSerialValues; ++i) {
        char name[kTextBuffer], data[kTextBuffer];
        // Both lengths are overwritten by each call, so they are set afresh on every turn.
        DWORD nameLen = kTextBuffer, dataLen = kTextBuffer - 1, type = 0;
        if (RegEnumValueA(map.Get(), i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataLen) !=
            ERROR_SUCCESS)
            break;
        if (type != REG_SZ) continue;
        // dataLen is at most 259 here, so the terminator stays inside the buffer.
        data[dataLen] = '\0';
        ports.push_back(data);
    }
    return true;
}

void ReadParallelDevices(std::vector<CString>& ports, const char* where)
{
    for (int n = 0; n <= 254; ++n) {
        char device[16], target[kTextBuffer];
        snprintf(device, sizeof device, "LPT%d", n);
        // Only the existence of the name counts; the device path written to target is not used.
        if (!QueryDosDeviceA(device, target, kTextBuffer)) continue;
        LOG_INFO("[%s] %s 추가 ", where, device);
        ports.push_back(device);
    }
}

bool ReadOnlinePrinters(std::vector<CString>& printers, const char* where, const char* page)
{
    std::vector<PRINTER_INFO_2A> spooler;
    std::vector<BYTE> storage;
    const bool spoolerListed = EnumSpooler(spooler, storage, where);
    LONG error = 0;
    CRegKey key = OpenForReading(HKEY_LOCAL_MACHINE, kPrintersKey, &error);
    if (!key.IsValid()) LOG_ERROR("[%s] RegOpenKeyEx Printers Fail [%d]", where, (int)error);
    // One readable source is enough: the call fails only when both are out of reach.
    if (!spoolerListed && !key.IsValid()) return false;

    // The spooler's view wins, as when the spooler port opens the printer.
    std::vector<CString> known;
    for (const PRINTER_INFO_2A& p : spooler) {
        if (!p.pPrinterName) continue;
        // Noted before the verdict, refused printers included. Otherwise a printer the spooler
        // reports as offline could come back through its registry entry.
        known.push_back(p.pPrinterName);
        Judge(printers, p.pPrinterName, p.Attributes, p.pPortName, where, page);
    }
    for (DWORD i = 0; key.IsValid(); ++i) {
        char name[MAX_PATH];
        DWORD len = MAX_PATH;
        // Any error ends the walk, the normal end of the subkeys included.
        if (RegEnumKeyExA(key.Get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!Contains(known, name)) JudgeRegistryPrinter(printers, name, where, page);
    }
    return true;
}
