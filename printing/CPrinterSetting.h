// The one process-wide printer settings store over "Config.ini" [PRINTER] and [ORDER], each value under its own lock.
#pragma once

#include "CZRTCriticalSection.h"
#include "PrintInfo.h"
#include "afxstr.h"

// Characters a line: [PRINTER] LINE 48 gives 48, anything else 42.
enum { LINE_LENGTH_TYPE_42 = 0, LINE_LENGTH_TYPE_48 = 1 };
// Text sizes of the memo, menu name and origin options.
enum { PRINT_SIZE_LARGE = 0, PRINT_SIZE_NORMAL = 1, PRINT_SIZE_SMALL = 2 };

class CPrinterSetting {
public:
    CPrinterSetting();
    ~CPrinterSetting();
    CPrinterSetting(const CPrinterSetting&) = delete;
    CPrinterSetting& operator=(const CPrinterSetting&) = delete;

    // Where "today" comes from; tests set their own clock, null restores the local time.
    typedef void (*ClockFunction)(SYSTEMTIME* now);
    static void SetClock(ClockFunction clock);

    // Set once, before any other thread runs a file operation.
    int SetConfigFilePath(const char* path);
    CString GetConfigFilePath() const { return m_strConfigPath; }

    int ReadFilePrintInfo(int keepDate);
    // Every write is checked: 0 when the file refused one (logged with the system error). The store
    // then takes back the [PRINTER] values the file holds, so printing uses what the next start will
    // find; the wait numbers stay, as one may already be on a ticket.
    int WriteFilePrintInfo();
    int ReadFileOrderStartWaitNo();
    int WriteFileOrderStartWaitNo();
    int ReadFileOrderCurrentWaitNo(int keepDate);
    int WriteFileOrderCurrentWaitNo();
    int ReadFileOrderLastDate();
    int WriteFileOrderLastDate();

    CString GetOrderLastDate();
    int GetCurrentWaitNo();
    int GetStartNo();
    // Day roll-over: a new day restarts at StartNo (and, unless keepDate, takes today as LastDate);
    // the same day keeps the larger of StartNo, waitNo and the current number. Always 1.
    int UpdateCurrentWaitNo(int waitNo, int keepDate);
    // Takes count numbers from first on, in one step with the roll-over check: 1 when it is still
    // the same day and first is still the current number (the current number then moves past them
    // and is written to the file at once), else 0 and nothing changes.
    int ReserveWaitNo(int first, int count);
    // Gives back numbers that never left the program: 1 when nothing was taken after them today.
    int ReleaseWaitNo(int first, int count);
    // True when the current wait number is one of today's.
    bool IsNumberingOfToday();
    // Another shop logged in: its numbers begin at its own StartNo (the file's, 1 when it has none),
    // on the day of its first order.
    void RestartNumbering();
    // Writes LastDate back when the file has lost it (the watchdog deletes it for a day run) and the
    // store still knows it; 1 when the file holds a date afterwards or the store knows none.
    int RestoreFileOrderLastDate();

    int GetPrintInfoForIndex(int index, PRINT_INFO* out);
    int SetPrintInfoForIndex(int index, const PRINT_INFO* in);
    int GetPrintInfoForAll(PRINT_INFO out[MAX_PRINTER_COUNT]);
    // Replaces both records in one step, so a reader never sees one new and one old; NULL: 0.
    int SetPrintInfoForAll(const PRINT_INFO in[MAX_PRINTER_COUNT]);

    int GetLineLengthType();
    static CString GetPrintUseText(int use);
    static CString GetPrintSizeText(int size);

    int GetPrintOrigin();
    void SetPrintOrigin(int value);
    int GetPrintOptiongroup();
    void SetPrintOptiongroup(int value);
    int GetReqCustomerSize();
    void SetReqCustomerSize(int value);
    int GetReqDelivererSize();
    void SetReqDelivererSize(int value);
    int GetMenunameSize();
    void SetMenunameSize(int value);
    int GetOriginSize();
    void SetOriginSize(int value);
    int GetPrintCnt();
    void SetPrintCnt(int value);
    int GetDeliveryPrintCnt();
    void SetDeliveryPrintCnt(int value);
    int GetPickupPaymentPrintCnt();
    void SetPickupPaymentPrintCnt(int value);
    int GetDeliveryPaymentPrintCnt();
    void SetDeliveryPaymentPrintCnt(int value);

private:
    bool CheckPath(const char* name) const;
    bool CheckPathAndFile(const char* name) const;
    int ReadInt(const char* section, const char* key, int def) const;
    CString ReadText(const char* section, const char* key, const char* def) const;
    // [PRINTER] into the store: line type, both records, counts, options and sizes.
    void ReadPrinterSection();
    // One [ORDER] value; false after logging a refused write, with name the operation.
    bool WriteOrderValue(const char* key, const char* value, const char* name) const;
    static int Get(CZRTCriticalSection& lock, const int& value);
    static void Set(CZRTCriticalSection& lock, int& member, int value);

    // guards PrintOrigin
    CZRTCriticalSection m_lockPrintOrigin;
    int m_nPrintOrigin;
    // guards PrintOptiongroup
    CZRTCriticalSection m_lockPrintOptiongroup;
    int m_nPrintOptiongroup;
    // guards ReqCustomerSize
    CZRTCriticalSection m_lockReqCustomerSize;
    int m_nReqCustomerSize;
    // guards ReqDelivererSize
    CZRTCriticalSection m_lockReqDelivererSize;
    int m_nReqDelivererSize;
    // guards MenunameSize
    CZRTCriticalSection m_lockMenunameSize;
    int m_nMenunameSize;
    // guards OriginSize
    CZRTCriticalSection m_lockOriginSize;
    int m_nOriginSize;

    CString m_strConfigPath;  // set once, read without a lock

    // guards the line length type
    CZRTCriticalSection m_lockLineType;
    int m_nLineLengthType;
    // guards PrintCnt
    CZRTCriticalSection m_lockPrintCnt;
    int m_nPrintCnt;
    // guards DeliveryPrintCnt
    CZRTCriticalSection m_lockDeliveryPrintCnt;
    int m_nDeliveryPrintCnt;
    // guards PickupPaymentPrintCnt
    CZRTCriticalSection m_lockPickupPaymentPrintCnt;
    int m_nPickupPaymentPrintCnt;
    // guards DeliveryPaymentPrintCnt
    CZRTCriticalSection m_lockDeliveryPaymentPrintCnt;
    int m_nDeliveryPaymentPrintCnt;

    // guards StartNo, the current wait number and LastDate, and orders their writes to the file
    CZRTCriticalSection m_lockWaitNo;
    int m_nStartNo;
    int m_nCurrentWaitNo;
    CString m_strLastDate;

    // guards both printer records
    CZRTCriticalSection m_lockPrintInfo;
    PRINT_INFO m_PrintInfo[MAX_PRINTER_COUNT];
};

// The process-wide store, defined with the program's other process-wide objects.
extern CPrinterSetting g_PrinterSetting;
