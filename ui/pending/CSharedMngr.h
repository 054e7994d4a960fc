// Temporary stand-in until the shared-memory branch is merged.
#pragma once
#include "afxstr.h"
class CSharedMngr {
public:
    BOOL Create(const char*, const char*, DWORD) { return FALSE; }
};
