// Repair at start of an update run that was cut off: rolled back whole, or finished when every
// download was already in place, so that the folder holds one release.
#include "CKestoOrderLauncherDlg.h"
#include "CSimpleLog.h"
#include "FileUtil.h"
#include "LauncherProcess.h"
#include "LauncherResource.h"
#include "ModuleFiles.h"
#include "ModulePath.h"
#include "UpdateJournal.h"
#include "UpdateRunStep.h"

BOOL CKestoOrderLauncherDlg::RecoverInterruptedUpdate()
{
    static const char kFn[] = "CKestoOrderLauncherDlg::RecoverInterruptedUpdate";
    CString journal = UpdateJournalPath();
    if (!FileExists(journal)) {
        // A record cut off while it was written, before it took its place: nothing had moved yet.
        RemoveUpdateJournal(journal);
        return TRUE;
    }
    UpdateModuleList list;
    UpdateRunPhase phase = UPDATE_RUN_REPLACING;
    if (!ReadUpdateJournal(journal, list, phase)) {
        LOG_ERROR("[%s] Cannot read the record of an interrupted update. Path [%s] WinError [%d]", kFn,
                  (LPCSTR)journal, (int)GetLastError());
        return FALSE;
    }
    LOG_WARN("[%s] An update run was interrupted; its %d module(s) are %s. Path [%s]", kFn, (int)list.size(),
             phase == UPDATE_RUN_CLEANUP ? "finished" : "rolled back", (LPCSTR)journal);

    // The record was written from names these rules accepted; a name they refuse now is not touched.
    CModuleNameRules names(g_szProgramFolder);
    names.Reserve(UpdateManifestPath());
    names.Reserve(journal);
    UpdateModuleList modules;
    for (UpdateModuleInfo& info : list) {
        CString reason;
        if (!names.Accept(info.name, info.path, reason)) {
            LOG_ERROR("[%s] Module name refused (%s). Name [%s]", kFn, (LPCSTR)reason, (LPCSTR)info.name);
            continue;
        }
        info.launcher = IsLauncherModule(info.path) ? 1 : 0;
        modules.push_back(info);
    }
    BOOL whole = phase == UPDATE_RUN_CLEANUP ? FinishInterruptedRun(modules) : RollbackInterruptedRun(modules);
    if (!whole) {
        LOG_ERROR("[%s] The interrupted update could not be repaired; its record stays for the next start.", kFn);
        return FALSE;
    }
    RemoveUpdateJournal(journal);
    return TRUE;
}

BOOL CKestoOrderLauncherDlg::RollbackInterruptedRun(UpdateModuleList& list)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::RecoverInterruptedUpdate";
    BOOL whole = TRUE;
    for (UpdateModuleInfo& info : list) {
        // A download cut off, or verified and not yet in place.
        DeleteRunFile(info.DownloadPath());
        CString backup = info.BackupPath();
        if (!info.installed && !info.launcher) {
            // New in that run: removed. A ".tmp" beside it is older than the run and not touched.
            if (!FileExists(info.path)) continue;
            SetStatusFormat(IDS_STATUS_RECOVER, info.name);
            if (!DeleteRunFile(info.path)) {
                LOG_ERROR("[%s] Module new in the run cannot be removed. [Module Name : %s, Path : %s] WinError [%d]",
                          kFn, (LPCSTR)info.name, (LPCSTR)info.path, (int)GetLastError());
                whole = FALSE;
                continue;
            }
            LOG_INFO("[%s] Module new in the run removed. [Module Name : %s, Path : %s]", kFn, (LPCSTR)info.name,
                     (LPCSTR)info.path);
            UpdateRunStep("removed", info.name);
            continue;
        }
        // Every ".tmp" beside an installed module is that run's backup: earlier ones went before its record.
        info.backedUp = info.installed && FileExists(backup) ? 1 : 0;
        if (!info.backedUp) {
            if (!FileExists(info.path))
                LOG_ERROR("[%s] Module and its backup are both missing. [Module Name : %s, Path : %s]", kFn,
                          (LPCSTR)info.name, (LPCSTR)info.path);
            continue;
        }
        SetStatusFormat(IDS_STATUS_RECOVER, info.name);
        if (!RollbackUpdateModule(info)) {
            whole = FALSE;
            continue;
        }
        LOG_INFO("[%s] Module holds its previous file again. [Module Name : %s, Path : %s, Backup : %s]", kFn,
                 (LPCSTR)info.name, (LPCSTR)info.path, (LPCSTR)backup);
        UpdateRunStep("restored", info.name);
    }
    return whole;
}

BOOL CKestoOrderLauncherDlg::FinishInterruptedRun(UpdateModuleList& list)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::RecoverInterruptedUpdate";
    // The launcher's verified download is still beside it when the run was cut before its swap.
    for (UpdateModuleInfo& info : list) {
        if (info.launcher && FileExists(info.DownloadPath())) {
            if (!SwapInLauncher(info)) return FALSE;
        } else {
            DeleteRunFile(info.DownloadPath());
        }
        if (!FileExists(info.path))
            LOG_ERROR("[%s] Module missing after its update. [Module Name : %s, Path : %s]", kFn, (LPCSTR)info.name,
                      (LPCSTR)info.path);
    }
    for (UpdateModuleInfo& info : list) {
        if (!FileExists(info.BackupPath())) continue;
        SetStatusFormat(IDS_STATUS_DELETE_BACKUP, info.name);
        CleanupBackupModule(info);
        UpdateRunStep("cleanup", info.name);
    }
    return TRUE;
}
