// ToastPush: the common library knows no queue; the main program hands in the push.
#include "ToastPush.h"
#include "CSimpleLog.h"
#include "afxstr.h"
#include <atomic>

namespace {
// Null until SetToastPushHandler stores a handler. Atomic, because a push may run on one thread
// while another sets or clears it.
std::atomic<ToastPushHandler> g_pushHandler{nullptr};
}

void SetToastPushHandler(ToastPushHandler push) { g_pushHandler.store(push); }

void ToastPush(int type, const char* format, ...)
{
    CString text;
    va_list args;
    va_start(args, format);
    bool formatted = true;
    try {
        text.FormatV(format, args);
    } catch (...) {
        formatted = false;
    }
    // Reached after a throw as well, since the catch above only notes the failure: each va_start
    // needs its va_end in the same function.
    va_end(args);
    if (!formatted) return;
    try {
        ToastPushHandler push = g_pushHandler.load();
        int accepted = 0;
        try {
            // A handler that throws counts as a refusal, so the text still reaches the log as a
            // failed push.
            accepted = push ? push(type, text) : 0;
        } catch (...) {
            accepted = 0;
        }
        if (accepted)
            LOG_INFO("[%s] ToastCtrlProcess Push Data Success Type Data [%s]", "ToastPush", (LPCSTR)LogExcerpt(text));
        else
            LOG_INFO("[%s] ToastCtrlProcess Push Data Fail Type Data [%s]", "ToastPush", (LPCSTR)LogExcerpt(text));
    } catch (...) {
    }
}
