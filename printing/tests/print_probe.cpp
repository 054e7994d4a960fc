// Test driver run under Wine: opens one printer from a PRINT_INFO given on the command line and runs print steps.
//   print_probe KEY=VALUE... -- STEP...
//   keys:  type=0|1|2  portno=N  portname=TEXT  baud=N  ip=HOST  port=N  usb=NAME  log=DIR  repeat=N
//          list=1 (prints "printer NAME" for each spooler printer first, as the settings window lists them)
//          offline=0|1 (first sets the spooler printer usb=NAME to work offline or online through the
//          spooler, as the printer's own window does; prints "offline R", R the system error or 0)
//          failwrite=N (the run's N-th device write, counted from 0 over all jobs, is lost once: the
//          port gives its own write-failure code without writing, and takes the later writes again)
//   steps: init | msg=FILE[,mode[,align[,feeds]]] | lf=N | cut=N | end | hold=MS
// Prints per job (repeat times) "open R MS", one "STEP R MS" line per step and "close 0 MS"; then
// "threads BEFORE AFTER" (this process's threads before the first open and after the last printer
// object is gone) and "handles BEFORE AFTER_FIRST_JOB AFTER_LAST_JOB".
// Exit code: the first non-zero result.
#include <winsock2.h>
#include <windows.h>
#include <winspool.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "CPrinterCommunicate.h"
#include "CSerialPort.h"
#include "CSimpleLog.h"
#include "CSocketPort.h"
#include "CUSBPort.h"
#include "TestSupport.h"
#include "ThreadCount.h"

CSimpleLog g_Log;

namespace {
// Handles this process holds, from the system's handle table (Wine's process handle count is always 0).
int CountHandles()
{
    struct HandleEntry {
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };
    typedef LONG(WINAPI * QueryFn)(ULONG, PVOID, ULONG, PULONG);
    QueryFn query = reinterpret_cast<QueryFn>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation"));
    if (!query) return -1;
    std::vector<BYTE> buf(1 << 16);
    for (int tries = 0; tries < 8; ++tries) {
        ULONG needed = 0;
        LONG status = query(16 /* SystemHandleInformation */, buf.data(), (ULONG)buf.size(), &needed);
        if (status == (LONG)0xC0000004L) { // buffer too small
            buf.resize(buf.size() * 4);
            continue;
        }
        if (status != 0) return -1;
        ULONG count = *reinterpret_cast<ULONG*>(buf.data());
        const HandleEntry* e = reinterpret_cast<const HandleEntry*>(buf.data() + sizeof(ULONG_PTR));
        int mine = 0;
        for (ULONG k = 0; k < count; ++k)
            if (e[k].ownerPid == GetCurrentProcessId()) ++mine;
        return mine;
    }
    return -1;
}

int g_failWrite = -1; // the run's device write that is lost, -1 for none
int g_writes = 0;     // device writes of the run so far

// A real port whose one write of the run is lost, as a printer that stops taking bytes for a while
// loses one: the port then answers with its own code for a failed write.
template <class Port>
class CLosesOneWrite : public Port {
public:
    template <class... Args>
    CLosesOneWrite(int code, Args... args) : Port(args...), m_code(code) {}
    int SendCurrentMemoryPrintData() override
    {
        if (g_writes++ != g_failWrite) return Port::SendCurrentMemoryPrintData();
        LOG_ERROR("[%s] Write [%d] Lost, Size [%d]", "CLosesOneWrite::SendCurrentMemoryPrintData", g_failWrite,
                  this->GetPendingSize());
        return m_code;
    }

private:
    int m_code;
};

// The command layer over real ports, one of whose writes may be lost.
class CProbePrinter : public CPrinterCommunicate {
protected:
    CBasePort* NewSerialPort(const char* device, int baud) override
    {
        return new CLosesOneWrite<CSerialPort>(PRINT_RESULT_WRITE_FAIL, device, baud);
    }
    CBasePort* NewSocketPort(const char* host, int port) override
    {
        return new CLosesOneWrite<CSocketPort>(PRINT_RESULT_PORT_FAIL, host, port);
    }
    CBasePort* NewUSBPort(const char* name) override
    {
        return new CLosesOneWrite<CUSBPort>(PRINT_RESULT_WRITE_FAIL, name);
    }
};

void CopyText(char* field, size_t size, const char* value)
{
    snprintf(field, size, "%s", value);
}

void ListPrinters()
{
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed ? needed : 1);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buf.data(), needed, &needed, &count))
        return;
    const PRINTER_INFO_4A* p = reinterpret_cast<const PRINTER_INFO_4A*>(buf.data());
    for (DWORD k = 0; k < count; ++k) printf("printer %s\n", p[k].pPrinterName);
}

// The printer's work-offline attribute set or cleared through the spooler; 0 or the system error.
int SetWorkOffline(const char* name, bool offline)
{
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char*>(name), &h, &defaults)) return (int)GetLastError();
    DWORD needed = 0;
    GetPrinterA(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed > sizeof(PRINTER_INFO_2A) ? needed : sizeof(PRINTER_INFO_2A));
    int r = 0;
    if (!GetPrinterA(h, 2, buf.data(), (DWORD)buf.size(), &needed)) {
        r = (int)GetLastError();
    } else {
        PRINTER_INFO_2A* info = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
        if (offline)
            info->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
        else
            info->Attributes &= ~(DWORD)PRINTER_ATTRIBUTE_WORK_OFFLINE;
        info->pSecurityDescriptor = nullptr;
        if (!SetPrinterA(h, 2, buf.data(), 0)) r = (int)GetLastError();
    }
    ClosePrinter(h);
    return r;
}

