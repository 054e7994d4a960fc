// One short-lived thread per message box; its handle is closed at once.
#include "MessageBoxUtil.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "TextFormat.h"
#include <process.h>
#include <new>

// The caller's text is copied into a heap record, which a new thread logs, shows and frees, so the
// caller may drop its buffer on return. The record changes owner when the thread starts: before
// that this side must delete it, afterwards only the thread may touch it.
int ShowMessageBoxFunction(HWND owner, const char* text)
{
    if (!text) return 6;
    MessageBoxRecord* record = new (std::nothrow) MessageBoxRecord;
    if (!record) return 6;
    record->owner = owner;
    int n = CutToCharBoundary(text, (int)sizeof record->text - 1);
    memcpy(record->text, text, (size_t)n);
    record->text[n] = '\0';
    // The scoped handle closes on return, which neither ends the thread nor waits for it.
    CScopedHandle thread(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ThreadShowMessageBoxFunction, record, 0, nullptr)));
    if (!thread.IsValid()) {
        delete record;
        return 6;
    }
    return 0;
}

unsigned __stdcall ThreadShowMessageBoxFunction(void* param)
{
    MessageBoxRecord* record = static_cast<MessageBoxRecord*>(param);
    if (!record) return 6;
    try {
        LOG_INFO("[%s] MessageBox : %s", "ThreadShowMessageBoxFunction", (LPCSTR)ReplaceCRLFToSpace(record->text));
        MessageBoxA(record->owner, record->text, "KestoOrder", MB_OK | MB_ICONEXCLAMATION);
    } catch (...) {
        LOG_ERROR("[%s] Unknown Exception Occured !!!", "ThreadShowMessageBoxFunction");
    }
    // Placed after the catch, so the record is freed on the exception path too.
    delete record;
    return 0;
}
