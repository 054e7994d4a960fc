// CPrinterCommunicate: port choice by PRINT_INFO and the ESC/POS byte stream of the printer operations.
#include "CPrinterCommunicate.h"
#include "CSerialPort.h"
#include "CSimpleLog.h"
#include "CSocketPort.h"
#include "CUSBPort.h"
#include "TextFormat.h"
#include <cstdio>
#include <cstring>
#include <new>

namespace {
// Opens the port that a printer record asks for and hands it print operations as ESC/POS bytes.
// PrinterOpen comes first, since the sends return an error while there is no port object. A job
// then sends its init, texts, feeds and cut, and ends either with Printer_Send_End or with
// Printer_Send_Last followed by Printer_Step_End until that returns true. The port belongs to this
// object and lives until the next open or the destructor.
const char kEsc = 0x1B;
const char kEscInit[] = {kEsc, 0x40};   // ESC @: reset the printer's modes
const char kEscMode = 0x21;             // ESC ! n: print mode
const char kEscAlign = 0x61;            // ESC a n: justification
const char kEscCut[] = {kEsc, 0x69};    // ESC i: cut the paper
const char kLineEnd[] = {0x0D, 0x0A};   // CR LF

// Fills count line ends into out; returns the bytes written.
int PutLineFeeds(char* out, int count)
{
    // The caller provides two bytes for each line end, so 4 feeds fill 8 bytes. A negative count
    // would come back as a negative size; both callers rule it out beforehand.
    for (int i = 0; i < count; ++i) memcpy(out + i * (int)sizeof kLineEnd, kLineEnd, sizeof kLineEnd);
    return count * (int)sizeof kLineEnd;
}

bool ContainsNoCase(const char* text, const char* part)
{
    // The comparison stops at the terminator of text, so a part longer than what is left neither
    // matches nor reads past the end.
    const size_t n = strlen(part);
    for (const char* p = text; *p; ++p)
        if (_strnicmp(p, part, n) == 0) return true;
    return false;
}

// LPT1 to LPT9 in any case, and nothing else: the names the system keeps for parallel ports.
bool IsLptPortName(const char* text)
{
    // The terminator test turns down "LPT10". The tests run from left to right, so no character is
    // read beyond the end of a shorter text.
    return _strnicmp(text, "LPT", 3) == 0 && text[3] >= '1' && text[3] <= '9' && text[4] == '\0';
}
}

CPrinterCommunicate::CPrinterCommunicate() = default;

CPrinterCommunicate::~CPrinterCommunicate()
{
    ReleasePort();
}

void CPrinterCommunicate::ReleasePort()
{
    // Works without a port too, which lets PrinterOpen and the destructor call it in any state.
    if (m_port) {
        m_port->ClosePort();
        delete m_port;
        m_port = nullptr;
    }
    m_open = 0;
}

CBasePort* CPrinterCommunicate::NewSerialPort(const char* deviceName, int baudRate)
{
    // With nothrow a failed allocation comes back as null, which PrinterOpen reports as
    // PRINT_RESULT_ALLOC_FAIL instead of letting an exception out. The same holds for the other
    // two factories.
    return new (std::nothrow) CSerialPort(deviceName, baudRate);
}

CBasePort* CPrinterCommunicate::NewSocketPort(const char* host, int port)
{
    return new (std::nothrow) CSocketPort(host, port);
}

CBasePort* CPrinterCommunicate::NewUSBPort(const char* printerName)
{
    return new (std::nothrow) CUSBPort(printerName);
}