int Usage()
{
    fprintf(stderr, "usage: print_probe KEY=VALUE... -- STEP...\n");
    return 2;
}

// One job: open, the steps in order (stopping only when the open failed), close. The first non-zero result.
int RunJob(const PRINT_INFO& info, char** steps, int count)
{
    int exitCode = 0;
    auto printer = std::make_unique<CProbePrinter>();
    ULONGLONG t0 = GetTickCount64();
    int r = printer->PrinterOpen(&info);
    printf("open %d %llu\n", r, (unsigned long long)(GetTickCount64() - t0));
    fflush(stdout);
    if (r != 0) exitCode = r;
    for (int i = 0; r == 0 && i < count; ++i) {
        std::string step = steps[i];
        const size_t eq = step.find('=');
        std::string name = step.substr(0, eq);
        std::string arg = eq == std::string::npos ? "" : step.substr(eq + 1);
        t0 = GetTickCount64();
        int sr = 0;
        if (name == "init") {
            sr = printer->Printer_Send_Init();
        } else if (name == "msg") {
            std::vector<std::string> parts;
            for (size_t at = 0;;) {
                size_t comma = arg.find(',', at);
                parts.push_back(arg.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
            std::string text;
            if (!ReadWholeFile(parts[0].c_str(), text)) {
                fprintf(stderr, "cannot read %s\n", parts[0].c_str());
                exit(2);
            }
            int mode = parts.size() > 1 ? (int)strtol(parts[1].c_str(), nullptr, 0) : 0;
            int align = parts.size() > 2 ? atoi(parts[2].c_str()) : 0;
            int feeds = parts.size() > 3 ? atoi(parts[3].c_str()) : 0;
            sr = printer->Printer_Send_Msg(text.c_str(), 0, feeds, mode, align, 42);
        } else if (name == "lf") {
            sr = printer->Printer_Send_LineFeed(atoi(arg.c_str()));
        } else if (name == "cut") {
            sr = printer->Printer_Send_CutPaper(atoi(arg.c_str()));
        } else if (name == "end") {
            sr = printer->Printer_Send_End();
        } else if (name == "hold") {
            Sleep((DWORD)atoi(arg.c_str()));
        } else {
            exit(Usage());
        }
        printf("%s %d %llu\n", name.c_str(), sr, (unsigned long long)(GetTickCount64() - t0));
        fflush(stdout);
        if (sr != 0 && exitCode == 0) exitCode = sr;
    }
    t0 = GetTickCount64();
    printer.reset(); // the destructor closes the port
    printf("close 0 %llu\n", (unsigned long long)(GetTickCount64() - t0));
    fflush(stdout);
    return exitCode;
}
}

int main(int argc, char** argv)
{
    PRINT_INFO info = {};
    info.SerialBaudRate = 9600;
    bool listPrinters = false;
    int offline = -1;
    int repeat = 1;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        const char* eq = strchr(argv[i], '=');
        if (!eq) return Usage();
        std::string key(argv[i], (size_t)(eq - argv[i]));
        const char* v = eq + 1;
        if (key == "type") info.PortType = atoi(v);
        else if (key == "portno") info.SerialPortNo = atoi(v);
        else if (key == "portname") CopyText(info.SerialPort, sizeof info.SerialPort, v);
        else if (key == "baud") info.SerialBaudRate = atoi(v);
        else if (key == "ip") CopyText(info.LanIP, sizeof info.LanIP, v);
        else if (key == "port") info.LanPort = atoi(v);
        else if (key == "usb") CopyText(info.USBPrintName, sizeof info.USBPrintName, v);
        else if (key == "log") g_Log.Init("PRINT_PROBE_", v);
        else if (key == "list") listPrinters = atoi(v) != 0;
        else if (key == "repeat") repeat = atoi(v);
        else if (key == "offline") offline = atoi(v);
        else if (key == "failwrite") g_failWrite = atoi(v);
        else return Usage();
    }
    if (i < argc) ++i;

    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    if (listPrinters) ListPrinters();
    if (offline >= 0) {
        printf("offline %d\n", SetWorkOffline(info.USBPrintName, offline != 0));
        fflush(stdout);
    }
    const int threadsBefore = CountThreads();
    const int handlesBefore = CountHandles();
    int handlesFirst = handlesBefore;
    int exitCode = 0;
    for (int round = 0; round < repeat; ++round) {
        int r = RunJob(info, argv + i, argc - i);
        if (r != 0 && exitCode == 0) exitCode = r;
        if (round == 0) handlesFirst = CountHandles();
    }
    printf("threads %d %d\n", threadsBefore, CountThreads());
    printf("handles %d %d %d\n", handlesBefore, handlesFirst, CountHandles());
    fflush(stdout);
    WSACleanup();
    return exitCode;
}
