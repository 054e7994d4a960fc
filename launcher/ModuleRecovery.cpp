// Repair at start of an update run that was cut off: rolled back whole, or finished when every
// download was already in place, so that the folder holds one release.
#include "CKestoOrderLauncherDlg.h"
#include "CMD5Checksum.h"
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
    // Anything at its place, a folder too, is a record to read or to set aside.
    if (GetFileAttributesA(journal) == INVALID_FILE_ATTRIBUTES) {
        // A record cut off while it was written, before it took its place: nothing had moved yet.
        RemoveUpdateJournal(journal);
        return TRUE;
    }
    UpdateModuleList list;
    UpdateRunPhase phase = UPDATE_RUN_REPLACING;
    if (!ReadUpdateJournal(journal, list, phase)) {
        // Nothing of it can be trusted, and kept in place it would stop every later update: it is
        // set aside for support to look at, and this start says the update failed.
        const DWORD error = GetLastError();
        const CString aside = SetAsideJournalPath();
        const BOOL moved = SetAsideUpdateJournal(journal, aside);
        LOG_ERROR("[%s] Cannot read the record of an interrupted update. Path [%s] WinError [%d]; %s.", kFn,
                  (LPCSTR)journal, (int)error, moved ? "set aside, the next start updates" : "it cannot be set aside");
        if (moved && GetFileAttributesA(aside) != INVALID_FILE_ATTRIBUTES) LOG_ERROR("[%s] The unread record is kept at [%s].", kFn, (LPCSTR)aside);
        return FALSE;
    }
    LOG_WARN("[%s] An update run was interrupted; its %d module(s) are %s. Path [%s]", kFn, (int)list.size(),
             phase == UPDATE_RUN_CLEANUP ? "finished" : "rolled back", (LPCSTR)journal);

    // The record was written from names these rules accepted; a name they refuse now is not touched.
    CModuleNameRules names(g_szProgramFolder);
    ReserveProgramFiles(names);
    UpdateModuleList modules;
    for (UpdateModuleInfo& info : list) {
        CString reason;
        if (!names.Accept(info.name, info.path, reason)) {
            LOG_ERROR("[%s] Module name refused (%s). Name [%s]", kFn, (LPCSTR)reason, (LPCSTR)LogExcerpt(info.name));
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

namespace {
// Whether file is what the run wrote for the module, by the digest its record keeps (a record of an
// earlier build, or one written by hand, may give none).
bool IsWrittenByTheRun(const UpdateModuleInfo& info, const char* file, CString& current)
{
    current.Empty();
    if (info.written.IsEmpty()) return false;
    CMD5Checksum::GetFileMD5(file, current);
    return current.CompareNoCase(info.written) == 0;
}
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
            // New in that run: removed, but only as what the run wrote. A ".tmp" beside it is older
            // than the run and not touched.
            if (!FileExists(info.path)) continue;
            CString current;
            if (IsMainProgramModule(info.path)) {
                LOG_WARN("[%s] Named as new in the run, but a release without it cannot start: left in place. "
                         "[Module Name : %s, Path : %s]", kFn, (LPCSTR)info.name, (LPCSTR)info.path);
                continue;
            }
            if (!IsWrittenByTheRun(info, info.path, current)) {
                LOG_WARN("[%s] Named as new in the run, but not what the run wrote: left in place. "
                         "[Module Name : %s, Path : %s, Md5 : %s, Written Md5 : %s]", kFn, (LPCSTR)info.name,
                         (LPCSTR)info.path, (LPCSTR)current, info.written.IsEmpty() ? "(none on record)" : (LPCSTR)info.written);
                continue;
            }
            SetStatusFormat(IDS_STATUS_RECOVER, info.name);
            if (!DeleteRunFile(info.path)) {
                // A module the previous release did not have does it no harm: it stays, as a module
                // new in a run does when the run itself rolls back, and no later update waits for it.
                LOG_ERROR("[%s] Module new in the run cannot be removed; it stays. [Module Name : %s, Path : %s] WinError [%d]",
                          kFn, (LPCSTR)info.name, (LPCSTR)info.path, (int)GetLastError());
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
        bool swap = info.launcher && FileExists(info.DownloadPath());
        CString current;
        // A record of an earlier build gives no digest; its download was verified before the record said so.
        if (swap && !info.written.IsEmpty() && !IsWrittenByTheRun(info, info.DownloadPath(), current)) {
            LOG_WARN("[%s] The launcher's download is not what the run wrote: not put in place. [Path : %s, Md5 : %s, "
                     "Written Md5 : %s]", kFn, (LPCSTR)info.DownloadPath(), (LPCSTR)current, (LPCSTR)info.written);
            swap = false;
        }
        if (swap) {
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