int CPrinterCommunicate::PrinterOpen(const PRINT_INFO* info)
{
    const char* where = "CPrinterCommunicate::PrinterOpen";
    if (!info) return PRINT_RESULT_NULL_ARG;
    // The old port is closed before the new one is opened, because both may name the same device.
    // A null record returns earlier and leaves the old port as it was.
    ReleasePort();
    // The record's texts are used only up to their fields' ends.
    PRINT_INFO p = *info;
    // The terminators go into the local copy, so the caller's record is unchanged; a field filled
    // to its last byte loses that byte.
    p.SerialPort[sizeof p.SerialPort - 1] = '\0';
    p.LanIP[sizeof p.LanIP - 1] = '\0';
    p.USBPrintName[sizeof p.USBPrintName - 1] = '\0';

    const char* type = nullptr; // for the log of a failed allocation
    switch (p.PortType) {
    case E_PRINTER_TYPE_SERIAL: {
        char device[32];
        if (IsLptPortName(p.SerialPort)) {
            snprintf(device, sizeof device, "%s", p.SerialPort);
        } else {
            // A text that only holds "LPT" ("LPT5 주방") names no device: the port number is used.
            if (ContainsNoCase(p.SerialPort, "LPT"))
                LOG_WARN("[%s] Port Name [%s] Is Not An LPT Port (LPT1-LPT9)... COM%d Used", where, p.SerialPort,
                         (int)p.SerialPortNo);
            // Port number 12 gives "//./COM12". The device prefix is needed for numbers above 9,
            // which a plain COM name does not reach.
            snprintf(device, sizeof device, "//./COM%d", (int)p.SerialPortNo);
        }
        LOG_INFO("[%s] %s Port Open", where, device);
        type = "E_PRINTER_TYPE_SERIAL";
        m_port = NewSerialPort(device, p.SerialBaudRate);
        break;
    }
    case E_PRINTER_TYPE_SOCKET:
        type = "E_PRINTER_TYPE_SOCKET";
        m_port = NewSocketPort(p.LanIP, p.LanPort);
        break;
    case E_PRINTER_TYPE_USB:
        type = "E_PRINTER_TYPE_USB";
        m_port = NewUSBPort(p.USBPrintName);
        break;
    default:
        LOG_ERROR("[%s] E_PRINTER_TYPE_SOCKET Not Support Type [%d]", where, (int)p.PortType);
        return PRINT_RESULT_UNSUPPORTED;
    }
    if (!m_port) {
        LOG_ERROR("[%s] %s Memory Malloc Fail", where, type);
        return PRINT_RESULT_ALLOC_FAIL;
    }

    int r = m_port->OpenPort();
    // A port that fails to open stays allocated with m_open at 0 until the next release.
    if (r != PRINT_RESULT_SUCCESS) return r;
    r = m_port->InitializePort();
    m_open = r == PRINT_RESULT_SUCCESS ? 1 : 0;
    return r;
}

int CPrinterCommunicate::Printer_Send_Init()
{
    if (!m_port) return PRINT_RESULT_EMPTY_TEXT;
    return m_port->SendData(kEscInit, sizeof kEscInit, 0);
}

int CPrinterCommunicate::Printer_Send_Msg(const char* text, int unused, int lineFeedsAfter, int mode, int align,
                                          int lineWidth)
{
    const char* where = "CPrinterCommunicate::Printer_Send_Msg";
    if (!text || !*text) return PRINT_RESULT_EMPTY_TEXT;
    if (!m_port) return PRINT_RESULT_EMPTY_TEXT;

    // The text goes out in pieces of the port's buffer size, and the header takes its 6 bytes from
    // the first. With pieces of 4095 bytes, a text of 5000 is sent as 6 + 4089 bytes and then 911.
    const int length = (int)strlen(text);
    char piece[CBasePort::MAX_PENDING_SIZE];
    int firstRejected = PRINT_RESULT_SUCCESS;
    bool anyAccepted = false;
    // Pieces are cut at byte counts: the port's buffer joins them in order, so a double-byte
    // character split between two pieces is whole again in the stream.
    for (int at = 0; at < length;) {
        int used = 0;
        // Only the first piece carries mode and alignment: the printer keeps both until they are
        // changed.
        if (at == 0) {
            const char header[TEXT_HEADER_SIZE] = {kEsc, kEscMode, (char)mode, kEsc, kEscAlign, (char)align};
            memcpy(piece, header, sizeof header);
            used = (int)sizeof header;
        }
        int take = (int)sizeof piece - used;
        if (take > length - at) take = length - at;
        memcpy(piece + used, text + at, (size_t)take);
        used += take;
        at += take;
        int r = m_port->SendData(piece, used, 0);
        if (r != PRINT_RESULT_SUCCESS) {
            LOG_ERROR("[%s] Printer_SendData Fail... [%s]", where, (LPCSTR)BufferToString(piece, used));
            // Later pieces are still tried after a rejection; the first code is the one returned.
            if (firstRejected == PRINT_RESULT_SUCCESS) firstRejected = r;
        } else {
            anyAccepted = true;
        }
    }
    int feeds = PRINT_RESULT_SUCCESS;
    // A text that was refused as a whole moves no paper.
    if (anyAccepted && lineFeedsAfter > 0) feeds = Printer_Send_LineFeed(lineFeedsAfter);
    return firstRejected != PRINT_RESULT_SUCCESS ? firstRejected : feeds;
}

