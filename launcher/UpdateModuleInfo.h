// One module of the update manifest, and what this run did to it.
#pragma once

#include "afxstr.h"
#include <vector>

struct UpdateModuleInfo {
    CString name;    // relative to the program folder; checked before it gets here
    CString url;
    CString version; // "" for none
    CString md5;     // "" for none
    int valid = 0;   // 1 once filled from the manifest

    // Filled by the run, so that a rollback touches only what this run changed.
    CString path;              // the module's full path
    // 1 for the launcher's own executable, which never leaves its place: it is backed up by a
    // copy, and its verified download replaces it in one swap once every other module is in place.
    int launcher = 0;
    int installed = 0;         // 1 when the module's file was there as the run began
    int backedUp = 0;          // 1 when this run put the installed file at its ".tmp" path
    int downloaded = 0;        // 1 when this run put a new file at path
    // MD5 of the verified download this run puts at path, kept in the run's record before it takes
    // its place: a repair removes or puts in place only a file that is what the run wrote.
    CString written;
    CStringArray createdDirs;  // folders this run created for the module, deepest last

    CString BackupPath() const { return path + ".tmp"; }
    // The download lands here and replaces the module only once it is verified.
    CString DownloadPath() const { return path + ".download"; }
};

typedef std::vector<UpdateModuleInfo> UpdateModuleList;
