// Real ports under Wine where no outside program is needed: absent devices and hosts, the spooler's
// offline check, closed ports, the helper threads' bounded ends, and the lock a printer's users share.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <cstdlib>
#include <memory>
#include <string>
#include "CPrinterLock.h"
#include "CScopedHandle.h"
#include "CSerialPort.h"
#include "CSimpleLog.h"
#include "ThreadCount.h"
#include "CSocketPort.h"
#include "CUSBPort.h"
#include "PortThread.h"

CSimpleLog g_Log;

namespace {
// KESTO_TEST_LOG_DIR=folder keeps the ports' log lines of a run, for looking into a failure.
const bool g_logOpened = [] {
    const char* dir = getenv("KESTO_TEST_LOG_DIR");
    return dir && *dir && g_Log.Init("PRINTING_PORTS_TEST_", dir);
}();

const char* const kPrintersKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";

class Stopwatch {
public:
    ULONGLONG Ms() const { return GetTickCount64() - m_start; }
private:
    ULONGLONG m_start = GetTickCount64();
};

class WinsockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA d;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &d), 0);
    }
    void TearDown() override { WSACleanup(); }
};

// A loopback port number with nothing listening on it.
int ClosedLoopbackPort()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(s);
    return ntohs(a.sin_port);
}

// A printer entry of the test's own in the registry, removed afterwards.
class PrinterKey {
public:
    explicit PrinterKey(const char* name) : m_path(std::string(kPrintersKey) + "\\" + name)
    {
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
    }
    ~PrinterKey()
    {
        if (m_key) RegCloseKey(m_key);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, m_path.c_str());
    }
    void SetDword(const char* value, DWORD v)
    {
        RegSetValueExA(m_key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    void SetText(const char* value, const char* v)
    {
        RegSetValueExA(m_key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(v), (DWORD)strlen(v) + 1);
    }
    bool Ok() const { return m_key != nullptr; }

private:
    std::string m_path;
    HKEY m_key = nullptr;
};
}

TEST(SerialPort, AbsentDeviceFailsAtOnceAndLeavesNoThread)
{
    const int before = CountThreads();
    CSerialPort port("//./COM199", 9600);
    Stopwatch sw;
    EXPECT_EQ(port.OpenPort(), 3);
    EXPECT_LT(sw.Ms(), 1000u);
    EXPECT_EQ(port.InitializePort(), 3);
    EXPECT_EQ(port.SendData("\x1b@", 2, 1), 3);
    Stopwatch closing;
    port.ClosePort();
    port.ClosePort();
    EXPECT_LT(closing.Ms(), 100u); // closing an unopened port does nothing
    EXPECT_EQ(CountThreads(), before);
}