int CPrinterCommunicate::Printer_Send_LineFeed(int count)
{
    const char* where = "CPrinterCommunicate::Printer_Send_LineFeed";
    // Too large a count is refused here, not capped as for the cut. The most that passes is 129,
    // which fills the 258 bytes of feeds exactly.
    if (count >= MAX_LINE_FEED) {
        LOG_ERROR("[%s] Max LineFeed [%d], InputParam [%d]", where, (int)MAX_LINE_FEED, count);
        return PRINT_RESULT_EMPTY_DATA;
    }
    if (!m_port) return PRINT_RESULT_EMPTY_TEXT;
    char feeds[(MAX_LINE_FEED - 1) * sizeof kLineEnd];
    const int size = count > 0 ? PutLineFeeds(feeds, count) : 0;
    return m_port->SendData(feeds, size, 0);
}

int CPrinterCommunicate::Printer_Send_CutPaper(int count)
{
    const char* where = "CPrinterCommunicate::Printer_Send_CutPaper";
    if (!m_port) return PRINT_RESULT_EMPTY_TEXT;
    int n = count < 1 ? DEFAULT_CUT_FEED : count;
    // The feed count comes from the settings file unchecked; the cut must still fit the buffer.
    if (n > MAX_CUT_FEED) {
        LOG_WARN("[%s] LineFeed [%d] Over Max, Capped To [%d]", where, n, (int)MAX_CUT_FEED);
        n = MAX_CUT_FEED;
    }
    // Room for the largest case: 129 feeds of 2 bytes and the 2 bytes of the cut, 260 in all. Both
    // go in one send, so the cut cannot be accepted without its feeds.
    char bytes[MAX_CUT_FEED * sizeof kLineEnd + sizeof kEscCut];
    int size = PutLineFeeds(bytes, n);
    memcpy(bytes + size, kEscCut, sizeof kEscCut);
    size += (int)sizeof kEscCut;
    return m_port->SendData(bytes, size, 1);
}

int CPrinterCommunicate::Printer_Send_End()
{
    const char* where = "CPrinterCommunicate::Printer_Send_End";
    if (!m_port) return PRINT_RESULT_EMPTY_TEXT;
    // Set before the send, because the bytes that follow are the job's last.
    m_port->SetLastJob(1);
    LOG_DEBUG("[%s] Call Start", where);
    int r = m_port->SendData(kEscInit, sizeof kEscInit, 1);
    LOG_DEBUG("[%s] Call End [%d]", where, r);
    return r;
}

int CPrinterCommunicate::Printer_Send_Last()
{
    const char* where = "CPrinterCommunicate::Printer_Send_Last";
    if (!m_port) return PRINT_RESULT_EMPTY_TEXT;
    // Such a port finishes the whole end inside this call, so the code returned already covers it.
    if (!m_port->CanEndJobApart()) return Printer_Send_End();
    m_port->SetLastJob(1);
    // Has to precede the send, so that the port leaves the wait for the printer to
    // Printer_Step_End.
    m_port->LeaveJobEnd();
    int r = m_port->SendData(kEscInit, sizeof kEscInit, 1);
    LOG_DEBUG("[%s] Call End [%d]", where, r);
    return r;
}

bool CPrinterCommunicate::Printer_Step_End(DWORD* waitMs, int* result)
{
    *waitMs = 0;
    if (!m_port) {
        *result = PRINT_RESULT_EMPTY_TEXT;
        // Reported as over, with an error as its result, so a thread that loops until true does
        // not wait forever.
        return true;
    }
    // While the end is still waiting, result is left untouched and only waitMs may be used.
    if (!m_port->StepEnd(waitMs)) return false;
    *result = m_port->GetJobResult();
    LOG_DEBUG("[%s] Job End [%d]", "CPrinterCommunicate::Printer_Step_End", *result);
    return true;
}
