// The UI driver's message hook (kesto_ui_mark.dll), run in the thread of the window the driver
// drives: once that thread takes the driver's marker message from its queue, every message the
// driver posted before the marker has been dispatched, and the hook sets the driver's event.
#include "CScopedHandle.h"
#include <cstdio>

extern "C" __declspec(dllexport) LRESULT CALLBACK KestoUiMarkHook(int code, WPARAM removed, LPARAM lp)
{
    static const UINT mark = RegisterWindowMessageA("KestoUiDriverMark");
    const MSG* msg = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && removed == PM_REMOVE && msg && msg->message == mark) {
        // wParam: the driver's process id, lParam: the marker's number; the event is the driver's.
        char name[64];
        snprintf(name, sizeof name, "KestoUiDriverMark.%lu.%lu", (unsigned long)msg->wParam, (unsigned long)msg->lParam);
        CScopedHandle done(OpenEventA(EVENT_MODIFY_STATE, FALSE, name));
        if (done.IsValid()) SetEvent(done.Get());
    }
    return CallNextHookEx(nullptr, code, removed, lp);
}
