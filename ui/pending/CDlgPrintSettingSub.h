// Temporary stand-in until the port-page branch is merged.
#pragma once
#include "afxwin.h"
#include "PrintInfo.h"
// Holds printer settings in memory without building a page: SettingPrintInfo copies them in and
// GetUIPrintInfo copies them out, both returning 5 for a null pointer. Until the first copy the
// settings are all zero.
class CDlgPrintSettingSub : public CDialogEx {
public:
    CDlgPrintSettingSub() : CDialogEx(164) {}
    BOOL Create(UINT, CWnd*) { return TRUE; }
    int SettingPrintInfo(const PRINT_INFO* i) { if (!i) return 5; m_info = *i; m_nPortType = i->PortType; return 0; }
    int GetUIPrintInfo(PRINT_INFO* o) { if (!o) return 5; *o = m_info; return 0; }
    int GetSelectSerialPort(CString& out) { out = m_info.SerialPort; return m_info.SerialPort[0] ? 1 : 0; }
    void RefreshSerialPortList(int) {}
    int m_nPortType = 0;
    CStringArray m_arrSkipPort;
private:
    PRINT_INFO m_info = {};
};
