// CToastCtrlProcess: the report worker's thread, its shop information and its per-report handling.
#include "CToastCtrlProcess.h"
#include "CSimpleLog.h"
#include "KestoProcess.h"

namespace {
CString ReadShopValue(const char* file, const char* key, const char* def)
{
    char buf[260] = {};
    GetPrivateProfileStringA("COMMON", key, def, buf, sizeof buf, ProgramFilePath(file));
    return CString(buf);
}
}

CToastCtrlProcess::CToastCtrlProcess()
{
    SetReportWorker(this);
}

CToastCtrlProcess::~CToastCtrlProcess()
{
    // Reports from now on are refused rather than queued on a worker that is going away.
    ClearReportWorker(this);
    StopCtrlProcess();
}

int CToastCtrlProcess::StartCtrlProcess()
{
    return StartThread("CToastCtrlProcess::StartCtrlProcess", &CToastCtrlProcess::ThreadToastCtrlProcess);
}

unsigned __stdcall CToastCtrlProcess::ThreadToastCtrlProcess(void* param)
{
    const char* const name = "CToastCtrlProcess::ThreadToastCtrlProcess";
    if (!param) {
        LOG_ERROR("[%s] Input Param(this) NULL", name);
        return 1;
    }
    static_cast<CToastCtrlProcess*>(param)->RunToastLoop(name, "Set Thread Exit Event... End Thread");
    return 0;
}

void CToastCtrlProcess::LoadShopInfo()
{
    CString shopname = ReadShopValue("WILTAN_SHOPINFO.ini", "shopname", "");
    CString registernumber = ReadShopValue("WILTAN_SHOPINFO.ini", "registernumber", "");
    CString posid = ReadShopValue("WILTAN_SHOPINFO.ini", "posid", "");
    CString shopid = ReadShopValue("WILTAN_SHOPINFO.ini", "shopid", "");
    CString envMode = ReadShopValue("WILTAN_ENV.INI", "ENV_MODE", "R");
    CZRTCriticalAutoRelease hold(&m_shopLock);
    m_shopname = shopname;
    m_registernumber = registernumber;
    m_posid = posid;
    m_shopid = shopid;
    m_ENV_MODE = envMode;
}

void CToastCtrlProcess::ReloadReportWorkerShopInfo()
{
    WithReportWorker([](CBaseCtrlProcess* worker) { static_cast<CToastCtrlProcess*>(worker)->LoadShopInfo(); });
}

CString CToastCtrlProcess::GetShopName()
{
    CZRTCriticalAutoRelease hold(&m_shopLock);
    return m_shopname;
}

CString CToastCtrlProcess::GetEnvMode()
{
    CZRTCriticalAutoRelease hold(&m_shopLock);
    return m_ENV_MODE;
}

// Sending to the webhook is not part of this build: the report is logged and dropped.
void CToastCtrlProcess::HandleReport(int type, const CString& text)
{
    LOG_INFO("[%s] Report not sent (webhook reports are not part of this build) Type [%d] Text [%s]",
             "CToastCtrlProcess::ThreadToastCtrlProcess", type, (LPCSTR)text);
}