namespace {
// A pipe stands in for a serial device: its server end is the printer, which reads only when told to.
class PipePrinter {
public:
    PipePrinter(const char* name, DWORD buffer)
        : m_server(CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, buffer, buffer,
                                    0, nullptr))
    {
    }
    bool Ok() const { return m_server.IsValid(); }
    // Everything the pipe holds now.
    std::string TakeWaiting()
    {
        std::string got;
        DWORD avail = 0;
        while (PeekNamedPipe(m_server.Get(), nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
            std::string part;
            if (!Read(&part, 5000)) break;
            got += part;
        }
        return got;
    }
    // What arrives within ms, up to want bytes.
    std::string Receive(size_t want, DWORD ms)
    {
        std::string got;
        const ULONGLONG end = GetTickCount64() + ms;
        while (got.size() < want && GetTickCount64() < end) {
            std::string part;
            if (!Read(&part, (DWORD)(end - GetTickCount64()))) break;
            got += part;
        }
        return got;
    }
    // Takes the port's next open, after its close.
    void Reconnect()
    {
        DisconnectNamedPipe(m_server.Get());
        memset(&m_connect, 0, sizeof m_connect);
        m_connect.hEvent = m_connectEvent.Get();
        ConnectNamedPipe(m_server.Get(), &m_connect);
    }

private:
    bool Read(std::string* out, DWORD ms)
    {
        OVERLAPPED ov = {};
        CScopedHandle ev(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        ov.hEvent = ev.Get();
        char buf[4096];
        DWORD n = 0;
        if (!ReadFile(m_server.Get(), buf, sizeof buf, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) return false;
        if (WaitForSingleObject(ev.Get(), ms) != WAIT_OBJECT_0) {
            CancelIoEx(m_server.Get(), &ov);
            GetOverlappedResult(m_server.Get(), &ov, &n, TRUE);
            out->assign(buf, n);
            return n > 0;
        }
        if (!GetOverlappedResult(m_server.Get(), &ov, &n, FALSE)) return false;
        out->assign(buf, n);
        return n > 0;
    }

    CScopedHandle m_server;
    CScopedHandle m_connectEvent{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED m_connect = {};
};

// Sets *flag to 1 after ms, as the print worker's stop request comes in the middle of a job.
struct LateStop {
    volatile LONG* flag;
    DWORD ms;
    CPortThread thread;

    static unsigned __stdcall Run(void* p)
    {
        LateStop& s = *static_cast<LateStop*>(p);
        Sleep(s.ms);
        InterlockedExchange(s.flag, 1);
        return 0;
    }
    LateStop(volatile LONG* f, DWORD after) : flag(f), ms(after) { EXPECT_TRUE(thread.Start(Run, this)); }
    ~LateStop() { thread.Join(5000, false); }
};
}

// A device that stops taking bytes: the write is given up after its line time at 9600 baud plus the
// margin, the job fails, and the rest of the job is not waited for. The next job on the port goes out
// whole.
TEST(SerialPort, AWriteThePrinterDoesNotTakeInTimeFailsTheJobAndTheRestIsNotWaitedFor)
{
    const char* name = "\\\\.\\pipe\\kesto_serial_stall";
    PipePrinter printer(name, 1);
    ASSERT_TRUE(printer.Ok());
    const int before = CountThreads();
    {
        CSerialPort port(name, 9600);
        ASSERT_EQ(port.OpenPort(), 0);
        EXPECT_EQ(port.InitializePort(), 0); // the serial-only calls fail, as on a parallel port
        const std::string stalled(600, 'S');
        Stopwatch sw;
        // 600 bytes at 960 a second, plus 5 s.
        EXPECT_EQ(port.SendData(stalled.data(), (int)stalled.size(), 1), 4);
        EXPECT_GE(sw.Ms(), 5500u);
        EXPECT_LT(sw.Ms(), 7500u);
        EXPECT_EQ(port.GetPendingSize(), 0);

        // Whatever the cancelled write left in the pipe is read away: a start of the bytes, no more.
        const std::string got = printer.TakeWaiting();
        EXPECT_LE(got.size(), stalled.size());
        EXPECT_EQ(got, stalled.substr(0, got.size()));

        // The rest of the job fails at once and is not written.
        const std::string next = "\x1b@next job\r\n\x1bi\x1b@";
        Stopwatch rest;
        EXPECT_EQ(port.SendData(next.data(), (int)next.size(), 1), 4);
        EXPECT_LT(rest.Ms(), 500u);
        EXPECT_EQ(printer.Receive(next.size(), 500), "");
        EXPECT_EQ(port.GetJobResult(), 4);
        port.ClosePort();

        // A new job on the port writes again, and this time the printer reads.
        printer.Reconnect();
        ASSERT_EQ(port.OpenPort(), 0);
        EXPECT_EQ(port.InitializePort(), 0);
        EXPECT_EQ(port.GetJobResult(), 0);
        struct Reader {
            PipePrinter* printer;
            size_t want;
            std::string got;
            static unsigned __stdcall Run(void* p)
            {
                Reader& r = *static_cast<Reader*>(p);
                r.got = r.printer->Receive(r.want, 10000);
                return 0;
            }
        } reader{&printer, next.size(), {}};
        CPortThread reading;
        ASSERT_TRUE(reading.Start(Reader::Run, &reader));
        EXPECT_EQ(port.SendData(next.data(), (int)next.size(), 1), 0);
        EXPECT_TRUE(reading.Join(15000, false));
        EXPECT_EQ(reader.got, next);
        port.ClosePort();
    }
    EXPECT_EQ(CountThreads(), before);
}

// The stop request of the job's holder ends a write the printer does not take, without its bound.
TEST(SerialPort, TheJobsStopEndsAWriteThePrinterDoesNotTake)
{
    const char* name = "\\\\.\\pipe\\kesto_serial_stop";
    PipePrinter printer(name, 1);
    ASSERT_TRUE(printer.Ok());
    volatile LONG stop = 0;
    CPrinterLockHold job(0, INFINITE, &stop);
    ASSERT_TRUE(job.IsHeld());
    CSerialPort port(name, 9600);
    ASSERT_EQ(port.OpenPort(), 0);
    port.InitializePort();
    const std::string stalled(600, 'S');
    LateStop late(&stop, 500);
    Stopwatch sw;
    EXPECT_EQ(port.SendData(stalled.data(), (int)stalled.size(), 1), 4);
    EXPECT_GE(sw.Ms(), 450u);
    EXPECT_LT(sw.Ms(), 2000u);
    EXPECT_EQ(port.GetJobResult(), 4);
}

namespace {
// What the driver holds for the line, over the milliseconds since the job's last write began: a count,
// or false when there is none to read.
typedef bool (*QueueScript)(ULONGLONG ms, DWORD* queued);

// A serial port whose driver counts what it holds (the pipe it writes to counts nothing).
class CCountingPort : public CSerialPort {
public:
    CCountingPort(const char* name, int baud, QueueScript script) : CSerialPort(name, baud), m_script(script) {}
    void StartClock() { m_start = GetTickCount64(); }

protected:
    bool ReadOutQueue(DWORD* queued) override { return m_script(GetTickCount64() - m_start, queued); }

private:
    QueueScript m_script;
    ULONGLONG m_start = GetTickCount64();
};

// 4000 bytes going out at 500 a second for 8 s: a 115200-baud line's time for them is 0.35 s, and
// with the margin 5.35 s.
DWORD Shrinking(ULONGLONG ms) { return ms >= 8000 ? 0 : (DWORD)(4000 - ms / 2); }
}

// The job's end waits while the driver still holds bytes of it: as long as they go out, however slowly;
// a line that stops, a count that can no longer be read, or the job's stop fail the job; a port that
// counts nothing has only its writes to go by.
TEST(SerialPort, TheJobsEndWaitsForTheLineAsLongAsItMoves)
{
    struct Case {
        const char* name;
        QueueScript script;
        DWORD stopAfterMs;      // 0: no stop
        int result;
        ULONGLONG atLeastMs, belowMs;
    };
    const Case cases[] = {
        {"slow but steady", [](ULONGLONG ms, DWORD* q) { *q = Shrinking(ms); return true; }, 0, 0, 7800, 10000},
        // Stuck at 3500 from 1 s: fails the time of those 3500 bytes plus 5 s after its last move.
        {"stops moving", [](ULONGLONG ms, DWORD* q) { *q = ms < 1000 ? Shrinking(ms) : 3500; return true; }, 0, 4, 6000,
         8000},
        {"count lost", [](ULONGLONG ms, DWORD* q) { *q = 2000; return ms < 500; }, 0, 4, 450, 1500},
        {"stop requested", [](ULONGLONG, DWORD* q) { *q = 2000; return true; }, 500, 4, 450, 1500},
        {"counts nothing", [](ULONGLONG, DWORD*) { return false; }, 0, 0, 0, 500},
        {"already sent", [](ULONGLONG, DWORD* q) { *q = 0; return true; }, 0, 0, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = "\\\\.\\pipe\\kesto_serial_drain";
        PipePrinter printer(name, 4096);
        ASSERT_TRUE(printer.Ok());
        volatile LONG stop = 0;
        CPrinterLockHold job(0, INFINITE, &stop);
        CCountingPort port(name, 115200, c.script);
        ASSERT_EQ(port.OpenPort(), 0);
        port.InitializePort();
        port.SetLastJob(1);
        std::unique_ptr<LateStop> late(c.stopAfterMs ? new LateStop(&stop, c.stopAfterMs) : nullptr);
        const std::string end = "\x1b@";
        port.StartClock();
        Stopwatch sw;
        EXPECT_EQ(port.SendData(end.data(), (int)end.size(), 1), c.result);
        EXPECT_GE(sw.Ms(), c.atLeastMs);
        EXPECT_LT(sw.Ms(), c.belowMs);
        EXPECT_EQ(port.GetJobResult(), c.result);
        EXPECT_EQ(printer.TakeWaiting(), end);
        port.ClosePort();
    }
}

TEST(SerialPort, SecondOpenOfAHeldDeviceFails)
{
    const char* name = "\\\\.\\pipe\\kesto_serial_busy";
    CScopedHandle server(CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(server.IsValid());
    CSerialPort first(name, 9600);
    ASSERT_EQ(first.OpenPort(), 0);
    CSerialPort second(name, 9600);
    Stopwatch sw;
    EXPECT_EQ(second.OpenPort(), 3); // every attempt finds the device taken
    EXPECT_GE(sw.Ms(), 250u);
    EXPECT_LT(sw.Ms(), 1500u);
}

TEST(SerialPort, NullNameCannotOpen)
{
    CSerialPort port(nullptr, 19200);
    EXPECT_EQ(port.OpenPort(), 3);
}

TEST_F(WinsockTest, LanHostThatDoesNotResolve)
{
    CSocketPort port("no-such-printer.invalid", 9100);
    Stopwatch sw;
    EXPECT_EQ(port.OpenPort(), 3);
    EXPECT_LT(sw.Ms(), 3000u);
    EXPECT_EQ(port.SendData("x", 1, 1), 3);
    port.ClosePort();
}

TEST_F(WinsockTest, LanNothingListeningFailsWithinTheConnectBound)
{
    CSocketPort port("127.0.0.1", ClosedLoopbackPort());
    Stopwatch sw;
    EXPECT_EQ(port.OpenPort(), 3);
    EXPECT_LT(sw.Ms(), 3500u);
    EXPECT_EQ(port.InitializePort(), 3);
}

TEST_F(WinsockTest, LanPortWithoutAConnection)
{
    CSocketPort port(nullptr, 9100);
    EXPECT_EQ(port.OpenPort(), 3);
    EXPECT_EQ(port.InitializePort(), 3);
    EXPECT_EQ(port.SendData("x", 1, 0), 3);
}

namespace {
// A loopback listener on a given port, for telling whether a connection was made to it.
class Listener {
public:
    explicit Listener(int port)
    {
        if (port <= 0) return;
        m_socket.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        BOOL reuse = TRUE;
        setsockopt(m_socket.Get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((u_short)port);
        m_ok = bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_socket.Get(), 4) == 0;
    }
    bool Ok() const { return m_ok; }
    // Whether a connection came within ms; it is taken and closed at once.
    bool Accepted(long ms)
    {
        if (!m_ok) return false;
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(m_socket.Get(), &rd);
        timeval tv = {ms / 1000, (ms % 1000) * 1000};
        if (select(0, &rd, nullptr, nullptr, &tv) != 1) return false;
        CSocketHandle peer(accept(m_socket.Get(), nullptr, nullptr));
        return peer.IsValid();
    }

private:
    CSocketHandle m_socket;
    bool m_ok = false;
};
}

// A port number from the settings file outside 1-65535 would be cut to 16 bits and reach another
// service (70000 is 4464): it fails the open without a connection anywhere, while the ends of the
// range are used as they stand.
TEST_F(WinsockTest, LanPortOutsideTheTcpRangeFailsTheOpenWithoutAConnection)
{
    struct Case {
        int port;
        int result;
        int watched; // where a connection would land: the number itself, or what 16 bits make of it
    };
    const Case cases[] = {
        {0, 3, 0}, {-1, 3, 65535}, {65536, 3, 0}, {70000, 3, 4464}, {1, 0, 1}, {65535, 0, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        Listener listener(c.watched);
        if (c.watched > 0) {
            ASSERT_TRUE(listener.Ok()) << "cannot listen on " << c.watched;
        }
        CSocketPort port("127.0.0.1", c.port);
        Stopwatch sw;
        EXPECT_EQ(port.OpenPort(), c.result);
        if (c.result != 0) {
            EXPECT_LT(sw.Ms(), 500u);
            EXPECT_EQ(port.SendData("x", 1, 1), 3);
        }
        EXPECT_EQ(listener.Accepted(c.result == 0 ? 3000 : 300), c.result == 0);
        port.ClosePort();
    }
}

TEST(SpoolerPort, OfflineCheckReadsTheRegistry)
{
    struct Case {
        const char* name;
        int kind; // 0 no key, 1 key without Attributes, 2 Attributes as text, 3 DWORD value
        DWORD attributes;
        BOOL usable;
    };
    const Case cases[] = {
        {"no registry entry", 0, 0, FALSE},
        {"entry without Attributes", 1, 0, FALSE},
        {"Attributes not a number", 2, 0, FALSE},
        {"work offline", 3, 0x400, FALSE},
        {"work offline among others", 3, 0x440, FALSE},
        {"online", 3, 0x40, TRUE},
        {"no attributes set", 3, 0, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = "KestoUnitTestPrinter";
        if (c.kind == 0) {
            EXPECT_EQ(CUSBPort::CanUseUSBPrinter(name), c.usable);
            continue;
        }
        PrinterKey key(name);
        ASSERT_TRUE(key.Ok());
        if (c.kind == 2) key.SetText("Attributes", "1024");
        if (c.kind == 3) key.SetDword("Attributes", c.attributes);
        EXPECT_EQ(CUSBPort::CanUseUSBPrinter(name), c.usable);
    }
}

TEST(SpoolerPort, UnusablePrintersFailTheOpenBeforeTheSpooler)
{
    PrinterKey offline("KestoUnitOffline");
    offline.SetDword("Attributes", 0x400);
    const std::string longName(300, 'P');
    const char* names[] = {"KestoUnitOffline", "KestoNoSuchPrinter", longName.c_str(), ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        CUSBPort port(name);
        EXPECT_EQ(port.OpenPort(), 3);
        EXPECT_EQ(port.InitializePort(), 3);
        EXPECT_EQ(port.SendData("x", 1, 1), 3);
        port.ClosePort();
    }
    CUSBPort none(nullptr);
    EXPECT_EQ(none.OpenPort(), 3);
}

namespace {
unsigned __stdcall WaitForStop(void* param)
{
    WaitForSingleObject(static_cast<HANDLE>(param), INFINITE);
    return 0;
}

unsigned __stdcall ReadForever(void* param)
{
    char b;
    DWORD n;
    ReadFile(static_cast<HANDLE>(param), &b, 1, &n, nullptr); // nobody ever writes
    return 0;
}
}

TEST(PortThread, JoinIsBoundedAndTerminateEndsAStuckThread)
{
    const int before = CountThreads();
    CScopedHandle never(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    CPortThread t;
    ASSERT_TRUE(t.Start(WaitForStop, never.Get()));
    Stopwatch sw;
    EXPECT_FALSE(t.Join(200, true));
    EXPECT_GE(sw.Ms(), 190u);
    EXPECT_TRUE(t.IsRunning());
    DWORD error = 0;
    EXPECT_TRUE(t.Terminate(&error));
    EXPECT_LT(sw.Ms(), 3000u);
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(CountThreads(), before);
}

TEST(PortThread, CancelEndsABlockingRead)
{
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    CScopedHandle r(readEnd), w(writeEnd);
    CPortThread t;
    ASSERT_TRUE(t.Start(ReadForever, r.Get()));
    Sleep(100);
    Stopwatch sw;
    DWORD error = 0;
    EXPECT_TRUE(t.Terminate(&error));
    EXPECT_FALSE(t.IsStarted());
    EXPECT_LT(sw.Ms(), 2000u);
}

TEST(PortThread, JoinOfAFinishedThread)
{
    CScopedHandle set(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    CPortThread t;
    ASSERT_TRUE(t.Start(WaitForStop, set.Get()));
    EXPECT_TRUE(t.Join(2000, false));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.Join(0, false));
    EXPECT_FALSE(t.Start(nullptr, nullptr));
}

TEST(PortHandles, MovedHandleIsClosedOnce)
{
    HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        CScopedHandle a(raw);
        CScopedHandle b(std::move(a));
        EXPECT_FALSE(a.IsValid());
        EXPECT_EQ(b.Get(), raw);
        CScopedHandle c;
        c = std::move(b);
        EXPECT_EQ(c.Get(), raw);
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(raw, &flags)); // closed by c alone
    CScopedHandle invalid(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_TRUE(invalid.Reset());
}

namespace {
// Holds printer index's lock on a thread of its own until release is set.
struct LockHolder {
    int index;
    CScopedHandle held{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CScopedHandle release{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CPortThread thread;

    static unsigned __stdcall Run(void* p)
    {
        LockHolder& h = *static_cast<LockHolder*>(p);
        CPrinterLockHold turn(h.index, INFINITE, nullptr);
        SetEvent(h.held.Get());
        WaitForSingleObject(h.release.Get(), 30000);
        return 0;
    }
    explicit LockHolder(int i) : index(i)
    {
        EXPECT_TRUE(thread.Start(Run, this));
        EXPECT_EQ(WaitForSingleObject(held.Get(), 5000), WAIT_OBJECT_0);
    }
    ~LockHolder()
    {
        SetEvent(release.Get());
        thread.Join(5000, false);
    }
};
}

// A job holds its printer's lock; the other user of that printer waits for it within its bound or until
// it is told to stop, and the other printer is free meanwhile.
TEST(PrinterLock, ASecondUserWaitsItsBoundOrItsStopAndTheOtherPrinterIsFree)
{
    LockHolder job(0);
    {
        CPrinterLockHold other(1, 0, nullptr);
        EXPECT_TRUE(other.IsHeld());
    }
    Stopwatch sw;
    EXPECT_FALSE(CPrinterLockHold(0, 400, nullptr).IsHeld());
    EXPECT_GE(sw.Ms(), 380u);
    EXPECT_LT(sw.Ms(), 2000u);
    volatile LONG stop = 1;
    Stopwatch stopped;
    EXPECT_FALSE(CPrinterLockHold(0, INFINITE, &stop).IsHeld());
    EXPECT_LT(stopped.Ms(), 200u);
    // Once the job ends the waiting user gets its turn.
    SetEvent(job.release.Get());
    EXPECT_TRUE(CPrinterLockHold(0, 5000, nullptr).IsHeld());
    EXPECT_FALSE(CPrinterLock::Acquire(7, 0, nullptr));
}

namespace {
unsigned __stdcall TakeAndEnd(void* p)
{
    return CPrinterLock::Acquire(*static_cast<int*>(p), 0, nullptr) ? 0 : 1;
}
}

// A lock whose holder ended without releasing it (a thread ended by force in mid-job) is taken, once.
TEST(PrinterLock, AnAbandonedLockIsTakenOnce)
{
    int index = 1;
    CPortThread gone;
    ASSERT_TRUE(gone.Start(TakeAndEnd, &index));
    ASSERT_TRUE(gone.Join(5000, false));
    EXPECT_TRUE(CPrinterLock::Acquire(1, 5000, nullptr));
    CPrinterLock::Release(1);
    LockHolder next(1);  // holds it within its 5 s only when the release above freed it
}
