// Command layer and send buffer, byte-exact against a recording port.
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "CPrinterCommunicate.h"
#include "CSimpleLog.h"

// Checks two layers without hardware: the printer commands that build byte sequences, and the
// buffered send contract that ports inherit from CBasePort. In the command tests, PrinterOpen asks
// a factory of CTestPrinter for a port, gets a CRecordingPort, and each command then arrives there
// through SendData. The inherited contract collects the bytes and calls back into
// SendCurrentMemoryPrintData when the buffer must go out, so the recorder sees both sides: what
// was asked for and what the device would get. Faults are scripted by call or write index, and
// PortLife counters survive the port to show how it ended.
CSimpleLog g_Log;

namespace {
// Kept outside the port because the second counter is raised in the port's destructor, when its
// own fields can no longer be read by a test. It must therefore outlive the printer that owns the
// port.
struct PortLife {
    int closes = 0;
    int destroyed = 0;
};

// Stands in for a device: runs the real send contract and records every call and every write.
class CRecordingPort : public CBasePort {
public:
    struct Call {
        std::string data;
        int flush;
    };

    ~CRecordingPort() override
    {
        if (life) ++life->destroyed;
    }

    int OpenPort() override
    {
        // StartJob runs before the scripted result is returned, so even a refused open begins a
        // new job. Reopening the same port is how a test clears the result left by an earlier lost
        // write.
        StartJob();
        return openResult;
    }
    int InitializePort() override { return initResult; }
    int SendData(const char* data, int size, int flush) override
    {
        // The index is taken before the push, so the first call is number 0, matching the keys of
        // rejectCall.
        const int index = (int)calls.size();
        // Null data or a size of zero or less is stored as an empty string, since building a
        // string from it would read bad memory. The call still counts, which lets a test tell a
        // refused call from one that was never made.
        calls.push_back({data && size > 0 ? std::string(data, (size_t)size) : std::string(), flush});
        auto scripted = rejectCall.find(index);
        // Returning here skips the contract altogether: the buffer, the pending bytes and the job
        // result stay as they were.
        if (scripted != rejectCall.end()) return scripted->second;
        return SendWithContract(data, size, flush, "CRecordingPort::SendData", "Port INVALID_HANDLE!!!");
    }
    void ClosePort() override
    {
        if (life) ++life->closes;
    }
    int SendCurrentMemoryPrintData() override
    {
        // Counts attempts, not successes, so a key in loseWrite keeps its meaning after an earlier
        // write was lost.
        const int index = (int)tried++;
        auto lost = loseWrite.find(index);
        // A lost write leaves before the copy, so it appears in neither writes nor lastJobAtWrite.
        // A write that fails through writeResult is still recorded, and the tables that use it
        // list its size.
        if (lost != loseWrite.end()) return lost->second;
        // Copied by length because the commands contain zero bytes; m_used is left alone, as
        // emptying the buffer is not done in this method.
        writes.push_back(std::string(m_buffer, (size_t)m_used));
        lastJobAtWrite.push_back(IsLastJob());
        return writeResult;
    }

    std::string Device() const
    {
        std::string all;
        for (const auto& w : writes) all += w;
        return all;
    }
    std::string Pending() const { return std::string(m_buffer, (size_t)m_used); }

