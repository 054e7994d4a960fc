// The report worker's stop at exit while a report is in flight: a thread left running keeps the
// HTTPS client and shop fields it is using, and finishes its request after the destructor.
#include "CBaseCtrlProcess.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "FileUtil.h"
#include "KestoProcess.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <new>
#include <string>

namespace {
bool WaitForLog(const std::string& text, size_t from, DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (TestLogText().find(text, from) != std::string::npos) return true;
        Sleep(50);
    }
    return false;
}

// A TCP listener on 127.0.0.1 that takes a connection and says nothing: a webhook that hangs.
class CSilentServer {
public:
    CSilentServer() : m_listen(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen.Get(), 4);
        int len = sizeof addr;
        getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    int Port() const { return m_port; }
    // Waits for the client's connection and keeps it open.
    bool Accept(int seconds)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_listen.Get(), &set);
        timeval tv = { seconds, 0 };
        if (select(0, &set, nullptr, nullptr, &tv) != 1) return false;
        m_client.Reset(accept(m_listen.Get(), nullptr, nullptr));
        return m_client.IsValid();
    }
    void CloseClient() { m_client.Reset(); }

private:
    CSocketHandle m_listen;
    CSocketHandle m_client;
    int m_port = 0;
};

// Static storage, as the program's global worker has: the object's memory outlives its destructor.
alignas(CToastCtrlProcess) unsigned char g_workerStorage[sizeof(CToastCtrlProcess)];

TEST(ReportWorkerStopTest, ThreadLeftRunningKeepsItsClientAndFinishesItsRequest)
{
    StartTestLog();
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    lstrcpynA(g_szProgramFolder, GetModuleFolder(), MAX_PATH);
    CSilentServer server;
    CString ini = GetModuleFolder() + "\\KestoEndpoints.ini";
    CString base;
    base.Format("https://localhost:%d", server.Port());
    ASSERT_TRUE(WritePrivateProfileStringA("WEBHOOK", "BaseUrl", base, ini));
    ASSERT_TRUE(WritePrivateProfileStringA("WEBHOOK", "HookPath", "/services/a/b/c", ini));

    const size_t from = TestLogText().size();
    CToastCtrlProcess* worker = new (g_workerStorage) CToastCtrlProcess;
    ASSERT_EQ(worker->PushToastQueueCtrlData(0, "in flight"), 1);
    ASSERT_EQ(worker->StartCtrlProcess(), 0);
    // The worker is inside its request: connected, waiting for the handshake's answer (10 s).
    ASSERT_TRUE(server.Accept(30));
    const int leftBefore = CBaseCtrlProcess::GetThreadsLeftRunning();
    worker->~CToastCtrlProcess();
    EXPECT_EQ(CBaseCtrlProcess::GetThreadsLeftRunning(), leftBefore + 1);
    EXPECT_TRUE(WaitForLog("[WARN ] [CToastCtrlProcess::~CToastCtrlProcess] Thread still running, HTTPS client and "
                           "shop information left to the process end", from, 1000));
    // The webhook gives up: the thread finishes its request with the client it still has, then ends.
    server.CloseClient();
    EXPECT_TRUE(WaitForLog("[ERROR] [CToastCtrlProcess::ToastRequest_Blocked] SSL_Request returned : FAIL", from, 15000));
    EXPECT_TRUE(WaitForLog("[ERROR] [CToastCtrlProcess::ThreadToastCtrlProcess] ToastRequest_Blocked FAIL", from, 5000));
    EXPECT_TRUE(WaitForLog("[CToastCtrlProcess::ThreadToastCtrlProcess] Set Thread Exit Event... End Thread", from, 5000));
    EXPECT_EQ(TestLogText().find("/services/a/b/c", from), std::string::npos);
    DeleteFileA(ini);
    WSACleanup();
}
}
