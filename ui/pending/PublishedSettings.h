// Temporary stand-in until the published-settings branch is merged.
#pragma once
#include "afxstr.h"
class CPrinterSetting;
class CSharedMngr;
inline CString GetPublishedSettingsText(CPrinterSetting&) { return CString(); }
inline int PublishSettingsText(CSharedMngr&, const CString&) { return 0; }
