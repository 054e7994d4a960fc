// Toast requests on their way from the print worker to the main window: the record is posted with
// the message and owned by the main window from then on; whatever cannot be posted is freed here.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "ToastNotifyInfo.h"
#include <memory>

// A zero-filled record, or null when memory is short.
ToastNotifyInfo* NewToastRequest();
void FreeToastRequest(ToastNotifyInfo* toast);

struct ToastRequestDeleter {
    void operator()(ToastNotifyInfo* toast) const { FreeToastRequest(toast); }
};
// One record, freed when its owner lets it go.
typedef std::unique_ptr<ToastNotifyInfo, ToastRequestDeleter> CToastRequest;

// Worker side, never waiting on the UI thread: posts WM_TRAY_SHOW_TOAST_NOTIFY with the record to
// the main window, which owns it from then on. When there is no main window, it is closing, or
// the post fails, the record is freed here. true when posted. name: the caller's log name.
bool PostToastRequest(CToastRequest toast, const char* name);

// Main window side, as the window is destroyed: nothing is posted to it from now on, and the
// requests still queued for it are freed.
void CloseToastRequests(HWND mainWnd);

// Records made and not yet freed.
int ToastRequestsAlive();
