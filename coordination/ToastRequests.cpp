// Toast requests: the records, their post to the main window and the queue drained at its end.
#include "ToastRequests.h"
#include "CSimpleLog.h"
#include "CZRTCriticalSection.h"
#include "ErrorText.h"
#include "KestoMessages.h"
#include "KestoProcess.h"
#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> g_nAlive(0);

// Never destroyed: a worker may still post while the process ends.
CZRTCriticalSection& PostLock()
{
    static CZRTCriticalSection* lock = new CZRTCriticalSection();
    return *lock;
}
// guarded by PostLock(): 1 once the main window closed its queue for toast requests
int g_bClosed = 0;
}

ToastNotifyInfo* NewToastRequest()
{
    ToastNotifyInfo* toast = static_cast<ToastNotifyInfo*>(calloc(1, sizeof(ToastNotifyInfo)));
    if (toast) ++g_nAlive;
    return toast;
}

void FreeToastRequest(ToastNotifyInfo* toast)
{
    if (!toast) return;
    free(toast);
    --g_nAlive;
}

int ToastRequestsAlive() { return g_nAlive.load(); }

bool PostToastRequest(CToastRequest toast, const char* name)
{
    if (!toast) return false;
    bool tried = false;
    DWORD error = 0;
    {
        // The post and the main window's close cannot cross: a request posted before the close is
        // in the queue the close drains, and none is posted after it.
        CZRTCriticalAutoRelease hold(&PostLock());
        HWND wnd = g_hMainWnd;
        if (!g_bClosed && wnd && IsWindow(wnd)) {
            tried = true;
            if (PostMessageA(wnd, WM_TRAY_SHOW_TOAST_NOTIFY, 0, reinterpret_cast<LPARAM>(toast.get()))) {
                toast.release();
                return true;
            }
            error = GetLastError();
        }
    }
    if (tried)
        LOG_ERROR("[%s] PostMessage WM_TRAY_SHOW_TOAST_NOTIFY Fail [%d] %s, toast not shown", name, (int)error,
                  (LPCSTR)GetErrorText(error));
    else
        LOG_ERROR("[%s] Main window NULL, toast not shown", name);
    return false;
}

void CloseToastRequests(HWND mainWnd)
{
    {
        CZRTCriticalAutoRelease hold(&PostLock());
        g_bClosed = 1;
    }
    if (!mainWnd) return;
    MSG msg;
    int dropped = 0;
    while (PeekMessageA(&msg, mainWnd, WM_TRAY_SHOW_TOAST_NOTIFY, WM_TRAY_SHOW_TOAST_NOTIFY, PM_REMOVE)) {
        FreeToastRequest(reinterpret_cast<ToastNotifyInfo*>(msg.lParam));
        ++dropped;
    }
    if (dropped) LOG_INFO("[%s] Toast requests dropped at close [%d]", "CKestoOrderDlg::OnDestroy", dropped);
}
