// The update run of the progress window: manifest, module checks, backup, download, clean-up, rollback.
#include "CKestoOrderLauncherDlg.h"
#include "CMD5Checksum.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "DelBackupOption.h"
#include "EndpointSettings.h"
#include "FileUtil.h"
#include "LauncherProcess.h"
#include "LauncherResource.h"
#include "ModuleFiles.h"
#include "ModulePath.h"
#include "RequestControl.h"
#include "UpdateJournal.h"
#include "UpdateRunStep.h"
#include <cstdlib>

namespace {
const char kRealManifest[] = "/kesto/offline/order_limited/update/real/update.json";
const char kTestManifest[] = "/kesto/offline/order_limited/update/test/update.json";
const int kMethodGet = 2;
// Far above any release: a manifest that lists more modules is not checked one by one (each check
// shows its step for 0.4 s, so a thousand would hold KestoOrder back for minutes).
const int kMaxManifestModules = 100;

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Points the window at the run's modules while their downloads go in place (see m_runList).
class CRunListScope {
public:
    CRunListScope(UpdateModuleList*& slot, UpdateModuleList& list) : m_slot(slot) { m_slot = &list; }
    ~CRunListScope() { m_slot = nullptr; }
    CRunListScope(const CRunListScope&) = delete;
    CRunListScope& operator=(const CRunListScope&) = delete;

private:
    UpdateModuleList*& m_slot;
};
}

CString CKestoOrderLauncherDlg::GetUpdateUrl()
{
    char mode[16] = {};
    GetPrivateProfileStringA("COMMON", "ENV_MODE", "R", mode, sizeof mode, LauncherFilePath("WILTAN_ENV.INI"));
    CString base = GetEndpointSetting("UPDATE", "BaseUrl");
    base.Trim();
    base.TrimRight("/");
    if (base.IsEmpty()) {
        LOG_ERROR("[%s] No download server: [UPDATE] BaseUrl missing in KestoEndpoints.ini", "CKestoOrderLauncherDlg::GetUpdateUrl");
        return CString();
    }
    return base + (lstrcmpiA(mode, "T") == 0 ? kTestManifest : kRealManifest);
}

int CKestoOrderLauncherDlg::Update()
{
    UpdateModuleList list;
    try {
        return RunUpdate(list);
    } catch (...) {
        LOG_ERROR("[%s] Unknown Exception Occured !!!", "CKestoOrderLauncherDlg::Update");
        return RollbackRun(list);
    }
}

int CKestoOrderLauncherDlg::RollbackRun(UpdateModuleList& list)
{
    RollbackUpdateModuleList(&list);
    // A backup that could not be put back stays in the run's record, for the next start to repair.
    // The launcher's backup is a copy, needed only while its own file is missing.
    for (const UpdateModuleInfo& info : list) {
        bool needed = info.launcher ? !FileExists(info.path) : info.backedUp != 0;
        if (needed && FileExists(info.BackupPath())) {
            LOG_ERROR("[%s] Backups are left; the run's record stays for the next start. [%s]",
                      "CKestoOrderLauncherDlg::Update", (LPCSTR)UpdateJournalPath());
            return -1;
        }
    }
    RemoveUpdateJournal(UpdateJournalPath());
    return -1;
}

