// The report worker: turns queued failure reports into webhook messages.
#pragma once

#include "CBaseCtrlProcess.h"
#include "CZRTCriticalSection.h"

class RequestControl;

// The shop's identity as the agent program wrote it.
struct CReportShop {
    CString shopname;
    CString posid;
    CString registernumber;
    CString shopid;
    CString ENV_MODE;
};

class CToastCtrlProcess : public CBaseCtrlProcess {
public:
    CToastCtrlProcess();
    ~CToastCtrlProcess() override;

    int StartCtrlProcess() override;
    static unsigned __stdcall ThreadToastCtrlProcess(void* param);

    // Sends one report to the webhook, blocking for the whole exchange: 1 when it was taken.
    int ToastRequest_Blocked(int level, CString text);
    // The same on the calling thread, with a client of its own and the shop files read afresh: the
    // crash notice's way, which may rely neither on this worker (its thread may be the one that
    // crashed) nor on the lock of its shop fields.
    static int SendReportNow(int level, const CString& text);

    // Reads "WILTAN_SHOPINFO.ini" and "WILTAN_ENV.INI" of the program folder into the shop fields.
    void LoadShopInfo();
    // What LoadShopInfo reads, as it stands in the files now.
    static CReportShop ReadShopInfo();
    // LoadShopInfo on the one report worker, when it still lives (the event worker calls this
    // after a settings push, and may do so while the report worker is being destroyed at exit).
    static void ReloadReportWorkerShopInfo();

    // A copy of the shop fields, taken under their lock.
    CReportShop GetShopInfo();
    CString GetShopName();
    CString GetEnvMode();

    // "color" of a report level: 0 red, 1 orange, 2 green, anything else blue.
    static CString GetLevelColor(int level);
    // The printer settings summary sent as the attachment's text.
    static CString MakeSettingsSummary(const CString& registernumber, const CString& posid);

protected:
    void HandleReport(int type, const CString& text) override;
    // The report worker stops last: the reports queued by then still go out, for a bounded time.
    DWORD ExitDrainMs() const override { return EXIT_DRAIN_MS; }
    // A little longer than the drain; a report still waiting for its answer then (10 s at most) is
    // left to finish on its own until the process ends.
    DWORD StopWaitMs() const override { return EXIT_DRAIN_MS + 3000; }

private:
    enum { EXIT_DRAIN_MS = 5000 };

    // Builds the report of level and text for shop and posts it through client; logName names the
    // caller in the log. 1 when the webhook took it.
    static int SendReport(RequestControl& client, const CReportShop& shop, int level, const CString& text,
                          const char* logName);

    // The client and the shop fields are used by the worker thread. They are held on the heap so
    // that a thread left running after a failed stop keeps them: they are freed only after the
    // thread has ended, and otherwise left to the process end.
    struct CShopState {
        // guards shop: the event worker reloads it while the report worker reads it
        CZRTCriticalSection lock;
        CReportShop shop;
    };
    RequestControl* m_pRequestControl;
    CShopState* m_pShopState;
};

extern CToastCtrlProcess g_ToastCtrlProcess;
