// Repair at start of an update run that was cut off midway: every module of its record is whole again.
#include "CKestoOrderLauncherDlg.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "LauncherProcess.h"
#include "LauncherResource.h"
#include "ModulePath.h"
#include "UpdateJournal.h"
#include "UpdateRunStep.h"

BOOL CKestoOrderLauncherDlg::RecoverInterruptedUpdate()
{
    static const char kFn[] = "CKestoOrderLauncherDlg::RecoverInterruptedUpdate";
    CString journal = UpdateJournalPath();
    if (!FileExists(journal)) return TRUE;
    UpdateModuleList list;
    if (!ReadUpdateJournal(journal, list)) {
        LOG_ERROR("[%s] Cannot read the record of an interrupted update. Path [%s] WinError [%d]", kFn,
                  (LPCSTR)journal, (int)GetLastError());
        return FALSE;
    }
    LOG_WARN("[%s] An update run was interrupted; its %d module(s) are made whole. Path [%s]", kFn,
             (int)list.size(), (LPCSTR)journal);

    // The record was written from names these rules accepted; a name they refuse now is not touched.
    CModuleNameRules names(g_szProgramFolder);
    names.Reserve(UpdateManifestPath());
    names.Reserve(journal);
    BOOL whole = TRUE;
    for (UpdateModuleInfo& info : list) {
        CString reason;
        if (!names.Accept(info.name, info.path, reason)) {
            LOG_ERROR("[%s] Module name refused (%s). Name [%s]", kFn, (LPCSTR)reason, (LPCSTR)info.name);
            continue;
        }
        // A download cut off, or verified and not yet in place: the backup or a new run decides.
        DeleteRunFile(info.DownloadPath());
        CString backup = info.BackupPath();
        if (FileExists(info.path)) {
            // In place is either the installed file or a verified new one: the backup has done its work.
            if (FileExists(backup)) {
                SetStatusFormat(IDS_STATUS_DELETE_BACKUP, info.name);
                CleanupBackupModule(info);
            }
            continue;
        }
        // A module new in that run has no backup of its own; a ".tmp" beside it is older than the run.
        if (!info.installed) continue;
        if (!FileExists(backup)) {
            LOG_ERROR("[%s] Module and its backup are both missing. [Module Name : %s, Path : %s]", kFn,
                      (LPCSTR)info.name, (LPCSTR)info.path);
            continue;
        }
        SetStatusFormat(IDS_STATUS_RECOVER, info.name);
        if (!MoveFileExA(backup, info.path, MOVEFILE_REPLACE_EXISTING)) {
            LOG_ERROR("[%s] Module recovery Failed. [Module Name : %s, Path : %s to %s] WinError [%d]", kFn,
                      (LPCSTR)info.name, (LPCSTR)backup, (LPCSTR)info.path, (int)GetLastError());
            whole = FALSE;
            continue;
        }
        LOG_INFO("[%s] Module restored from its backup. [Module Name : %s, Path : %s to %s]", kFn, (LPCSTR)info.name,
                 (LPCSTR)backup, (LPCSTR)info.path);
        UpdateRunStep("restored", info.name);
    }
    if (!whole) {
        LOG_ERROR("[%s] Not every module could be restored; the record stays for the next start.", kFn);
        return FALSE;
    }
    DeleteFileA(journal);
    return TRUE;
}
