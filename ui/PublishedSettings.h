// The printer settings published for outside readers: one styled JSON text in named shared memory.
#pragma once

#include "afxstr.h"

class CPrinterSetting;
class CSharedMngr;

// The text the settings window publishes (its GetSharedMemoryData): both printer records and the
// print options as they stand in the store now; "" when the records cannot be copied.
CString GetPublishedSettingsText(CPrinterSetting& store);

// Publishes text under "KestoOrder.exe_Config.ini": re-creates the mapping when the length changed,
// then writes the text. 1 published; 0 after a failure, which the mapping layer has logged.
int PublishSettingsText(CSharedMngr& mapping, const CString& text);
