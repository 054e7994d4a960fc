// What the main window asks of the windows, workers and watchdog around it. Each function is the
// one place the main window reaches that component; where a component is not part of this build
// yet, its function says so in the log and gives the honest result.
#pragma once

#include "afxwin.h"

class CZRTThread;

// Printer-settings window (created hidden; it also does the first load of the printer settings).
bool CreatePrintSettingWindow(CWnd* owner);
void DestroyPrintSettingWindow();
bool ShowPrintSettingWindow(CWnd* owner);
// The program ends: nothing the settings window shows (a box, a test page waiting for its printer)
// holds the end.
void EndPrintSettingForProgramEnd();
// The tray menu's end: the settings window's unsaved changes are asked about as its own close asks.
// false when the program should run on (the save failed, the window stays shown with the entries).
bool SavePrintSettingChangesBeforeEnd();
// 1 when a printer in use fails its check.
int CheckPrintersAtStart(CWnd* owner);
void ShowPrinterCheckFailure(CWnd* owner);

// Tray icon.
void CreateTrayIcon(CWnd* owner);
void DestroyTrayIcon();
LRESULT OnTrayNotify(CWnd* owner, WPARAM wParam, LPARAM lParam);
bool IsTrayIconCreated();

// Toast window. Shows a toast from the ToastNotifyInfo at lParam and frees it; the result of the
// toast message.
LRESULT ShowToastRequest(CWnd* owner, LPARAM lParam);
// As the main window is destroyed: the toast requests still queued are freed, none is taken any
// more, and an open toast goes at once.
void CloseToastWindow(CWnd* owner);

// Registration window: the dialog result (IDCANCEL when cancelled); silent registration: 0 on success.
int RunRegisterPosWindow(CWnd* owner, const char* registerNumber, const char* posId);
int RunRegisterShopSilent(CWnd* owner, const char* registerNumber, const char* posId);

// Agent watchdog.
BOOL StartWiltanProcessWatchDogThread(CZRTThread** thread);
void SetProcessWatchDogThreadRun(int run);
// No miss is counted while 1: an agent start or a registration stands.
void SetAgentStartInProgress(int inProgress);
// After a login the misses count from nothing again.
void ResetProcessWatchDogMisses();

// Workers: the event queue, and the start of the event, print and report workers in that order;
// their stop in the same order, at the end of the run and at the end of a Windows session.
bool PushAgentEvent(int eventType, const CString& json);
void OpenPrintJournal();
bool StartWorkers();
void StopWorkers();
// false when the print worker was left in its job, the journal open for it.
bool StopWorkersForSessionEnd();

// Printer settings store: writes its LastDate back when the file lost the key.
void RestoreOrderLastDate();
// Before the login keys of [POS] go (a shop lock): the day's wait numbers stay the logged-in shop's.
void KeepShopOfWaitNumbers();
// After a settings push: the store and the settings window take what "Config.ini" now holds.
void ReloadPrintSettings();
// True, said once at WARN, when neither printer record is set to print order sheets or receipts.
bool NoPrinterPrints(const char* name);
// Tells the shop through the agent program that no printer prints the order sheets.
void ShowNoPrinterMessage(const char* name);

// Crash handler: from now on only dump files.
void DisableCrashHandlerCustomization();
// A crash has begun: the program is on its way out.
bool IsProgramCrashing();
