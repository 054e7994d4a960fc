// The event worker: acts on every agent event, acknowledges orders with wait numbers, forwards the printable ones.
#pragma once

#include "CBaseCtrlProcess.h"
#include "EventTypes.h"

class CEventCtrlProcess : public CBaseCtrlProcess {
public:
    // Result of EventProcess for an id this worker does not handle.
    enum { EVENT_NOT_SUPPORTED = 50 };

    CEventCtrlProcess();
    ~CEventCtrlProcess() override;

    int StartCtrlProcess() override;
    static unsigned __stdcall ThreadEventCtrlProcess(void* param);

    // An event from the agent: 1 taken, 0 refused. Events that lead to printing are journaled and
    // wait for room for their print request; every other event goes to a queue of its own that is
    // handled at once, whatever printing holds up.
    int PushAgentEvent(int eventType, const CString& data);

    // 0 go on (to printing, for the printable ids), 1 stop here, 50 not supported. data may be
    // replaced by the orders that go on to printing.
    int EventProcess(int eventType, CString& data, int waitNo);

    // The acknowledgement of an order event: 1 with reply built, 0 when data could not be read.
    // Accepted orders are numbered from waitNo on; usedCount counts the numbers taken. For an
    // accept data becomes the orders that got a new number, when there are any.
    static int MakeSendJsonDataFormat(CString& reply, CString& data, int waitNo, int& usedCount,
                                      const CString& status, int& deliveryApp);
    static void MakeFailJsonDataFormat(CString& reply);
    static BOOL IsIncludeHookingOrder(const CString& data);
    static BOOL IsHookingSourceType(const CString& sourceType);
    // The settings push: writes or deletes the "Config.ini" keys and sections it names.
    static void UpdateConfigFromJson(const CString& data);

protected:
    // An order is acknowledged only when its print request can be owed: while the room of the print
    // requests is full (what waits in a printer's backlog does not count) or the print worker does not
    // run, new printing events wait here, and once this queue is full too the agent is answered FALSE.
    // The journaled events of the last run go first and wait for neither.
    bool IsReadyForNextEvent() override;

private:
    // What holds the new events up, for the log.
    enum { HELD_NOT = 0, HELD_NO_PRINT_WORKER = 1, HELD_ROOM_FULL = 2 };

    static void WakeEventWorker(void* worker);
    void RunLoop(const char* logName);
    void HandleOne(int eventType, CString& data, int id);
    // Every control event queued now.
    void HandleControlEvents();
    int Acknowledge(int eventType, CString& data);

    CQueue<CQueueDataInfo*> m_controlQueue;  // events that print nothing: app end, logout, shop, settings, menu
    int m_nCurrentId = 0;                    // worker thread only: journal id of the event being handled
    int m_nHeldFor = HELD_NOT;               // worker thread only: the hold that has been logged
};

extern CEventCtrlProcess g_EventCtrlProcess;
