// Printer-settings window: the printer page (two printer tabs over their port pages, test print) and
// the owner settings page (copy counts, options, text sizes); lives hidden for the whole run.
#pragma once

#include "afxwin.h"
#include "CExEdit.h"
#include "CGdipButton.h"
#include "CSharedMngr.h"
#include "PrintInfo.h"
#include <memory>

class CDlgPrintSettingSub;

// What the window shows of the settings, as the staff can change them.
struct CShownSettings {
    PRINT_INFO records[MAX_PRINTER_COUNT];
    CString counts[4];  // fields 1030, 1031, 1032, 1033
    int options[6];     // origin print, option-group print, customer memo, rider memo, menu name, origin size
};

class CDlgPrintSetting : public CDialogEx {
public:
    explicit CDlgPrintSetting(CWnd* parent = nullptr);
    ~CDlgPrintSetting() override;

    // Start-up check of the stored records: 1 when a printer set to print cannot be opened.
    int IsIncludeInValidPrinterToMemory();
    // TRUE: bring to the front, centred (a show after a hide starts on the owner page); FALSE: hide.
    void ShowSettingDialog(BOOL show);
    // The settings as published for outside readers; "" when the records cannot be copied.
    CString GetSharedMemoryData();
    // The program ends: a test page still waiting for its printer is dropped, every box the window shows
    // is closed (as cancelled) and it shows none after, so that nothing of the window holds the end.
    void EndForProgramEnd();
    // After a settings push: the store and the window read "Config.ini" again, and the settings are
    // published again; what the staff changed on the screen and have not saved stays as they left it.
    void ReloadFromFile();
    // The program is to end from the tray menu: unsaved changes on the shown window are asked about as
    // its close asks (Yes saves). False when the end should not go on: the save failed and the window
    // stays shown with the entries, or the box was closed for another end.
    bool SaveChangesBeforeEnd();

    // Owner settings page.
    void UpdateUIMenunameSize(int size);
    void UpdateUIReqCustomerSize(int size);
    void UpdateUIReqDelivererSize(int size);
    void UpdateUIOriginSize(int size);
    void UpdateUIPrintCntSetting();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnWindowPosChanging(WINDOWPOS* pos);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    LRESULT OnRepaintRect(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    // Printer page and common buttons.
    void OnBnClickedButtonPagePrinter();
    void OnBnClickedButtonPageOwner();
    void OnBnClickedButtonPrinter1();
    void OnBnClickedButtonPrinter2();
    void OnBnClickedButtonPrintSettingPrinttest();
    void OnBnClickedButtonSave();
    void OnBnClickedButtonClose();
    // Owner page buttons (one handler per group, told apart by the control id).
    void OnCountStep(int id);
    void OnSizeClicked(int id);
    void OnPrintSwitchClicked(int id);

private:
    struct TabRecord {
        CGdipButton* button = nullptr;
        int selectedPicture = 0;
        int unselectedPicture = 0;
        std::unique_ptr<CDlgPrintSettingSub> page;
    };

    void InitSettingLayout();
    void BringToFront();
    bool AskToSaveChanges(const char* name);
    void InitOwnerPageLayout();
    void UpdateUIPageSetting();
    void SwitchPage(int page);
    void SetPageButtonPictures();
    void ShowCurrentPrinterInfo();
    void SetOwnerPagePictures();
    void SetSizeGroupPictures(int group, int size);
    void SetPrintSwitchPictures(CGdipButton& on, CGdipButton& off, int value);
    void EnableCountControls(int orderSheet, int payment);
    int LoadPrinterInfo(int initial);
    // Reads "Config.ini" again, keeping on the screen what the staff changed since the last load.
    void ReloadKeepingChanges();
    CShownSettings ReadShownSettings();
    void ShowSettings(const CShownSettings& shown);
    // The owner-page member of a CShownSettings option, by its index there.
    int* OptionMember(int index);
    int LoadUIMemoryPrintData(int index, PRINT_INFO* out);
    int SavePrintSettingData(int showMessage);
    int IsChangedPrinterData();
    int IsValidPrinter(const PRINT_INFO* info, int print);
    int IsValidPrinter(int index, int unused);
    int SettingPrinttest();
    int PrintTestPageInTurn(int index, const PRINT_INFO& record);
    // The test page's own thread: its turn on the printer, then the page.
    static DWORD WINAPI RunTestPage(void* run);
    void WriteLogPrintSettingData();
    void PublishSettings();
    int ShowMessage(const char* name, UINT id, UINT style, int printerNumber);
    void SetButtonPicture(CGdipButton& button, UINT picture);
    int CountFieldValue(const CExEdit& field) const;
    CGdipButton& Button(int id);
    CExEdit& CountField(int id);

    CImage m_imgBackground;
    int m_nCurrentTab = 0;
    TabRecord m_tabs[MAX_PRINTER_COUNT];
    int m_bShown = 0;
    int m_nPrintOrigin = 1;
    int m_nPrintOptiongroup = 1;
    int m_nReqCustomerSize = 0;
    int m_nReqDelivererSize = 0;
    int m_nMenunameSize = 1;
    int m_nOriginSize = 2;
    int m_bPrintTestBusy = 0;
    // Set when the window is closed: a test print still waiting for its printer gives up.
    LONG m_lTestPrintCancel = 0;
    // Set by EndForProgramEnd: no box is shown any more.
    bool m_bEnding = false;
    int m_nCurrentPage = 2;
    // What the last load from "Config.ini" showed: what differs from it on the screen the staff changed.
    CShownSettings m_loaded = {};
    CSharedMngr m_SharedMngr;
    // 1030, 1032, 1031, 1033
    CExEdit m_editCount[4];
    // In the order of the control table: 1044 ... 1062.
    CGdipButton m_btn[31];
};
