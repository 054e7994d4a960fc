// Test host of the toast window, run under Wine: reads one command a line on stdin; each toast
// command is answered on stdout once its ShowToastDialog call has returned.
//   kesto_toast_host LOGDIR
//   toast ID SECONDS TITLEFILE BODYFILE [early X Y] [probe]
//       ShowToastDialog on the UI thread with a request from the two UTF-8 files ("-" for an empty
//       text). With early (only for 0 seconds), a left-button click at client pixel (X, Y) is posted
//       to the new toast before its slide-in starts. With probe, another thread sends the UI thread a
//       WM_COPYDATA every 5 ms while the call runs, as the agent sends its events. Answer: "returned ID
//       RESULT MS" with the result and the milliseconds the call took, and with probe the longest
//       milliseconds one WM_COPYDATA waited for its answer.
//   quit   the UI thread is asked to quit (as a session end does); the host answers "bye" and ends.
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "CToastDialog.h"
#include "CZRTThread.h"
#include "TextFormat.h"
#include "WaitUtil.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {
const char kHostClass[] = "KestoToastHost";
const UINT WM_HOST_COMMAND = WM_APP + 1; // lParam: a std::string* line the UI thread owns
const UINT WM_HOST_QUIT = WM_APP + 2;

HWND g_host = nullptr;

std::string ToAnsi(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::string();
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    int m = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (m <= 0) return std::string();
    std::string out((size_t)m, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &out[0], m, nullptr, nullptr);
    return std::string(out.c_str());
}

std::string ReadText(const std::string& path)
{
    if (path == "-") return std::string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return ToAnsi(all.str());
}

template <size_t N> void CopyField(char (&field)[N], const std::string& text)
{
    lstrcpynA(field, text.c_str(), (int)N);
}

void Answer(const std::string& line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

// Sends the UI thread a WM_COPYDATA every 5 ms until asked to stop, keeping the longest wait for an
// answer; the UI thread pumps its messages until the probe has ended.
class CUiProbe {
public:
    CUiProbe() : m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
                 m_thread(Run) {}
    bool Start() { return m_stop.IsValid() && m_done.IsValid() && m_thread.Start(this); }
    // The longest wait in milliseconds.
    ULONGLONG Finish()
    {
        SetEvent(m_stop.Get());
        while (WaitForEvent(m_done.Get(), 100) == WAIT_TIMEOUT) {}
        m_thread.Stop();
        return m_longest;
    }

private:
    static int Run(void* self)
    {
        CUiProbe* p = static_cast<CUiProbe*>(self);
        char data[] = "probe";
        while (WaitForSingleObject(p->m_stop.Get(), 5) == WAIT_TIMEOUT) {
            COPYDATASTRUCT cds = {1, sizeof data, data};
            DWORD_PTR answer = 0;
            const ULONGLONG start = GetTickCountCompat();
            SendMessageTimeoutA(g_host, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_NORMAL, 30000, &answer);
            const ULONGLONG took = GetTickCountCompat() - start;
            if (took > p->m_longest) p->m_longest = took;
        }
        SetEvent(p->m_done.Get());
        return 0;
    }

    CScopedHandle m_stop;
    CScopedHandle m_done;
    ULONGLONG m_longest = 0; // written by the probe only until m_done is set
    CZRTThread m_thread;
};

void RunToast(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd, id, titleFile, bodyFile, option;
    int seconds = 0, x = 0, y = 0;
    bool early = false, probing = false;
    in >> cmd >> id >> seconds >> titleFile >> bodyFile;
    while (in >> option) {
        if (option == "early") early = static_cast<bool>(in >> x >> y);
        else if (option == "probe") probing = true;
    }
    ToastNotifyInfo request = {};
    CopyField(request.title, ReadText(titleFile));
    CopyField(request.body, ReadText(bodyFile));
    request.autoCloseSeconds = seconds;
    CUiProbe probe;
    if (probing && !probe.Start()) probing = false;
    const ULONGLONG start = GetTickCountCompat();
    int result = ShowToastDialog(&request);
    const ULONGLONG took = GetTickCountCompat() - start;
    if (early)
        if (HWND toast = FindWindowA(nullptr, "CToastDialogKestoOrder"))
            PostMessageA(toast, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    std::string answer = "returned " + id + " " + std::to_string(result) + " " + std::to_string(took);
    if (probing) answer += " " + std::to_string(probe.Finish());
    Answer(answer);
}

LRESULT CALLBACK HostProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_HOST_COMMAND) {
        std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
        RunToast(*line);
        return 0;
    }
    if (msg == WM_COPYDATA) return TRUE; // the probe's stand-in for an agent event
    if (msg == WM_HOST_QUIT) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

int ReadCommands(void*)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "quit") break;
        if (line.compare(0, 6, "toast ") == 0) PostMessageA(g_host, WM_HOST_COMMAND, 0, (LPARAM) new std::string(line));
        else Answer("unknown");
    }
    PostMessageA(g_host, WM_HOST_QUIT, 0, 0);
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: kesto_toast_host LOGDIR\n");
        return 2;
    }
    g_Log.Init("KESTO_TOAST_HOST_", argv[1]);
    // As in the program, GDI+ runs for the whole session, not only while a toast is up.
    CGdiplusSession gdiplus;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kHostClass;
    RegisterClassA(&wc);
    g_host = CreateWindowExA(0, kHostClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!g_host) {
        Answer("create failed");
        return 1;
    }
    Answer("ready");
    CZRTThread reader(ReadCommands);
    reader.Start(nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    reader.Stop();
    // A toast of 0 seconds may still be up: it goes with the host.
    CloseToastDialog();
    DestroyWindow(g_host);
    Answer("bye");
    return 0;
}