BOOL CKestoOrderLauncherDlg::ReadManifest(const std::string& text, const char* url, UpdateModuleList& candidates)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::Update";
    CjsonCtrl manifest;
    if (!manifest.SetRecvDataLocal(text.c_str(), 1, 1)) {
        LOG_ERROR("[%s] Cannot Pasing download update.json %s", kFn, url);
        return FALSE;
    }
    CString version = manifest.JsonValue("package", "version", JSON_TYPE_TREE, JSON_VAL_STRING);
    CString date = manifest.JsonValue("package", "date", JSON_TYPE_TREE, JSON_VAL_STRING);
    LOG_INFO("[%s] Package Information. (Version : %s, Date : %s)", kFn, (LPCSTR)LogExcerpt(version),
             (LPCSTR)LogExcerpt(date));

    const int listed = atoi(manifest.JsonValue("modules", "", JSON_TYPE_SIZE, 0));
    if (listed > kMaxManifestModules) {
        LOG_ERROR("[%s] update.json lists %d modules, more than the %d of one run: nothing is updated, and %s starts as it is.",
                  kFn, listed, kMaxManifestModules, "KestoOrder.exe");
        return FALSE;
    }
    manifest.JsonValue("modules", "", JSON_TYPE_LIST, JSON_VAL_STRING);
    CStringArray modules;
    manifest.GetRecvArray(modules);
    const int count = (int)modules.GetSize();
    SetProgress(0, count);
    CModuleNameRules names(g_szProgramFolder);
    ReserveProgramFiles(names);
    for (int i = 0; i < count; ++i) {
        CjsonCtrl element;
        if (!element.SetRecvDataLocal(modules[i], 1, 1)) {
            LOG_ERROR("[%s] update.json modules Array Pasing Fail... Index [%d]", kFn, i);
            continue;
        }
        UpdateModuleInfo info;
        info.name = element.JsonValue("", "name", JSON_TYPE_ROOT, JSON_VAL_STRING);
        info.url = element.JsonValue("", "url", JSON_TYPE_ROOT, JSON_VAL_STRING);
        info.version = element.JsonValue("", "version", JSON_TYPE_ROOT, JSON_VAL_STRING);
        info.md5 = element.JsonValue("", "md5", JSON_TYPE_ROOT, JSON_VAL_STRING);
        info.valid = 1;
        CString reason;
        if (!names.Accept(info.name, info.path, reason)) {
            LOG_ERROR("[%s] Module name refused (%s). Index [%d], Name [%s]", kFn, (LPCSTR)reason, i, (LPCSTR)LogExcerpt(info.name));
            continue;
        }
        info.launcher = IsLauncherModule(info.path) ? 1 : 0;
        SetStatusFormat(IDS_STATUS_CHECK, info.name);
        SetProgress(i + 1, count);
        if (CheckUpdateModule(info) == 1) {
            LOG_INFO("[%s] Download Target File [%s]", kFn, (LPCSTR)info.name);
            candidates.push_back(info);
        } else {
            LOG_INFO("[%s] Download Skip File [%s]", kFn, (LPCSTR)info.name);
        }
    }
    return TRUE;
}

