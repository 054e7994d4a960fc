// Named shared memory backed by the page file: a text published for other programs on the computer.
#pragma once

#include "CScopedHandle.h"
#include "afxstr.h"

// Owns one named mapping for as long as the text is to stay readable; closed by the destructor.
class CSharedMngr {
public:
    CSharedMngr();
    ~CSharedMngr();
    CSharedMngr(const CSharedMngr&) = delete;
    CSharedMngr& operator=(const CSharedMngr&) = delete;

    // Opens the mapping "<owner>_<key>" of size bytes; an open mapping of another name or size is
    // closed first. 1 when a mapping is open afterwards, 0 after a logged failure (also for size 0).
    // When another process still holds a mapping of that name, the system hands back that one, with
    // its old size.
    BOOL Create(const char* owner, const char* key, DWORD size);

    bool IsOpen() const { return m_hMapping.IsValid(); }
    const CString& GetName() const { return m_strName; }
    DWORD GetSize() const { return m_dwSize; }

private:
    void Close();

    CScopedHandle m_hMapping;
    CString m_strName; // name of the open mapping
    DWORD m_dwSize;    // size requested for it
};

class CSharedMemory {
public:
    // Copies the text's bytes, without a terminator, to the start of the mapping "<executable file
    // name>_<key>", cut at the end of its view (the mapping's size in whole pages); the rest of the
    // view is zeroed. 1 written, 0 after a logged failure (no such mapping, or no view).
    static BOOL SetSharedMemory(const char* key, const CString& text);
};
