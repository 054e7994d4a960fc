// Printer port page: one receipt printer's uses, port type and port, shown inside the printer-settings window.
#pragma once

#include "afxwin.h"
#include "CExEdit.h"
#include "CGdipButton.h"
#include "CZRTComboBox.h"
#include "PrintInfo.h"

class CDlgPrintSettingSub : public CDialogEx {
public:
    explicit CDlgPrintSettingSub(CWnd* parent = nullptr);
    ~CDlgPrintSettingSub() override;

    // Shows a record; 5 for NULL, else 0.
    int SettingPrintInfo(const PRINT_INFO* info);
    // Reads the page into a record (every field, whatever the port type); 5 for NULL, else 0.
    int GetUIPrintInfo(PRINT_INFO* out);

    // Type pictures and the visible control group; the port type member is left as it is.
    int UpdateUIPortType(int type);
    // Rebuilds the port list from the machine; 1 when the serial-port map could be read, else 0.
    int UpdateUISerialPortList(CString select, int skipSelected);
    // UpdateUISerialPortList with the port selected now.
    void RefreshSerialPortList(int skipSelected);
    // 1 and the text when a port is selected, else 0.
    int GetSelectSerialPort(CString& out);
    int UpdateUIBaudRateList(int rate);
    // Rebuilds the spooler list; 0 (list kept) when no printer list can be read.
    int UpdateUIUSBPrintList(const char* name);
    int UpdateUILineFeedList(int count);
    int UpdateUILanPort(int port);

    CString m_strPageName;          // the record's Name, for log lines and the read-back
    int m_nOrderSheetUse = 0;       // 1 = prints kitchen order sheets
    int m_nPaymentUse = 0;          // 1 = prints receipts
    int m_nPortType = E_PRINTER_TYPE_SERIAL;
    CStringArray m_arrSkipPort;     // serial port texts not to offer (the other printer's); set by the window

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnBnClickedOrderUse();
    void OnBnClickedOrderNotUse();
    void OnBnClickedReceiptUse();
    void OnBnClickedReceiptNotUse();
    void OnBnClickedTypeSerial();
    void OnBnClickedTypeUsb();
    void OnBnClickedTypeLan();
    void OnBnClickedButtonSerialChecking();
    void OnBnClickedButtonUsbChecking();
    DECLARE_MESSAGE_MAP()

private:
    void ShowUse(CGdipButton& use, CGdipButton& notUse, int on);
    void SetUse(int& member, CGdipButton& use, CGdipButton& notUse, int on, const char* what);
    void SetUpList(CZRTComboBox& list, int x, int y, int w, UINT arrow, int fontHeight);
    void SetUpField(CExEdit& field, int x, int y, int limit);
    CString SelectedText(const CZRTComboBox& list) const;
    void SwitchPortType(int type, const char* label);

    CImage m_imgBackground;
    CImage m_imgSerialPort, m_imgBaudRate, m_imgLanIp, m_imgLanPort, m_imgUsbLookup, m_imgUsbChoice, m_imgLineFeed;
    CGdipButton m_btnOrderUse, m_btnOrderNotUse, m_btnReceiptUse, m_btnReceiptNotUse;
    CGdipButton m_btnTypeSerial, m_btnTypeUsb, m_btnTypeLan;
    CZRTComboBox m_cbSerialPort, m_cbBaudRate, m_cbLineFeed;
    CGdipButton m_btnSerialChecking;
    CExEdit m_editLanIp, m_editLanPort;
    CZRTComboBox m_cbUsbPrinter;
    CGdipButton m_btnUsbChecking;
};