int CKestoOrderLauncherDlg::RunUpdate(UpdateModuleList& list)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::Update";
    CString resource = LauncherFilePath("resource");
    int made = CreateDirectoryRecursively(resource);
    if (made != 0 && made != ERROR_FILE_EXISTS && made != ERROR_ALREADY_EXISTS)
        LOG_ERROR("[%s] CreateDirectoryRecursively Fail Path [%s] Error [%d]", kFn, (LPCSTR)resource, made);
    CString manifestPath = UpdateManifestPath();

    SetStatusText(GetResourceString(IDS_STATUS_GET_LIST));
    CString url = GetUpdateUrl();
    RequestControl request;
    // Read from the bytes received, never from its file: that is a copy for people, which another
    // process may replace at any moment once it is written, and which the run does without.
    std::string manifest;
    if (url.IsEmpty() || !request.SSL_Request_File(url, nullptr, kMethodGet, &manifest)) {
        LOG_ERROR("[%s] Cannot download update.json from %s", kFn, (LPCSTR)url);
        return -1;
    }
    if (!WriteNewFile(manifestPath, manifest.data(), manifest.size()))
        LOG_WARN("[%s] The copy of update.json cannot be written [%s], WinError [%d]; the run goes on with what was received.",
                 kFn, (LPCSTR)manifestPath, (int)GetLastError());
    if (!ReadManifest(manifest, url, list)) return -1;
    if (list.empty()) return 0;

    // The main program may have been started meanwhile; its files are never replaced under it.
    if (IsMainProgramRunning() != 0) {
        LOG_ERROR("[%s] %s runs or cannot be checked; nothing is replaced.", kFn, "KestoOrder.exe");
        return -1;
    }

    // Recorded before the first file moves: a run cut off from here on is repaired at the next start.
    for (UpdateModuleInfo& info : list) info.installed = FileExists(info.path) ? 1 : 0;
    const CString mainProgram = LauncherFilePath("KestoOrder.exe");
    const bool mainProgramThere = FileExists(mainProgram);
    // A backup that an earlier run left beside an installed module goes first: every backup the
    // record stands for is then this run's.
    for (const UpdateModuleInfo& info : list) {
        if (info.installed && !DeleteRunFile(info.BackupPath())) {
            LOG_ERROR("[%s] An earlier backup cannot be removed [%s], WinError [%d]; nothing is replaced.", kFn,
                      (LPCSTR)info.BackupPath(), (int)GetLastError());
            return -1;
        }
    }
    UpdateRunStep("listed", "");
    if (!WriteUpdateJournal(UpdateJournalPath(), list, UPDATE_RUN_REPLACING)) {
        LOG_ERROR("[%s] Cannot write the run's record [%s], WinError [%d]; nothing is replaced.", kFn,
                  (LPCSTR)UpdateJournalPath(), (int)GetLastError());
        return -1;
    }
    UpdateRunStep("journal", "");

    const int n = (int)list.size();
    SetProgress(0, n);
    for (int i = 0; i < n; ++i) {
        SetStatusFormat(IDS_STATUS_BACKUP, list[i].name);
        int backup = BackupCurrentModule(list[i]);
        if (backup == -1) {
            SetStatusFormat(IDS_STATUS_BACKUP_FAIL, list[i].name);
            return RollbackRun(list);
        }
        UpdateRunStep("backup", list[i].name);
        SetProgress(i + 1, n);
    }

    SetProgress(0, n);
    {
        CRunListScope downloads(m_runList, list);
        for (int i = 0; i < n; ++i) {
            SetStatusFormat(IDS_STATUS_DOWNLOAD, list[i].name);
            if (!DownloadUpdateModule(list[i])) return RollbackRun(list);
            SetProgress(i + 1, n);
        }
    }
    // Whatever the manifest named, a release without the main program is not left in place.
    if (mainProgramThere && !FileExists(mainProgram)) {
        LOG_ERROR("[%s] %s is missing after the downloads; the run is rolled back.", kFn, (LPCSTR)mainProgram);
        return RollbackRun(list);
    }

    // Every download is verified and in place but the launcher's own: a run cut off from here on
    // is finished at the next start, not rolled back, and only now may backups go.
    if (!WriteUpdateJournal(UpdateJournalPath(), list, UPDATE_RUN_CLEANUP)) {
        LOG_ERROR("[%s] Cannot record that every module is in place [%s], WinError [%d].", kFn,
                  (LPCSTR)UpdateJournalPath(), (int)GetLastError());
        return RollbackRun(list);
    }
    UpdateRunStep("downloaded", "");
    for (UpdateModuleInfo& info : list) {
        if (!info.launcher || SwapInLauncher(info)) continue;
        // Set back to a run that is rolled back before any module moves back; failing that, the
        // next start finishes the run, which needs no backup.
        if (WriteUpdateJournal(UpdateJournalPath(), list, UPDATE_RUN_REPLACING)) return RollbackRun(list);
        LOG_ERROR("[%s] Cannot set the run's record back [%s], WinError [%d]; the next start finishes the run.",
                  kFn, (LPCSTR)UpdateJournalPath(), (int)GetLastError());
        return -1;
    }

    int count = 0;
    SetProgress(0, n);
    for (int i = 0; i < n; ++i) {
        SetStatusFormat(IDS_STATUS_DELETE_BACKUP, list[i].name);
        CleanupBackupModule(list[i]);
        UpdateRunStep("cleanup", list[i].name);
        ++count;
        SetProgress(i + 1, n);
    }
    RemoveUpdateJournal(UpdateJournalPath());
    return count;
}

int CKestoOrderLauncherDlg::CheckUpdateModule(const UpdateModuleInfo& info)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::CheckUpdateModule";
    if (!FileExists(info.path)) {
        LOG_INFO("[%s] File not exist. [Module Name : %s, Path : %s]", kFn, (LPCSTR)info.name, (LPCSTR)info.path);
        return 1;
    }
    if (!info.version.IsEmpty()) {
        CString current = GetModuleFileVersion(info.name);
        if (current != info.version) {
            LOG_INFO("[%s] Version not matched. [Module Name : %s, Path : %s, Current Version : %s, Update Version : %s]",
                     kFn, (LPCSTR)info.name, (LPCSTR)info.path, (LPCSTR)current, (LPCSTR)LogExcerpt(info.version));
            return 1;
        }
    }
    if (!info.md5.IsEmpty()) {
        CString current;
        CMD5Checksum::GetFileMD5(info.path, current);
        if (current.CompareNoCase(info.md5) != 0) {
            LOG_INFO("[%s] Md5 not matched. [Module Name : %s, Path : %s, Current Md5 : %s, Update Md5 : %s]",
                     kFn, (LPCSTR)info.name, (LPCSTR)info.path, (LPCSTR)current, (LPCSTR)LogExcerpt(info.md5));
            return 1;
        }
    }
    return 0;
}

