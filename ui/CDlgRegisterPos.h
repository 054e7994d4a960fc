// Registration (login) window: full-screen form with its own keypad; business-number or store-admin login.
#pragma once

#include "afxwin.h"
#include "CExEdit.h"
#include "CGdipButton.h"
#include "ProcessGroup.h"

// The agent library's registration calls; the program's binder implements them.
class IRegisterShopAgent {
public:
    virtual ~IRegisterShopAgent() = default;
    virtual void SetData(const char* key, const char* value) = 0;
    virtual int RegisterShopEx() = 0; // -4 when the library lacks it
};

class CDlgRegisterPos : public CDialogEx {
public:
    enum { RESULT_BSNUM = 10, RESULT_ADMIN = 11 };

    CDlgRegisterPos(CWnd* parent, const char* registerNumber, const char* posId);
    ~CDlgRegisterPos() override;

    // 0 when the agent library registered the shop and the keys were stored, -1 otherwise.
    int RunRegisterShop(const char* first, const char* second, BOOL showErrors);

    HWND m_hRequestWnd = nullptr;           // passed to the agent as "REQ_HANDLE"; set by every caller
    IRegisterShopAgent* m_pAgent = nullptr; // set by every caller

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    void OnChangeFirst();
    void OnChangeSecond();
    void OnBnClickedModeBsnum();
    void OnBnClickedModeAdmin();
    void OnBnClickedFindId();
    void OnBnClickedFindPw();
    void OnBnClickedButtonUninstall();
    void OnKeypadClicked(int id);
    DECLARE_MESSAGE_MAP()

private:
    int AppendStringFocusEditBox(const char* text, int type);
    void LoginKestoOrder();
    // 1 when every login key was stored; 0 when the file refused one (nothing of the login stays).
    int SaveRegisterInfo(const char* first, const char* second);
    // A message of the string table, logged first as "[name] Messagebox : text".
    void ShowMessage(const char* name, UINT id, UINT icon);
    bool RunButtonAction(int id);
    void SetMode(int mode);
    void RepaintUnder(const CExEdit& edit);
    void PlaceOnScreen(bool topMost);
    void OpenPartnerPage(const char* page, int show, const char* logName);
    void SetUpEdit(CExEdit& edit, int x, int y, int w, int h);
    CString GetUnInstallPath() const;

    CImage m_imgBackground;
    CImage m_imgMode;
    HWND m_hPressedCtrl = nullptr;
    CString m_strRegisterNumber;
    CString m_strPosId;
    int m_nMode = 1; // 1 business number, 0 store admin
    int m_bProcessLogin = 0;
    bool m_bSaveRefused = false; // the last login was taken by the agent but not by Config.ini
    CProcessGroup m_uninstaller;             // the uninstaller started here and what it started
    bool m_bTopMostAfterUninstaller = false; // top-most again once they have ended
    CGdipButton m_btnKeys[12]; // 1002-1013: "1".."9", "0", clear, backspace
    CGdipButton m_btnCancel, m_btnOk, m_btnModeBsnum, m_btnModeAdmin, m_btnFindId, m_btnFindPw, m_btnUninstall;
    CExEdit m_editFirst, m_editSecond;
};
