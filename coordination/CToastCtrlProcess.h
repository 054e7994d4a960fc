// The report worker: turns queued failure reports into webhook messages.
#pragma once

#include "CBaseCtrlProcess.h"
#include "CZRTCriticalSection.h"

class CToastCtrlProcess : public CBaseCtrlProcess {
public:
    CToastCtrlProcess();
    ~CToastCtrlProcess() override;

    int StartCtrlProcess() override;
    static unsigned __stdcall ThreadToastCtrlProcess(void* param);

    // Reads "WILTAN_SHOPINFO.ini" and "WILTAN_ENV.INI" of the program folder into the shop fields.
    void LoadShopInfo();
    // LoadShopInfo on the one report worker, when it still lives (the event worker calls this
    // after a settings push, and may do so while the report worker is being destroyed at exit).
    static void ReloadReportWorkerShopInfo();

    CString GetShopName();
    CString GetEnvMode();

protected:
    void HandleReport(int type, const CString& text) override;

private:
    // guards the five shop fields: the event worker reloads them while this worker reads them
    CZRTCriticalSection m_shopLock;
    CString m_shopname;
    CString m_posid;
    CString m_registernumber;
    CString m_shopid;
    CString m_ENV_MODE;
};

extern CToastCtrlProcess g_ToastCtrlProcess;