int CKestoOrderLauncherDlg::BackupCurrentModule(UpdateModuleInfo& info)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::BackupCurrentModule";
    if (!FileExists(info.path)) return 0;
    CString backup = info.BackupPath();
    // The shop starts its program through the launcher, so the launcher's own file stays in place:
    // its backup is a copy (a running program's file can be read).
    const char* how = info.launcher ? "copy" : "rename";
    if (info.launcher ? !CopyFileThrough(info.path, backup) : !MoveFileThrough(info.path, backup)) {
        DWORD error = GetLastError();
        if (info.launcher) DeleteRunFile(backup);
        LOG_ERROR("[%s] Existed file %s Failed. [Module Name : %s, Path : %s to %s] WinError [%d]", kFn, how,
                  (LPCSTR)info.name, (LPCSTR)info.path, (LPCSTR)backup, (int)error);
        return -1;
    }
    info.backedUp = 1;
    LOG_DEBUG("[%s] Existed file %s Succeed. [Module Name : %s, Path : %s to %s]", kFn, how, (LPCSTR)info.name,
              (LPCSTR)info.path, (LPCSTR)backup);
    return 1;
}

BOOL CKestoOrderLauncherDlg::DownloadUpdateModule(UpdateModuleInfo& info)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::DownloadUpdateModule";
    CString folder = info.path.Left(info.path.ReverseFind('\\'));
    int made = CreateDirectoryRecursively(folder, &info.createdDirs);
    if (made != 0 && made != ERROR_ALREADY_EXISTS) {
        LOG_ERROR("[%s] CreateDirectoryRecursively Fail Path [%s] Error [%d]", kFn, (LPCSTR)folder, made);
        return FALSE;
    }
    // Downloaded beside the module and moved over it only once length and digest are verified.
    CString download = info.DownloadPath();
    DeleteRunFile(download);
    RequestControl request;
    if (!request.SSL_Request_File(info.url, download, kMethodGet)) {
        DeleteRunFile(download);
        LOG_ERROR("[%s] Update module download Failed. [Module Name : %s, Url : %s, Local : %s]", kFn,
                  (LPCSTR)info.name, (LPCSTR)LogExcerpt(info.url), (LPCSTR)info.path);
        return FALSE;
    }
    CString written;
    const BOOL digested = CMD5Checksum::GetFileMD5(download, written);
    if (!info.md5.IsEmpty() && written.CompareNoCase(info.md5) != 0) {
        DeleteRunFile(download);
        LOG_ERROR("[%s] Downloaded module Md5 not matched. [Module Name : %s, Downloaded Md5 : %s, Update Md5 : %s]",
                  kFn, (LPCSTR)info.name, (LPCSTR)written, (LPCSTR)LogExcerpt(info.md5));
        return FALSE;
    }
    // What the run wrote, so that a repair later tells it from any other file by that name.
    info.written = digested ? written : CString();
    // On disk before it replaces anything: the backup is deleted once the run is over.
    if (!FlushFileToDisk(download)) {
        DWORD error = GetLastError();
        DeleteRunFile(download);
        LOG_ERROR("[%s] Downloaded module cannot be flushed to disk. [Module Name : %s, Path : %s, WinError %d]", kFn,
                  (LPCSTR)info.name, (LPCSTR)download, (int)error);
        return FALSE;
    }
    UpdateRunStep("verified", info.name);
    // The launcher's own file is replaced once every other module is in place (SwapInLauncher).
    if (info.launcher) return TRUE;
    // A module new in the run is removed by a repair only as what the run wrote: that is on record
    // before it takes its place.
    if (!info.installed && m_runList && !WriteUpdateJournal(UpdateJournalPath(), *m_runList, UPDATE_RUN_REPLACING)) {
        DWORD error = GetLastError();
        DeleteRunFile(download);
        LOG_ERROR("[%s] Cannot record the download of a new module [%s], WinError [%d]; nothing more is replaced.", kFn,
                  (LPCSTR)UpdateJournalPath(), (int)error);
        return FALSE;
    }
    if (!MoveFileThrough(download, info.path)) {
        DWORD error = GetLastError();
        DeleteRunFile(download);
        LOG_ERROR("[%s] Downloaded module cannot be put in place. [Module Name : %s, Path : %s, WinError %d]", kFn,
                  (LPCSTR)info.name, (LPCSTR)info.path, (int)error);
        return FALSE;
    }
    info.downloaded = 1;
    UpdateRunStep("placed", info.name);
    return TRUE;
}

