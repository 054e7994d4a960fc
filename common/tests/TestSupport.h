// Helpers of the common library's tests: scratch folders, whole-file reads, the shared log.
#pragma once

#include "afxstr.h"
#include <string>
#include <vector>

// A new empty folder under the temp folder, removed with its content when the object goes.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    const CString& Path() const { return m_path; }
    CString File(const char* name) const { return m_path + "\\" + name; }

private:
    CString m_path;
};

// Whole file as bytes, read while others may hold it open for writing; false when it cannot be read.
bool ReadWholeFile(const char* path, std::string& out);
bool WriteWholeFile(const char* path, const std::string& bytes);
// Every file under folder, any depth, as full paths.
std::vector<CString> ListFiles(const char* folder);
void RemoveTree(const char* folder);

// Starts a helper program of the tests' folder (beside the test program) with args; its process handle,
// invalid when it could not be started.
HANDLE StartTestProgram(const char* name, const CString& args);

// g_Log opened once per test program in its own scratch folder; the text of all its files so far.
void StartTestLog();
std::string TestLogText();