    PortLife* life = nullptr; // counts closes and deletion once the port is handed out
    bool open = true;
    int openResult = 0;
    int initResult = 0;
    int writeResult = 0;
    std::map<int, int> rejectCall; // SendData call index -> result, nothing appended
    std::map<int, int> loseWrite;  // device write index -> result, that write alone lost
    size_t tried = 0;              // device writes tried, lost ones included
    std::vector<Call> calls;
    std::vector<std::string> writes;
    std::vector<int> lastJobAtWrite;

protected:
    // Follows the flag and not OpenPort, so a port can be used for sends without being opened
    // first, as the contract table does.
    bool IsPortOpen() const override { return open; }
};

// The command layer with its port factories answering recording ports.
class CTestPrinter : public CPrinterCommunicate {
public:
    std::string kind;
    std::string target;
    int number = 0;
    bool failAllocation = false;
    PortLife* life = nullptr;
    // The port to be handed out exists before the open, so a test can script its faults through
    // next. Once PrinterOpen has taken it, next is empty and port is the way to reach it; each
    // printer here therefore hands out one port.
    std::unique_ptr<CRecordingPort> next = std::make_unique<CRecordingPort>();
    // Not an owner: it is valid only while the printer still holds the port.
    CRecordingPort* port = nullptr;

protected:
    CBasePort* NewSerialPort(const char* device, int baud) override { return Give("serial", device, baud); }
    CBasePort* NewSocketPort(const char* host, int p) override { return Give("socket", host, p); }
    CBasePort* NewUSBPort(const char* name) override { return Give("usb", name, 0); }

private:
    CBasePort* Give(const char* k, const char* t, int n)
    {
        // The request is noted before the allocation switch is looked at, so kind is filled even
        // when no port comes back. An empty kind means that no factory was called.
        kind = k;
        target = t;
        number = n;
        if (failAllocation) return nullptr;
        // Ownership passes to the caller as a plain pointer; the destroyed counter later shows
        // that the command layer deleted it.
        port = next.release();
        // Set only now, so a port that stays in next because allocation was told to fail is
        // deleted without being counted.
        port->life = life;
        return port;
    }
};

// The address is never contacted, because the socket factory is overridden. Clearing the whole
// structure first leaves the unused fields at zero.
PRINT_INFO LanPrinter()
{
    PRINT_INFO info = {};
    info.PortType = E_PRINTER_TYPE_SOCKET;
    strcpy(info.LanIP, "127.0.0.1");
    info.LanPort = 9100;
    return info;
}

std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    // Appending one char at a time keeps zero bytes, where a string made from a C literal would
    // stop at the first one.
    for (int c : b) s += (char)c;
    return s;
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kInit = Bytes({0x1B, 0x40});
const std::string kCut = Bytes({0x1B, 0x69});
const std::string kCrLf = "\r\n";

// Six bytes in front of every text, of which mode and align are the variable ones. This length
// decides where a long text is first split.
std::string Header(int mode, int align) { return Bytes({0x1B, 0x21, mode, 0x1B, 0x61, align}); }

typedef std::vector<std::pair<std::string, int>> Calls;

Calls CallsOf(const CRecordingPort& port)
{
    Calls out;
    for (const auto& c : port.calls) out.push_back({c.data, c.flush});
    return out;
}

struct CommandCase {
    const char* name;
    std::function<int(CPrinterCommunicate&)> run;
    int result;
    // An empty list means the port was never called, while one entry with an empty string means it
    // was called with a size of zero or less.
    Calls calls;      // every SendData the command made: bytes and flush flag
    int lastJob;      // the port's last-job flag afterwards
};

TEST(PrinterCommands, EachCommandSendsItsBytes)
{
    // Line feed 130 is refused with 7 before any send, but 0 and -1 reach the port, whose size
    // check gives the 7. A cut treats its count differently: zero or less becomes 4 feeds, and
    // anything above 129 becomes 129. The second and last arguments of Printer_Send_Msg vary
    // between the rows and leave no trace in the bytes.
    const CommandCase cases[] = {
        {"init", [](CPrinterCommunicate& p) { return p.Printer_Send_Init(); }, 0, {{kInit, 0}}, 0},
        {"msg plain", [](CPrinterCommunicate& p) { return p.Printer_Send_Msg("AB", 0, 0, 0x00, 0, 42); }, 0,
         {{Header(0x00, 0) + "AB", 0}}, 0},
        {"msg bold centred with feeds", [](CPrinterCommunicate& p) { return p.Printer_Send_Msg("Hi", 7, 2, 0x08, 1, 48); },
         0, {{Header(0x08, 1) + "Hi", 0}, {Repeat(kCrLf, 2), 0}}, 0},
        {"msg double height and width", [](CPrinterCommunicate& p) { return p.Printer_Send_Msg("가", 0, 0, 0x38, 1, 0); },
         0, {{Header(0x38, 1) + "\xB0\xA1", 0}}, 0},
        {"msg null", [](CPrinterCommunicate& p) { return p.Printer_Send_Msg(nullptr, 0, 2, 0, 0, 42); }, 9, {}, 0},
        {"msg empty", [](CPrinterCommunicate& p) { return p.Printer_Send_Msg("", 0, 2, 0, 0, 42); }, 9, {}, 0},
        {"msg negative feeds", [](CPrinterCommunicate& p) { return p.Printer_Send_Msg("A", 0, -3, 0, 0, 42); }, 0,
         {{Header(0, 0) + "A", 0}}, 0},
        {"line feed 3", [](CPrinterCommunicate& p) { return p.Printer_Send_LineFeed(3); }, 0, {{Repeat(kCrLf, 3), 0}}, 0},
        {"line feed 129", [](CPrinterCommunicate& p) { return p.Printer_Send_LineFeed(129); }, 0,
         {{Repeat(kCrLf, 129), 0}}, 0},
        {"line feed 130", [](CPrinterCommunicate& p) { return p.Printer_Send_LineFeed(130); }, 7, {}, 0},
        {"line feed 0", [](CPrinterCommunicate& p) { return p.Printer_Send_LineFeed(0); }, 7, {{"", 0}}, 0},
        {"line feed -1", [](CPrinterCommunicate& p) { return p.Printer_Send_LineFeed(-1); }, 7, {{"", 0}}, 0},
        {"cut 0", [](CPrinterCommunicate& p) { return p.Printer_Send_CutPaper(0); }, 0, {{Repeat(kCrLf, 4) + kCut, 1}}, 0},
        {"cut -1", [](CPrinterCommunicate& p) { return p.Printer_Send_CutPaper(-1); }, 0, {{Repeat(kCrLf, 4) + kCut, 1}}, 0},
        {"cut 2", [](CPrinterCommunicate& p) { return p.Printer_Send_CutPaper(2); }, 0, {{Repeat(kCrLf, 2) + kCut, 1}}, 0},
        {"cut 129", [](CPrinterCommunicate& p) { return p.Printer_Send_CutPaper(129); }, 0,
         {{Repeat(kCrLf, 129) + kCut, 1}}, 0},
        {"cut capped", [](CPrinterCommunicate& p) { return p.Printer_Send_CutPaper(INT_MAX); }, 0,
         {{Repeat(kCrLf, 129) + kCut, 1}}, 0},
        {"end", [](CPrinterCommunicate& p) { return p.Printer_Send_End(); }, 0, {{kInit, 1}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestPrinter printer;
        PRINT_INFO info = LanPrinter();
        ASSERT_EQ(printer.PrinterOpen(&info), 0);
        EXPECT_EQ(c.run(printer), c.result);
        // Compares all calls since the port was made, so it also shows that PrinterOpen itself
        // sends nothing.
        EXPECT_EQ(CallsOf(*printer.port), c.calls);
        EXPECT_EQ(printer.port->IsLastJob(), c.lastJob);
    }
}

TEST(PrinterCommands, OnlyCutAndEndReachTheDevice)
{
    CTestPrinter printer;
    PRINT_INFO info = LanPrinter();
    ASSERT_EQ(printer.PrinterOpen(&info), 0);
    CRecordingPort& port = *printer.port;
    EXPECT_EQ(printer.Printer_Send_Init(), 0);
    EXPECT_EQ(printer.Printer_Send_Msg("Order 12", 0, 1, 0x30, 1, 42), 0);
    EXPECT_EQ(printer.Printer_Send_LineFeed(2), 0);
    // The bytes so far fit easily in the buffer, so no automatic write is due and everything must
    // still be pending.
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(printer.Printer_Send_CutPaper(3), 0);
    EXPECT_EQ(printer.Printer_Send_Init(), 0);
    EXPECT_EQ(printer.Printer_Send_Msg("Copy 2", 0, 0, 0x00, 0, 42), 0);
    EXPECT_EQ(printer.Printer_Send_CutPaper(3), 0);
    EXPECT_EQ(printer.Printer_Send_End(), 0);
    // The three runs of line ends come from the message's own feed, the separate line feed command
    // and the cut, in that order.
    const std::string copy1 = kInit + Header(0x30, 1) + "Order 12" + kCrLf + Repeat(kCrLf, 2) + Repeat(kCrLf, 3) + kCut;
    const std::string copy2 = kInit + Header(0x00, 0) + "Copy 2" + Repeat(kCrLf, 3) + kCut;
    EXPECT_EQ(port.writes, (std::vector<std::string>{copy1, copy2, kInit}));
    // The flag is sampled during the write, so the last 1 proves that it is raised before the
    // final flush and not after it.
    EXPECT_EQ(port.lastJobAtWrite, (std::vector<int>{0, 0, 1}));
}

TEST(PrinterCommands, LongTextGoesInPiecesWithOneHeader)
{
    std::string text;
    // A repeating alphabet makes a shifted or swapped piece visible: the pieces start at offsets
    // 0, 4089 and 8184, which fall on different letters.
    for (int i = 0; i < 10000; ++i) text += (char)('a' + i % 26);
    CTestPrinter printer;
    PRINT_INFO info = LanPrinter();
    ASSERT_EQ(printer.PrinterOpen(&info), 0);
    CRecordingPort& port = *printer.port;
    EXPECT_EQ(printer.Printer_Send_Msg(text.c_str(), 0, 0, 0x08, 1, 42), 0);
    ASSERT_EQ(port.calls.size(), 3u);
    // A piece is at most 4095 bytes and the header takes 6 of the first, leaving 4089 for text.
    // The rest is 4095 and then 10000 - 8184 = 1816.
    EXPECT_EQ(port.calls[0].data, Header(0x08, 1) + text.substr(0, 4089));
    EXPECT_EQ(port.calls[1].data, text.substr(4089, 4095));
    EXPECT_EQ(port.calls[2].data, text.substr(8184));
    EXPECT_EQ(port.calls[2].data.size(), 1816u);
    // The buffer holds one piece at a time: each new piece pushes the previous one out.
    EXPECT_EQ(port.writes, (std::vector<std::string>{port.calls[0].data, port.calls[1].data}));
    EXPECT_EQ(port.Pending(), port.calls[2].data);
}

TEST(PrinterCommands, DoubleByteTextSplitBetweenPiecesIsWholeOnTheDevice)
{
    std::string text = Repeat("\xB0\xA1", 2500); // 가 x 2500: the first piece ends inside a character
    CTestPrinter printer;
    PRINT_INFO info = LanPrinter();
    ASSERT_EQ(printer.PrinterOpen(&info), 0);
    EXPECT_EQ(printer.Printer_Send_Msg(text.c_str(), 0, 1, 0, 0, 42), 0);
    EXPECT_EQ(printer.Printer_Send_CutPaper(1), 0);
    // The text is 5000 bytes and the first piece takes 4089 of them, an odd number, so it ends
    // after 2044 whole characters and one half. Only the joined output is compared, since the
    // split is harmless when the halves arrive next to each other. One line end is the message's
    // feed, the other the cut's.
    EXPECT_EQ(printer.port->Device(), Header(0, 0) + text + kCrLf + kCrLf + kCut);
}

TEST(PrinterCommands, RejectedPiecesAreReportedAndTheRestStillSent)
{
    struct Case {
        const char* name;
        std::map<int, int> reject;
        int feeds;
        int result;
        size_t calls; // text pieces plus the feed call when one was made
    };
    // Calls 0 to 2 are the text pieces and call 3 is the feed. The first rejection decides the
    // result, so codes 3 and then 4 give 3. Feeds are sent as long as one piece was accepted.
    const Case cases[] = {
        {"middle piece rejected", {{1, 4}}, 2, 4, 4},
        {"first and last rejected", {{0, 3}, {2, 4}}, 2, 3, 4},
        {"all rejected: no feeds", {{0, 3}, {1, 3}, {2, 3}}, 2, 3, 3},
        {"feeds rejected", {{3, 3}}, 2, 3, 4},
        {"nothing rejected", {}, 2, 0, 4},
    };
    const std::string text(10000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestPrinter printer;
        // Must be set before PrinterOpen, which takes the port out of next.
        printer.next->rejectCall = c.reject;
        PRINT_INFO info = LanPrinter();
        ASSERT_EQ(printer.PrinterOpen(&info), 0);
        EXPECT_EQ(printer.Printer_Send_Msg(text.c_str(), 0, c.feeds, 0, 0, 42), c.result);
        EXPECT_EQ(printer.port->calls.size(), c.calls);
    }
}

// Two copies over up to six device writes (a lost automatic write also drops the piece that pushed
// it out); whichever write the device loses, the job's end reports it, and so does every cut from
// the lost write on: such a job is printed again.
TEST(PrinterCommands, ALostWriteAnywhereFailsTheJobEnd)
{
    const std::string text(10000, 'm');
    // With nothing lost, writes 0 to 2 are the init bytes and the first two text pieces, each
    // pushed out by the piece after it. Write 3 is the first cut with the last 1816 text bytes,
    // write 4 the whole second copy and write 5 the end. The run with -1 is the control without a
    // loss.
    for (int lost = -1; lost < 6; ++lost) {
        SCOPED_TRACE(lost);
        CTestPrinter printer;
        if (lost >= 0) printer.next->loseWrite[lost] = 4;
        PRINT_INFO info = LanPrinter();
        ASSERT_EQ(printer.PrinterOpen(&info), 0);
        printer.Printer_Send_Init();
        printer.Printer_Send_Msg(text.c_str(), 0, 0, 0, 0, 42);
        const int firstCut = printer.Printer_Send_CutPaper(2);
        printer.Printer_Send_Init();
        printer.Printer_Send_Msg("copy 2", 0, 1, 0, 0, 42);
        const int secondCut = printer.Printer_Send_CutPaper(2);
        const int end = printer.Printer_Send_End();
        // Writes 0 to 3 happen no later than the first cut, so only their loss can show here;
        // losing write 4 first shows at the second cut, and losing write 5 only at the end.
        EXPECT_EQ(firstCut, lost >= 0 && lost <= 3 ? 4 : 0);
        EXPECT_EQ(secondCut, lost >= 0 && lost <= 4 ? 4 : 0);
        EXPECT_EQ(end, lost >= 0 ? 4 : 0);
    }
}

TEST(PrinterCommands, OpenChoosesThePortByType)
{
    struct Case {
        const char* name;
        std::function<void(PRINT_INFO&)> set;
        int result;
        const char* kind;
        const char* target;
        int number;
    };
    // A serial text is passed on unchanged only if it is exactly LPT and one digit from 1 to 9, in
    // either case. Otherwise the name is built from SerialPortNo, so "COM1" with number 7 opens
    // "//./COM7".
    const Case cases[] = {
        {"lpt in lower case", [](PRINT_INFO& p) { p.PortType = 0; strcpy(p.SerialPort, "lpt1"); p.SerialPortNo = 1; p.SerialBaudRate = 9600; },
         0, "serial", "lpt1", 9600},
        {"com by number", [](PRINT_INFO& p) { p.PortType = 0; strcpy(p.SerialPort, "COM3"); p.SerialPortNo = 3; p.SerialBaudRate = 19200; },
         0, "serial", "//./COM3", 19200},
        {"com text ignored", [](PRINT_INFO& p) { p.PortType = 0; strcpy(p.SerialPort, "COM1"); p.SerialPortNo = 7; p.SerialBaudRate = 115200; },
         0, "serial", "//./COM7", 115200},
        {"lpt9", [](PRINT_INFO& p) { p.PortType = 0; strcpy(p.SerialPort, "LPT9"); p.SerialPortNo = 9; p.SerialBaudRate = 9600; },
         0, "serial", "LPT9", 9600},
        // A text that holds "LPT" but is no parallel port's name is not opened as a file name.
        {"lpt with a label", [](PRINT_INFO& p) { p.PortType = 0; strcpy(p.SerialPort, "LPT5 주방"); p.SerialPortNo = 5; p.SerialBaudRate = 9600; },
         0, "serial", "//./COM5", 9600},
        {"lpt0", [](PRINT_INFO& p) { p.PortType = 0; strcpy(p.SerialPort, "LPT0"); p.SerialPortNo = 0; p.SerialBaudRate = 9600; },
         0, "serial", "//./COM0", 9600},
        {"lpt10", [](PRINT_INFO& p) { p.PortType = 0; strcpy(p.SerialPort, "LPT10"); p.SerialPortNo = 10; p.SerialBaudRate = 9600; },
         0, "serial", "//./COM10", 9600},
        {"lpt after a space", [](PRINT_INFO& p) { p.PortType = 0; strcpy(p.SerialPort, " LPT1"); p.SerialPortNo = 1; p.SerialBaudRate = 9600; },
         0, "serial", "//./COM1", 9600},
        {"lpt field without terminator",
         [](PRINT_INFO& p) { p.PortType = 0; memset(p.SerialPort, 'L', sizeof p.SerialPort); memcpy(p.SerialPort, "LPT2", 4); strcpy(p.LanIP, "spill"); },
         0, "serial", "//./COM0", 0},
        {"lan", [](PRINT_INFO& p) { p.PortType = 1; strcpy(p.LanIP, "192.168.0.50"); p.LanPort = 9100; }, 0, "socket",
         "192.168.0.50", 9100},
        {"spooler", [](PRINT_INFO& p) { p.PortType = 2; strcpy(p.USBPrintName, "영수증 프린터"); }, 0, "usb",
         "영수증 프린터", 0},
        {"type 5", [](PRINT_INFO& p) { p.PortType = 5; }, 6, "", "", 0},
        {"type -1", [](PRINT_INFO& p) { p.PortType = -1; }, 6, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block, so the printer's destructor has run by the time the
        // counters are read.
        PortLife life;
        {
            CTestPrinter printer;
            printer.life = &life;
            PRINT_INFO info = {};
            c.set(info);
            EXPECT_EQ(printer.PrinterOpen(&info), c.result);
            EXPECT_EQ(printer.IsSuccessOpenPrinter(), c.result == 0 ? 1 : 0);
            EXPECT_EQ(printer.kind, c.kind);
            EXPECT_EQ(printer.target, c.target);
            EXPECT_EQ(printer.number, c.number);
        }
        // Rows without a factory call expect no port at all; the others expect exactly one close
        // and one deletion.
        const int made = *c.kind ? 1 : 0;
        EXPECT_EQ(life.closes, made);
        EXPECT_EQ(life.destroyed, made);
    }
}

TEST(PrinterCommands, OpenFailuresKeepTheObjectClosed)
{
    struct Case {
        const char* name;
        int type;
        bool failAllocation;
        int openResult;
        int initResult;
        int result;
    };
    // Failed allocation gives 10 for each port type, while a refused open or initialisation passes
    // the port's own code through.
    const Case cases[] = {
        {"serial allocation", 0, true, 0, 0, 10},
        {"lan allocation", 1, true, 0, 0, 10},
        {"spooler allocation", 2, true, 0, 0, 10},
        {"open refused", 1, false, 3, 0, 3},
        {"initialise refused", 2, false, 0, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortLife life;
        {
            CTestPrinter printer;
            printer.failAllocation = c.failAllocation;
            printer.life = &life;
            printer.next->openResult = c.openResult;
            printer.next->initResult = c.initResult;
            PRINT_INFO info = {};
            info.PortType = c.type;
            EXPECT_EQ(printer.PrinterOpen(&info), c.result);
            EXPECT_EQ(printer.IsSuccessOpenPrinter(), 0);
        }
        // A port that was made is closed and deleted with the object, opened or not.
        EXPECT_EQ(life.closes, c.failAllocation ? 0 : 1);
        EXPECT_EQ(life.destroyed, c.failAllocation ? 0 : 1);
    }
    CTestPrinter printer;
    EXPECT_EQ(printer.PrinterOpen(nullptr), 5);
    // Still empty, so the null check came before any port was chosen.
    EXPECT_EQ(printer.kind, "");
}

TEST(PrinterCommands, WithoutAPortEveryCommandGivesNine)
{
    CTestPrinter printer;
    PRINT_INFO info = {};
    info.PortType = 9;
    EXPECT_EQ(printer.PrinterOpen(&info), 6);
    EXPECT_EQ(printer.Printer_Send_Init(), 9);
    EXPECT_EQ(printer.Printer_Send_Msg("A", 0, 1, 0, 0, 42), 9);
    EXPECT_EQ(printer.Printer_Send_LineFeed(1), 9);
    EXPECT_EQ(printer.Printer_Send_CutPaper(1), 9);
    EXPECT_EQ(printer.Printer_Send_End(), 9);
}

// The send contract every port shares, on the recording port.
TEST(SendBuffer, ContractTable)
{
    struct Step {
        int size;  // bytes of 'a'+step; -1 sends a null pointer
        int flush;
        int result;
    };
    struct Case {
        const char* name;
        bool open;
        int writeResult;
        std::vector<Step> steps;
        std::vector<size_t> writes; // sizes of the device writes
        int pending;
    };
    // The closed port row sends null data and still gets 3, so the open check comes before the
    // argument checks. A call that does not fit pushes out the pending bytes first and is then cut
    // into full buffers: 9000 with flush becomes 4095, 4095 and 810. After a failed write the
    // buffer is empty, and the new data that caused it is dropped too.
    const Case cases[] = {
        {"4000 then 100: the 4000 go first", true, 0, {{4000, 0, 0}, {100, 0, 0}}, {4000}, 100},
        {"exactly 4095 stays pending", true, 0, {{4095, 0, 0}}, {}, 4095},
        {"4095 then 1", true, 0, {{4095, 0, 0}, {1, 0, 0}}, {4095}, 1},
        {"flush writes everything", true, 0, {{10, 0, 0}, {20, 1, 0}}, {30}, 0},
        {"one call larger than the buffer", true, 0, {{5000, 0, 0}}, {4095}, 905},
        {"larger call with flush", true, 0, {{9000, 1, 0}}, {4095, 4095, 810}, 0},
        {"zero size", true, 0, {{0, 0, 7}}, {}, 0},
        {"negative size", true, 0, {{-5, 1, 7}}, {}, 0},
        {"null data", true, 0, {{-1, 1, 5}}, {}, 0},
        {"closed port", false, 0, {{-1, 1, 3}, {10, 1, 3}}, {}, 0},
        {"failed overflow write drops the new data", true, 4, {{4000, 0, 0}, {100, 0, 4}}, {4000}, 0},
        {"failed flush", true, 3, {{10, 1, 3}}, {10}, 0},
        {"every failed write is reported, later data still tried", true, 4, {{4000, 0, 0}, {100, 0, 4}, {5, 1, 4}},
         {4000, 5}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingPort port;
        port.open = c.open;
        port.writeResult = c.writeResult;
        char fill = 'a';
        for (const auto& s : c.steps) {
            // Sizes of zero or less still get one real byte, so the pointer is valid and the size
            // alone causes the refusal.
            std::string data(s.size > 0 ? (size_t)s.size : 1, fill++);
            const char* p = s.size == -1 ? nullptr : data.data();
            // Null data goes with a size of 10, so the result 5 can come only from the pointer
            // check.
            int size = s.size == -1 ? 10 : s.size;
            EXPECT_EQ(port.SendData(p, size, s.flush), s.result);
        }
        std::vector<size_t> sizes;
        for (const auto& w : port.writes) sizes.push_back(w.size());
        EXPECT_EQ(sizes, c.writes);
        EXPECT_EQ(port.GetPendingSize(), c.pending);
    }
}

// A device that loses one write and then takes bytes again, as a serial printer after XOFF and XON:
// every later flush of the job answers with the lost write's code, while appends report only
// themselves. A new open starts a clean job.
TEST(SendBuffer, OneLostWriteFailsEveryLaterFlushOfTheJob)
{
    struct Step {
        int size;
        int flush;
        int result;
    };
    struct Case {
        const char* name;
        std::map<int, int> lose;
        std::vector<Step> steps;
        std::vector<size_t> writes; // sizes of the writes that reached the device
    };
    // In the first row the 100 bytes push out the 4000, that write is lost, and both are gone. The
    // 50 are then accepted with 0, and the flush with 10 more writes 60 bytes yet answers 4. A
    // flush whose own write fails returns that new code, as the 4 in the fifth row, but the next
    // one returns the first code again.
    const Case cases[] = {
        {"automatic write lost, later appends and flushes go",
         {{0, 4}}, {{4000, 0, 0}, {100, 0, 4}, {50, 0, 0}, {10, 1, 4}, {2, 1, 4}}, {60, 2}},
        {"flush lost, the next flush writes and still fails", {{0, 3}}, {{10, 1, 3}, {20, 1, 3}}, {20}},
        {"lost in the middle of three", {{1, 4}}, {{30, 1, 0}, {40, 1, 4}, {2, 1, 4}}, {30, 2}},
        {"last write lost", {{2, 4}}, {{30, 1, 0}, {40, 1, 0}, {2, 1, 4}}, {30, 40}},
        {"a later lost write keeps the first code", {{0, 3}, {1, 4}}, {{5, 1, 3}, {6, 1, 4}, {7, 1, 3}}, {7}},
        {"nothing lost", {}, {{30, 1, 0}, {40, 1, 0}}, {30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingPort port;
        ASSERT_EQ(port.OpenPort(), 0);
        port.loseWrite = c.lose;
        char fill = 'a';
        for (const auto& s : c.steps) {
            std::string data((size_t)s.size, fill++);
            EXPECT_EQ(port.SendData(data.data(), s.size, s.flush), s.result);
        }
        std::vector<size_t> sizes;
        for (const auto& w : port.writes) sizes.push_back(w.size());
        EXPECT_EQ(sizes, c.writes);
        // The map is ordered by write index, so its first entry is the earliest loss, whose code
        // the job keeps.
        EXPECT_EQ(port.GetJobResult(), c.lose.empty() ? 0 : c.lose.begin()->second);
        // Argument checks stay the call's own.
        EXPECT_EQ(port.SendData("x", 0, 1), 7);
        port.loseWrite.clear();
        ASSERT_EQ(port.OpenPort(), 0);
        EXPECT_EQ(port.SendData("next", 4, 1), 0);
        EXPECT_EQ(port.GetJobResult(), 0);
    }
}

TEST(SendBuffer, BytesKeepTheirOrderAcrossAutomaticWrites)
{
    CRecordingPort port;
    std::string sent;
    for (int i = 0; i < 300; ++i) {
        // Sizes run from 1 to 200, never zero, which the port would refuse. Together they exceed
        // 20,000 bytes, enough to force several automatic writes at uneven positions.
        std::string chunk((size_t)(1 + (i * 37) % 200), (char)('A' + i % 26));
        sent += chunk;
        // Only the last chunk flushes; without that, the tail would stay pending and the device
        // output would be shorter than what was sent.
        ASSERT_EQ(port.SendData(chunk.data(), (int)chunk.size(), i == 299), 0);
    }
    EXPECT_EQ(port.Device(), sent);
    for (const auto& w : port.writes) EXPECT_LE(w.size(), 4095u);
}
}
