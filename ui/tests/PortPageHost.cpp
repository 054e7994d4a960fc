// Test host of the printer port page, run under Wine: the page as a child of a plain 650 x 438 window,
// filled from a record file, driven by one command a line on stdin with one answer line on stdout.
//   kesto_port_page_host RECORD.ini LOGDIR
// The record file holds a [RECORD] section with the PRINT_INFO keys (Name, OrderSheetUse, PaymentUse,
// PortType, SerialPort, SerialPortNo, SerialBaudRate, LanIP, LanPort, USBPrintName, LineFeed) and Skip,
// the comma-separated skip-port list set before the record is shown.
//   fill PATH               skip list and record from another file, then SettingPrintInfo: "ok R"
//   read                    GetUIPrintInfo as one JSON object
//   state                   {"type", "order", "payment", "name", "skip"} of the page members
//   items ID                {"items": [...], "sel": N} of list ID
//   select ID TEXT          selects the item of exactly that text: "ok" | "none"
//   skip A,B                sets the skip-port list ("-" for an empty one)
//   serial SELECT N         UpdateUISerialPortList(SELECT, N) ("-" for an empty SELECT): "result R"
//   usb NAME                UpdateUIUSBPrintList(NAME) ("-" for empty): "result R"
//   refresh N               RefreshSerialPortList(N)
//   selected                GetSelectSerialPort: "port R TEXT"
//   null                    SettingPrintInfo and GetUIPrintInfo with NULL: "null R1 R2"
//   click ID | key ID VK | syskey ID VK | chars ID TEXT | focus ID    input posted to control ID
//   visible ID              "visible 0|1"
//   pixel X Y               the colour the page shows at page pixel (X, Y), painted: "pixel RRGGBB"
//   settext ID TEXT         sets the text of control ID (\r and \n written out)
//   select-all ID | clear ID    edit selection of everything / empty text
//   drop ID | undrop ID     opens / closes list ID
//   paint                   repaints the host and the page at once
//   dosdevice NAME TARGET | undosdevice NAME   a DOS device of this process (DefineDosDevice)
//   rect                    the page's screen rectangle "rect X Y W H"
//   quit
#include "CDlgPrintSettingSub.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "CZRTThread.h"
#include "PrintSettingSubRes.h"
#include "TextFormat.h"
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {
const char kHostClass[] = "KestoPortPageHost";
const UINT WM_HOST_MARK = WM_APP + 1; // posted after test input; the reader waits until it is handled
const DWORD kCommandTimeoutMs = 60000;

HWND g_host = nullptr;
CDlgPrintSettingSub* g_page = nullptr;
HANDLE g_marked = nullptr;

std::string Utf8(const CString& text) { return AnsiToUtf8(text).str(); }

std::string ToAnsi(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide((size_t)(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    int m = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out((size_t)(m > 0 ? m : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &out[0], m, nullptr, nullptr);
    return std::string(out.c_str());
}

std::string Json(const CString& text)
{
    std::string out = "\"";
    for (char c : Utf8(text)) {
        if (c == '"' || c == '\\') out += '\\';
        if ((unsigned char)c < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", (unsigned)(unsigned char)c);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

template <size_t N> CString Field(const char (&f)[N]) { return CString(f, (int)strnlen(f, N)); }

template <size_t N> void SetField(char (&f)[N], const char* text)
{
    memset(f, 0, N);
    strncpy(f, text, N - 1);
}

std::string Arg(const std::string& s) { return s == "-" ? std::string() : s; }

void SetSkipList(const std::string& list)
{
    g_page->m_arrSkipPort.RemoveAll();
    std::istringstream in(Arg(list));
    std::string port;
    while (std::getline(in, port, ','))
        if (!port.empty()) g_page->m_arrSkipPort.Add(port.c_str());
}

int FillFromFile(const std::string& path)
{
    char full[MAX_PATH];
    GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    auto text = [&](const char* key) {
        char buf[512] = {};
        GetPrivateProfileStringA("RECORD", key, "", buf, sizeof buf, full);
        return std::string(buf);
    };
    auto number = [&](const char* key) { return (int32_t)GetPrivateProfileIntA("RECORD", key, 0, full); };
    PRINT_INFO info;
    memset(&info, 0, sizeof info);
    SetField(info.Name, text("Name").c_str());
    info.OrderSheetUse = number("OrderSheetUse");
    info.PaymentUse = number("PaymentUse");
    info.PortType = number("PortType");
    SetField(info.SerialPort, text("SerialPort").c_str());
    info.SerialPortNo = number("SerialPortNo");
    info.SerialBaudRate = number("SerialBaudRate");
    SetField(info.LanIP, text("LanIP").c_str());
    info.LanPort = number("LanPort");
    SetField(info.USBPrintName, text("USBPrintName").c_str());
    info.LineFeed = number("LineFeed");
    SetSkipList(text("Skip"));
    return g_page->SettingPrintInfo(&info);
}

std::string Record()
{
    PRINT_INFO info;
    memset(&info, 0x5A, sizeof info); // every field must be written by the page
    int r = g_page->GetUIPrintInfo(&info);
    char head[512];
    snprintf(head, sizeof head,
             "{\"result\": %d, \"OrderSheetUse\": %d, \"PaymentUse\": %d, \"PortType\": %d, \"SerialPortNo\": %d, "
             "\"SerialBaudRate\": %d, \"LanPort\": %d, \"LineFeed\": %d, ",
             r, info.OrderSheetUse, info.PaymentUse, info.PortType, info.SerialPortNo, info.SerialBaudRate, info.LanPort,
             info.LineFeed);
    // A text without its terminator inside the field shows as null.
    auto text = [](const char* f, size_t n) { return memchr(f, 0, n) ? Json(CString(f)) : std::string("null"); };
    return std::string(head) + "\"Name\": " + text(info.Name, sizeof info.Name) +
           ", \"SerialPort\": " + text(info.SerialPort, sizeof info.SerialPort) +
           ", \"LanIP\": " + text(info.LanIP, sizeof info.LanIP) +
           ", \"USBPrintName\": " + text(info.USBPrintName, sizeof info.USBPrintName) + "}";
}

std::string Items(int id)
{
    HWND list = GetDlgItem(*g_page, id);
    if (!list) return "no control";
    std::string out = "{\"items\": [";
    int count = (int)SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        char buf[600] = {};
        SendMessageA(list, CB_GETLBTEXT, (WPARAM)i, (LPARAM)buf);
        out += (i ? ", " : "") + Json(CString(buf));
    }
    return out + "], \"sel\": " + std::to_string((int)SendMessageA(list, CB_GETCURSEL, 0, 0)) + "}";
}

std::string State()
{
    std::string skip = "[";
    for (INT_PTR i = 0; i < g_page->m_arrSkipPort.GetSize(); ++i) skip += (i ? ", " : "") + Json(g_page->m_arrSkipPort[i]);
    return "{\"type\": " + std::to_string(g_page->m_nPortType) + ", \"order\": " +
           std::to_string(g_page->m_nOrderSheetUse) + ", \"payment\": " + std::to_string(g_page->m_nPaymentUse) +
           ", \"name\": " + Json(g_page->m_strPageName) + ", \"skip\": " + skip + "]}";
}

// "\\r" and "\\n" of a command line as the characters.
std::string Unescape(std::string text)
{
    for (const char* esc : { "\\r", "\\n" })
        for (size_t at; (at = text.find(esc)) != std::string::npos;) text.replace(at, 2, esc[1] == 'r' ? "\r" : "\n");
    return text;
}

// Runs on the UI thread: everything that reads or changes the page.
std::string RunOnPage(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "fill") {
        std::string path;
        std::getline(in >> std::ws, path);
        return "ok " + std::to_string(FillFromFile(path));
    }
    if (cmd == "read") return Record();
    if (cmd == "state") return State();
    if (cmd == "null")
        return "null " + std::to_string(g_page->SettingPrintInfo(nullptr)) + " " +
               std::to_string(g_page->GetUIPrintInfo(nullptr));
    if (cmd == "skip") {
        std::string list;
        in >> list;
        SetSkipList(list);
        return "ok";
    }
    if (cmd == "serial") {
        std::string select;
        int skip = 0;
        in >> select >> skip;
        return "result " + std::to_string(g_page->UpdateUISerialPortList(ToAnsi(Arg(select)).c_str(), skip));
    }
    if (cmd == "usb") {
        std::string name;
        std::getline(in >> std::ws, name);
        return "result " + std::to_string(g_page->UpdateUIUSBPrintList(ToAnsi(Arg(name)).c_str()));
    }
    if (cmd == "refresh") {
        int skip = 0;
        in >> skip;
        g_page->RefreshSerialPortList(skip);
        return "ok";
    }
    if (cmd == "selected") {
        CString port;
        int r = g_page->GetSelectSerialPort(port);
        return "port " + std::to_string(r) + " " + Utf8(port);
    }
    if (cmd == "dosdevice" || cmd == "undosdevice") {
        std::string name, target;
        in >> name >> target;
        DWORD flags = DDD_RAW_TARGET_PATH | (cmd == "undosdevice" ? DDD_REMOVE_DEFINITION : 0);
        BOOL ok = DefineDosDeviceA(flags, name.c_str(), target.empty() ? nullptr : target.c_str());
        return "ok " + std::to_string(ok ? 0 : (int)GetLastError());
    }
    if (cmd == "rect") {
        RECT rc;
        GetWindowRect(*g_page, &rc);
        return "rect " + std::to_string(rc.left) + " " + std::to_string(rc.top) + " " +
               std::to_string(rc.right - rc.left) + " " + std::to_string(rc.bottom - rc.top);
    }
    if (cmd == "pixel") {
        POINT pt = {};
        in >> pt.x >> pt.y;
        // Paints still owed first: this thread paints only once its queue is empty, and commands
        // can come one after another ahead of that. Read from the window showing the point (a
        // control, mostly) rather than the screen, which takes the painted pixels later still.
        RedrawWindow(*g_page, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        HWND at = ChildWindowFromPointEx(*g_page, pt, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!at) at = *g_page;
        MapWindowPoints(*g_page, at, &pt, 1);
        HDC dc = GetDC(at);
        COLORREF c = GetPixel(dc, pt.x, pt.y);
        ReleaseDC(at, dc);
        char out[32];
        snprintf(out, sizeof out, "pixel %02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
        return out;
    }
    if (cmd == "paint") {
        RedrawWindow(g_host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return "ok";
    }
    int id = 0;
    in >> id;
    HWND control = GetDlgItem(*g_page, id);
    if (!control) return "no control";
    if (cmd == "items") return Items(id);
    if (cmd == "drop" || cmd == "undrop") {
        SendMessageA(control, CB_SHOWDROPDOWN, cmd == "drop", 0);
        return "ok";
    }
    if (cmd == "select-all") {
        SendMessageA(control, EM_SETSEL, 0, -1);
        return "ok";
    }
    if (cmd == "clear") {
        SetWindowTextA(control, "");
        return "ok";
    }
    if (cmd == "settext") {
        std::string text;
        std::getline(in >> std::ws, text);
        SetWindowTextA(control, ToAnsi(Unescape(text)).c_str());
        return "ok";
    }
    if (cmd == "visible") return std::string("visible ") + (IsWindowVisible(control) ? "1" : "0");
    if (cmd == "focus") {
        SetFocus(control);
        return "ok";
    }
    if (cmd == "select") {
        std::string text;
        std::getline(in >> std::ws, text);
        std::string ansi = ToAnsi(text);
        int index = (int)SendMessageA(control, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)ansi.c_str());
        if (index == CB_ERR) return "none";
        SendMessageA(control, CB_SETCURSEL, (WPARAM)index, 0);
        InvalidateRect(control, nullptr, TRUE);
        return "ok";
    }
    return "unknown";
}

LRESULT CALLBACK HostProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COPYDATA: {
        const COPYDATASTRUCT* cds = (const COPYDATASTRUCT*)lParam;
        std::string* answer = (std::string*)cds->dwData;
        *answer = RunOnPage(std::string((const char*)cds->lpData, cds->cbData));
        return TRUE;
    }
    case WM_HOST_MARK:
        SetEvent(g_marked);
        return 0;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hWnd, &rc);
        HBRUSH brush = CreateSolidBrush(RGB(26, 26, 29));
        FillRect((HDC)wParam, &rc, brush);
        DeleteObject(brush);
        return TRUE;
    }
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

LPARAM Centre(HWND w)
{
    RECT rc;
    GetClientRect(w, &rc);
    return MAKELPARAM(rc.right / 2, rc.bottom / 2);
}

// Runs on the reader thread: input is posted as the staff's would arrive, then the mark waits for it.
bool PostInput(const std::string& line, std::string* answer)
{
    std::istringstream in(line);
    std::string cmd;
    int id = 0;
    in >> cmd >> id;
    if (cmd != "click" && cmd != "key" && cmd != "syskey" && cmd != "chars") return false;
    HWND c = GetDlgItem(*g_page, id);
    if (!c) {
        *answer = "no control";
        return true;
    }
    if (cmd == "click") {
        PostMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, Centre(c));
        PostMessageA(c, WM_LBUTTONUP, 0, Centre(c));
    } else if (cmd == "chars") {
        std::string rest;
        std::getline(in >> std::ws, rest);
        for (unsigned char ch : ToAnsi(rest)) PostMessageA(c, WM_CHAR, ch, 1);
    } else {
        int vk = 0;
        in >> vk;
        bool sys = cmd == "syskey";
        PostMessageA(c, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, (WPARAM)vk, sys ? (1 | (1 << 29)) : 1);
        PostMessageA(c, sys ? WM_SYSKEYUP : WM_KEYUP, (WPARAM)vk, 0xC0000001);
    }
    ResetEvent(g_marked);
    PostMessageA(g_host, WM_HOST_MARK, 0, 0);
    *answer = WaitForSingleObject(g_marked, kCommandTimeoutMs) == WAIT_OBJECT_0 ? "ok" : "timeout";
    return true;
}

int ReadCommands(void*)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "quit") break;
        std::string answer;
        if (!PostInput(line, &answer)) {
            COPYDATASTRUCT cds = { (ULONG_PTR)&answer, (DWORD)line.size(), (PVOID)line.c_str() };
            DWORD_PTR r = 0;
            if (!SendMessageTimeoutA(g_host, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_NORMAL, kCommandTimeoutMs, &r))
                answer = "timeout";
        }
        printf("%s\n", answer.c_str());
        fflush(stdout);
    }
    PostMessageA(g_host, WM_CLOSE, 0, 0);
    return 0;
}

// The page's own loop duty: each message goes through the PreTranslateMessage of its window and parents.
void RunMessageLoop()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        BOOL handled = FALSE;
        for (HWND w = msg.hwnd; w && !handled && w != g_host; w = GetParent(w))
            if (CWnd* cw = CWnd::FromHandlePermanent(w)) handled = cw->PreTranslateMessage(&msg);
        if (!handled) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: kesto_port_page_host RECORD.ini LOGDIR\n");
        return 2;
    }
    g_Log.Init("KESTO_PORT_PAGE_", argv[2]);
    CGdiplusSession gdiplus;
    CScopedHandle marked(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    g_marked = marked.Get();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kHostClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
    g_host = CreateWindowExA(0, kHostClass, "KestoPortPageHost", WS_POPUP | WS_VISIBLE, 100, 100, 650, 438, nullptr,
                             nullptr, wc.hInstance, nullptr);
    CDlgPrintSettingSub page;
    g_page = &page;
    if (!g_host || !page.Create(IDD_PRINT_SETTING_SUB, CWnd::FromHandle(g_host))) {
        printf("create failed\n");
        return 1;
    }
    int filled = FillFromFile(argv[1]);
    page.ShowWindow(SW_SHOW);
    UpdateWindow(g_host);
    printf("ready %d\n", filled);
    fflush(stdout);

    CZRTThread reader(ReadCommands);
    reader.Start(nullptr);
    RunMessageLoop();
    reader.Stop();
    page.DestroyWindow();
    DestroyWindow(g_host);
    return 0;
}