BOOL CKestoOrderLauncherDlg::SwapInLauncher(UpdateModuleInfo& info)
{
    // The running launcher's file can be renamed but not replaced: the old file moves to the
    // backup's place and the new one follows at once (SwapFileIn).
    if (!SwapFileIn(info.DownloadPath(), info.path, info.BackupPath())) {
        LOG_ERROR("[%s] The new launcher cannot be put in place. [Module Name : %s, Path : %s, WinError %d]",
                  "CKestoOrderLauncherDlg::SwapInLauncher", (LPCSTR)info.name, (LPCSTR)info.path, (int)GetLastError());
        return FALSE;
    }
    info.downloaded = 1;
    UpdateRunStep("placed", info.name);
    return TRUE;
}

BOOL CKestoOrderLauncherDlg::RollbackUpdateModule(const UpdateModuleInfo& info)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::RollbackUpdateModule";
    CString backup = info.BackupPath();
    if (info.launcher) {
        // Its file stays in place but for the moment of its swap, so it is missing only when a swap
        // was cut midway; then its backup goes back. Otherwise the copy and the download go.
        if (!FileExists(info.path) && FileExists(backup) && !MoveFileThrough(backup, info.path)) {
            LOG_ERROR("[%s] Module recovery Failed. [Module Name : %s, Path : %s to %s]", kFn, (LPCSTR)info.name,
                      (LPCSTR)backup, (LPCSTR)info.path);
            return FALSE;
        }
        DeleteRunFile(info.DownloadPath());
        CleanupBackupModule(info);
        return TRUE;
    }
    if (info.backedUp) {
        if (!MoveFileThrough(backup, info.path)) {
            LOG_ERROR("[%s] Module recovery Failed. [Module Name : %s, Path : %s to %s]", kFn, (LPCSTR)info.name,
                      (LPCSTR)backup, (LPCSTR)info.path);
            return FALSE;
        }
        return TRUE;
    }
    // A module that was new in this run keeps its verified download; one whose download never came
    // leaves no folder made for it. A ".tmp" that this run did not write (left by an earlier run)
    // is never put over anything.
    if (!info.downloaded) RemoveCreatedDirectories(info.createdDirs);
    return TRUE;
}

int CKestoOrderLauncherDlg::RollbackUpdateModuleList(const UpdateModuleList* list)
{
    if (!list) {
        LOG_ERROR("[%s] Input Param(Array) NULL Error", "CKestoOrderLauncherDlg::RollbackUpdateModuleList");
        return 0;
    }
    const int n = (int)list->size();
    SetProgress(0, n);
    for (int i = 0; i < n; ++i) {
        SetStatusFormat(IDS_STATUS_RECOVER, (*list)[i].name);
        RollbackUpdateModule((*list)[i]);
        UpdateRunStep("rollback", (*list)[i].name);
        SetProgress(i + 1, n);
    }
    return 1;
}

int CKestoOrderLauncherDlg::CleanupBackupModule(const UpdateModuleInfo& info)
{
    static const char kFn[] = "CKestoOrderLauncherDlg::CleanupBackupModule";
    CString backup = info.BackupPath();
    if (Exists(backup) && !DeleteFileA(backup)) {
        LOG_WARN("[%s] Cannot delete backup file. Path : [%s], WinError [%d]", kFn, (LPCSTR)backup, (int)GetLastError());
        if (!MoveFileExA(backup, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            LOG_WARN("[%s] Cannot reboot delete backup file. Path : [%s], WinError [%d]", kFn, (LPCSTR)backup,
                     (int)GetLastError());
            WriteDelBackupOption(1);
        }
        SetFileAttributesA(backup, GetFileAttributesA(backup) | FILE_ATTRIBUTE_HIDDEN);
    }
    return 1;
}

BOOL CKestoOrderLauncherDlg::CheckRunTimeDeleteBackupModule()
{
    static const char kFn[] = "CKestoOrderLauncherDlg::CheckRunTimeDeleteBackupModule";
    if (ReadDelBackupOption() == 0) return TRUE;
    CString backup;
    backup.Format("%s\\%s.tmp", g_szProgramFolder, "KestoOrderLauncher.exe");
    if (!Exists(backup)) return TRUE;
    LOG_DEBUG("[%s] delete launcher backup file. Path [%s]", kFn, (LPCSTR)backup);
    // The backup was made hidden when its deletion failed; a hidden file deletes like any other.
    if (!DeleteFileA(backup)) {
        LOG_ERROR("[%s] Cannot delete launcher backup file. Path [%s] WinError [%d]", kFn, (LPCSTR)backup,
                  (int)GetLastError());
        return FALSE;
    }
    WriteDelBackupOption(0);
    return TRUE;
}
