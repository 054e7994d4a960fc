// CDlgRegisterPos: the login form, its keypad and editing rules, the registration with the agent
// library and the stored login keys; also the partner-site pages and the uninstaller start.
#include "CDlgRegisterPos.h"
#include "CMyMemDC.h"
#include "CSimpleLog.h"
#include "EndpointSettings.h"
#include "ErrorText.h"
#include "FileUtil.h"
#include "KeypadEditing.h"
#include "ProcessUtil.h"
#include "RegisterPosRes.h"
#include "SecureText.h"
#include "ShopNumbering.h"
#include "TextFormat.h"
#include "WindowLayout.h"
#include "ProfileWrite.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
const char kCaption[] = "KestoOrder";
const int kWindowWidth = 1024, kWindowHeight = 768;
const int kFieldLimit = 20;
// While the uninstaller runs the window looks this often whether it has ended.
const UINT_PTR kUninstallerTimer = 1;
const UINT kUninstallerPollMs = 500;
const char* const kDigits[10] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0" };

// One login key of "Config.ini": what the login writes, and what the key held before it.
struct CLoginKey {
    const char* section;
    const char* key;
    const char* value;
    CString before;
    bool held = false;

    CLoginKey(const char* s, const char* k, const char* v) : section(s), key(k), value(v) {}
    void ReadBefore(const char* config)
    {
        const char kMissing[] = "\x01";
        char text[1024] = {};
        GetPrivateProfileStringA(section, key, kMissing, text, sizeof text, config);
        held = strcmp(text, kMissing) != 0;
        before = held ? text : "";
    }
    bool PutBack(const char* config) const
    {
        return WriteProfileWhole(section, key, held ? (LPCSTR)before : nullptr, config) != FALSE;
    }
};

bool IsKeypadOrAction(int id)
{
    return (id >= IDC_REG_KEY_1 && id <= IDC_REG_KEY_BACK) || id == IDC_REG_CANCEL || id == IDC_REG_OK;
}

// The partner site's base: an https address with a plain host (and port), printable ASCII only.
bool CheckPartnerBase(CString& base, CString& reason)
{
    while (!base.IsEmpty() && base[base.GetLength() - 1] == '/') base = base.Left(base.GetLength() - 1);
    if (base.IsEmpty()) {
        reason = "[PARTNER] BaseUrl is not set in KestoEndpoints.ini";
        return false;
    }
    const char kScheme[] = "https://";
    bool ok = base.GetLength() > (int)strlen(kScheme) && base.Left((int)strlen(kScheme)).CompareNoCase(kScheme) == 0;
    int hostLen = 0;
    for (int i = (int)strlen(kScheme); ok && i < base.GetLength(); ++i) {
        unsigned char c = (unsigned char)base[i];
        if (c <= 0x20 || c >= 0x7F || strchr("\"<>\\^`{|}", c)) ok = false;
        else if (c == '/') break;
        else if (!isalnum(c) && !strchr(".-:", c)) ok = false;
        else ++hostLen;
    }
    if (!ok || hostLen == 0) {
        reason.Format("[PARTNER] BaseUrl is not an https address [%s]", (LPCSTR)base);
        return false;
    }
    return true;
}
}

#define ON_KEYPAD(id) { AFX_CONTROL(BN_CLICKED), (UINT)(id), nullptr, \
    AFX_THUNK(self->OnKeypadClicked((int)LOWORD(wParam)); return 0;) },

BEGIN_MESSAGE_MAP(CDlgRegisterPos, CDialogEx)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_EN_CHANGE(IDC_REG_EDIT_FIRST, OnChangeFirst)
    ON_EN_CHANGE(IDC_REG_EDIT_SECOND, OnChangeSecond)
    ON_BN_CLICKED(IDC_REG_MODE_BSNUM, OnBnClickedModeBsnum)
    ON_BN_CLICKED(IDC_REG_MODE_ADMIN, OnBnClickedModeAdmin)
    ON_BN_CLICKED(IDC_REG_FIND_ID, OnBnClickedFindId)
    ON_BN_CLICKED(IDC_REG_FIND_PW, OnBnClickedFindPw)
    ON_BN_CLICKED(IDC_REG_UNINSTALL, OnBnClickedButtonUninstall)
    ON_KEYPAD(IDC_REG_KEY_1) ON_KEYPAD(IDC_REG_KEY_2) ON_KEYPAD(IDC_REG_KEY_3) ON_KEYPAD(IDC_REG_KEY_4)
    ON_KEYPAD(IDC_REG_KEY_5) ON_KEYPAD(IDC_REG_KEY_6) ON_KEYPAD(IDC_REG_KEY_7) ON_KEYPAD(IDC_REG_KEY_8)
    ON_KEYPAD(IDC_REG_KEY_9) ON_KEYPAD(IDC_REG_KEY_0) ON_KEYPAD(IDC_REG_KEY_CLEAR) ON_KEYPAD(IDC_REG_KEY_BACK)
    ON_KEYPAD(IDC_REG_CANCEL) ON_KEYPAD(IDC_REG_OK)
END_MESSAGE_MAP()

CDlgRegisterPos::CDlgRegisterPos(CWnd*, const char* registerNumber, const char* posId)
    : CDialogEx(IDD_REGISTER_POS, nullptr), m_strRegisterNumber(registerNumber), m_strPosId(posId)
{
}

CDlgRegisterPos::~CDlgRegisterPos() = default;

void CDlgRegisterPos::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_REG_EDIT_FIRST, m_editFirst);
    DDX_Control(dx, IDC_REG_EDIT_SECOND, m_editSecond);
    for (int i = 0; i < 12; ++i) DDX_Control(dx, IDC_REG_KEY_1 + i, m_btnKeys[i]);
    DDX_Control(dx, IDC_REG_UNINSTALL, m_btnUninstall);
    DDX_Control(dx, IDC_REG_CANCEL, m_btnCancel);
    DDX_Control(dx, IDC_REG_OK, m_btnOk);
    DDX_Control(dx, IDC_REG_MODE_BSNUM, m_btnModeBsnum);
    DDX_Control(dx, IDC_REG_MODE_ADMIN, m_btnModeAdmin);
    DDX_Control(dx, IDC_REG_FIND_ID, m_btnFindId);
    DDX_Control(dx, IDC_REG_FIND_PW, m_btnFindPw);
}

void CDlgRegisterPos::SetUpEdit(CExEdit& edit, int x, int y, int w, int h)
{
    ::MoveWindow(edit, x, y, w, h, FALSE);
    edit.m_bNoFrame = 1;
    edit.SetBackColor(RGB(68, 68, 68));
    edit.SetTextColor(RGB(255, 255, 255));
    edit.SetFontHeight(34);
    edit.SetFontStyle(0, 1, 0);
    edit.SetLimitText(kFieldLimit);
    CentreEditLine(edit);
}

BOOL CDlgRegisterPos::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, kWindowWidth, kWindowHeight, 0);
    LoadPngPicture(m_imgBackground, IDB_REG_BACKGROUND);
    LoadPngPicture(m_imgMode, IDB_REG_MODE_BSNUM);

    for (int i = 0; i < 12; ++i) {
        int col = i < 9 ? i % 3 : i - 9, row = i < 9 ? i / 3 : 3;
        PlacePictureButton(m_btnKeys[i], 550 + 128 * col, 138 + 100 * row, 118, 90,
                    i < 9 ? IDB_REG_KEY_1 + i : (i == 9 ? IDB_REG_KEY_0 : IDB_REG_KEY_CLEAR + (i - 10)), 1);
    }
    PlacePictureButton(m_btnCancel, 550, 548, 118, 60, IDB_REG_CANCEL, 0);
    PlacePictureButton(m_btnOk, 678, 548, 246, 60, IDB_REG_OK, 0);
    PlacePictureButton(m_btnFindId, 302, 498, 93, 31, IDB_REG_FIND_ID, 0);
    PlacePictureButton(m_btnFindPw, 404, 498, 107, 31, IDB_REG_FIND_PW, 0);
    m_btnFindId.ShowWindow(SW_HIDE);
    m_btnFindPw.ShowWindow(SW_HIDE);

    SetUpEdit(m_editSecond, 115, 378, 371, 40);
    SetUpEdit(m_editFirst, 115, 278, 371, 40);

    PlacePictureButton(m_btnModeBsnum, 100, 179, 182, 35, IDB_REG_TAB_BSNUM_ON, 0);
    PlacePictureButton(m_btnModeAdmin, 301, 179, 182, 35, IDB_REG_TAB_ADMIN_OFF, 0);
    PlacePictureButton(m_btnUninstall, 342, 578, 169, 31, IDB_REG_UNINSTALL, 0);

    m_nMode = 1;
    if (!m_strPosId.IsEmpty()) m_editSecond.SetWindowText(m_strPosId);
    if (!m_strRegisterNumber.IsEmpty()) m_editFirst.SetWindowText(m_strRegisterNumber);
    CenterWindow();
    ::SetFocus(m_editFirst);
    return FALSE;
}

void CDlgRegisterPos::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    CMyMemDC mem(&dc, client);
    m_imgBackground.Draw(mem, 0, 0);
    m_imgMode.Draw(mem, 100, 238);
}

// A password left in the field is wiped before the control frees its buffer.
void CDlgRegisterPos::OnDestroy()
{
    WipeEditText(m_editSecond);
    Default();
}

BOOL CDlgRegisterPos::PreTranslateMessage(MSG* msg)
{
    switch (msg->message) {
    case WM_KEYDOWN:
        if (msg->wParam == VK_RETURN) {
            LoginKestoOrder();
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE) return TRUE;
        break;
    case WM_SYSKEYDOWN:
        if (msg->wParam == VK_F4) return TRUE;
        break;
    case WM_LBUTTONDOWN:
        m_hPressedCtrl = msg->hwnd;
        // Keypad buttons never take the focus: the field keeps it and receives their input.
        if (::GetParent(msg->hwnd) == m_hWnd && IsKeypadOrAction(::GetDlgCtrlID(msg->hwnd))) return TRUE;
        break;
    case WM_LBUTTONUP:
        if (msg->hwnd == m_hPressedCtrl && ::GetParent(msg->hwnd) == m_hWnd &&
            IsKeypadOrAction(::GetDlgCtrlID(msg->hwnd))) {
            RunButtonAction(::GetDlgCtrlID(msg->hwnd));
            return TRUE;
        }
        break;
    }
    return CDialogEx::PreTranslateMessage(msg);
}

void CDlgRegisterPos::OnKeypadClicked(int id) { RunButtonAction(id); }

bool CDlgRegisterPos::RunButtonAction(int id)
{
    if (id >= IDC_REG_KEY_1 && id <= IDC_REG_KEY_0) AppendStringFocusEditBox(kDigits[id - IDC_REG_KEY_1], KEYPAD_INSERT);
    else if (id == IDC_REG_KEY_CLEAR) AppendStringFocusEditBox(nullptr, KEYPAD_CLEAR);
    else if (id == IDC_REG_KEY_BACK) AppendStringFocusEditBox(nullptr, KEYPAD_BACKSPACE);
    else if (id == IDC_REG_CANCEL) EndDialog(IDCANCEL);
    else if (id == IDC_REG_OK) LoginKestoOrder();
    else return false;
    return true;
}

int CDlgRegisterPos::AppendStringFocusEditBox(const char* text, int type)
{
    const char* const name = "CDlgRegisterPos::AppendStringFocusEditBox";
    HWND focus = ::GetFocus();
    if (!focus) {
        ::SetFocus(m_editFirst);
        focus = ::GetFocus();
    }
    if (focus && focus != m_editFirst.GetSafeHwnd() && focus != m_editSecond.GetSafeHwnd()) {
        ::SetFocus(m_editFirst);
        focus = ::GetFocus();
    }
    if (!focus) {
        LOG_ERROR("[%s] GetFocus() is NULL", name);
        return 0;
    }
    CExEdit& edit = focus == m_editSecond.GetSafeHwnd() ? m_editSecond : m_editFirst;
    if (type == KEYPAD_INSERT && !text) {
        LOG_ERROR("[%s] STRING_APPEND Input Param NULL", name);
        return 0;
    }
    if (type != KEYPAD_INSERT && type != KEYPAD_BACKSPACE && type != KEYPAD_CLEAR) {
        LOG_ERROR("[%s] Not Support Type [%d]", name, type);
        return 0;
    }
    int start = 0, end = 0;
    edit.GetSel(start, end);
    // Room for the text and the insertion; the field may hold a password, so no other copy is made.
    CSecureText buffer((size_t)::GetWindowTextLengthA(edit) + (text ? strlen(text) : 0) + 1);
    ReadWindowText(edit, buffer);
    int caret = 0;
    if (!ApplyKeypadEdit(buffer.Data(), buffer.Capacity() + 1, start, end, type, text, &caret)) return 0;
    ::SetWindowTextA(edit, buffer);
    edit.SetSel(caret, caret);
    if (&edit == &m_editFirst) OnChangeFirst();
    else OnChangeSecond();
    return 1;
}

void CDlgRegisterPos::RepaintUnder(const CExEdit& edit)
{
    RECT rc;
    ::GetWindowRect(edit, &rc);
    ::MapWindowPoints(nullptr, m_hWnd, (POINT*)&rc, 2);
    ::InvalidateRect(m_hWnd, &rc, TRUE);
}

void CDlgRegisterPos::OnChangeFirst() { RepaintUnder(m_editFirst); }

// The second field is the password in store-admin mode, and is masked there only.
void CDlgRegisterPos::OnChangeSecond()
{
    m_editSecond.SetPasswordChar(m_nMode == 0 ? '*' : 0);
    RepaintUnder(m_editSecond);
}

void CDlgRegisterPos::SetMode(int mode)
{
    m_nMode = mode;
    LoadPngPicture(m_imgMode, mode == 1 ? IDB_REG_MODE_BSNUM : IDB_REG_MODE_ADMIN);
    m_btnModeBsnum.LoadPngImage(mode == 1 ? IDB_REG_TAB_BSNUM_ON : IDB_REG_TAB_BSNUM_OFF);
    m_btnModeAdmin.LoadPngImage(mode == 1 ? IDB_REG_TAB_ADMIN_OFF : IDB_REG_TAB_ADMIN_ON);
    // Masking changes before the fields are emptied, so no typed character is ever shown unmasked.
    m_editSecond.SetPasswordChar(mode == 0 ? '*' : 0);
    WipeEditText(m_editFirst);
    WipeEditText(m_editSecond);
    OnChangeSecond();
    m_btnFindId.ShowWindow(mode == 0 ? SW_SHOW : SW_HIDE);
    m_btnFindPw.ShowWindow(mode == 0 ? SW_SHOW : SW_HIDE);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CDlgRegisterPos::OnBnClickedModeBsnum()
{
    if (m_nMode != 1) SetMode(1);
    ::SetFocus(m_editFirst);
}

void CDlgRegisterPos::OnBnClickedModeAdmin()
{
    if (m_nMode == 1) SetMode(0);
    ::SetFocus(m_editFirst);
}

void CDlgRegisterPos::ShowMessage(const char* name, UINT id, UINT icon)
{
    CString text = GetResourceString(id);
    LOG_ERROR("[%s] Messagebox : %s", name, (LPCSTR)ReplaceCRLFToSpace(text));
    MessageBox(text, kCaption, MB_OK | icon);
}

void CDlgRegisterPos::LoginKestoOrder()
{
    const char* const name = "CDlgRegisterPos::LoginKestoOrder";
    if (m_bProcessLogin == 1) {
        LOG_ERROR("[%s] m_bProcessLogin : %d return.", name, 1);
        return;
    }
    m_bProcessLogin = 1;
    CSecureText first((size_t)::GetWindowTextLengthA(m_editFirst));
    CSecureText second((size_t)::GetWindowTextLengthA(m_editSecond));
    ReadWindowText(m_editFirst, first);
    ReadWindowText(m_editSecond, second);
    // Blanks around an id are no part of it, and an id of blanks only is none. A password goes as
    // typed, since a blank may be part of it; one of blanks only is none either.
    first.TrimBlanks();
    if (m_nMode == 1) second.TrimBlanks();
    if (first.IsEmpty() || second.IsBlank()) {
        ShowMessage(name, IDS_REG_ENTER_LOGIN, MB_ICONEXCLAMATION);
    } else {
        int mode = m_nMode;
        int r = RunRegisterShop(first, second, TRUE);
        // The password is not kept once the agent has it, unless only the file refused the login:
        // the staff then try again as typed once the file is mended.
        second.Wipe();
        if (mode == 0 && !m_bSaveRefused) WipeEditText(m_editSecond);
        if (r == 0) EndDialog(mode == 0 ? RESULT_ADMIN : RESULT_BSNUM);
    }
    m_bProcessLogin = 0;
}

int CDlgRegisterPos::RunRegisterShop(const char* first, const char* second, BOOL showErrors)
{
    const bool bsnum = m_nMode == 1;
    if (m_pAgent) {
        char handle[32];
        snprintf(handle, sizeof handle, "%02llX", (unsigned long long)(UINT_PTR)m_hRequestWnd);
        m_pAgent->SetData(bsnum ? "registernumber" : "userid", first);
        m_pAgent->SetData(bsnum ? "posid" : "userpw", second);
        m_pAgent->SetData("loginType", bsnum ? "bsnum" : "admin");
        m_pAgent->SetData("orgno", "1");
        m_pAgent->SetData("pos_type", "install");
        m_pAgent->SetData("REQ_HANDLE", handle);
    }
    int r = m_pAgent ? m_pAgent->RegisterShopEx() : -4;
    m_bSaveRefused = false;
    if (r > 0) {
        if (SaveRegisterInfo(first, second)) return 0;
        m_bSaveRefused = true;
        // The agent took the login but the next start would not find it: the shop is not logged in.
        if (showErrors) ShowMessage("CDlgRegisterPos::RunRegisterShop", IDS_REG_SAVE_FAILED, MB_ICONERROR);
        return -1;
    }
    UINT message = r == -1 ? IDS_REG_SHOP_MISMATCH
                 : r == -2 ? IDS_REG_SERVER_UNREACHABLE
                 : r == -4 ? IDS_REG_UPDATE_DLL
                           : IDS_REG_UNDEFINED_ERROR;
    if (showErrors) {
        CString text = GetResourceString(message);
        LOG_ERROR("[%s] nErrorValue : %d Messagebox : %s", "CDlgRegisterPos::RunRegisterShop", r,
                  (LPCSTR)ReplaceCRLFToSpace(text));
        MessageBox(text, kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    return -1;
}

// The login keys of the mode used; the password is never stored. All or nothing: at the first key
// the file refuses, the keys written before it get back what they held, and the result is 0.
int CDlgRegisterPos::SaveRegisterInfo(const char* first, const char* second)
{
    const char* const name = "CDlgRegisterPos::SaveRegisterInfo";
    CString config;
    config.Format("%s\\%s", (LPCSTR)GetModuleFolder(), "Config.ini");
    std::vector<CLoginKey> keys;
    if (m_nMode == 1) {
        keys = { { "POS", "Vestrim", first }, { "POS", "StoreId", second }, { "POS", "TYPE", "bsnum" } };
    } else {
        keys = { { "POS", "userId", first }, { "POS", "TYPE", "admin" } };
    }
    // The wait numbers: the same shop goes on with the day's, another begins them again.
    bool restart = false;
    const std::vector<COrderLoginKey> order = LoginOrderKeys(config, LoginShop(m_nMode == 1, first), &restart);
    for (const COrderLoginKey& k : order) keys.push_back({ "ORDER", k.key, k.remove ? nullptr : (LPCSTR)k.value });
    for (CLoginKey& k : keys) k.ReadBefore(config);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (WriteProfileWhole(keys[i].section, keys[i].key, keys[i].value, config)) continue;
        // The key and the system's reason only: a value typed into the form is never logged.
        const DWORD error = GetLastError();
        LOG_ERROR("[%s] WritePrivateProfileString [%s] %s Fail... [%lu] %s", name, keys[i].section, keys[i].key, error,
                  (LPCSTR)GetErrorText(error));
        for (size_t j = i; j-- > 0;) {
            if (keys[j].PutBack(config)) continue;
            const DWORD undo = GetLastError();
            LOG_ERROR("[%s] Put back [%s] %s Fail... [%lu] %s", name, keys[j].section, keys[j].key, undo,
                      (LPCSTR)GetErrorText(undo));
        }
        // What the profile functions still hold unsaved must not reach the file with a later write.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, config);
        return 0;
    }
    LoginOrderKeysStored(restart);
    return 1;
}

// The window fills the screen: while it is top-most, every other program's window opens beneath it.
void CDlgRegisterPos::PlaceOnScreen(bool topMost)
{
    ::SetWindowPos(m_hWnd, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, kWindowWidth, kWindowHeight, 0);
    CenterWindow();
}

void CDlgRegisterPos::OpenPartnerPage(const char* page, int show, const char* logName)
{
    // For good: an uninstaller that ends later does not bring the top-most state back either.
    m_bTopMostAfterUninstaller = false;
    PlaceOnScreen(false);
    CString base = GetEndpointSetting("PARTNER", "BaseUrl"), reason;
    if (!CheckPartnerBase(base, reason)) {
        LOG_ERROR("[%s] Page not opened: %s", logName, (LPCSTR)reason);
        return;
    }
    CString url = base + page;
    INT_PTR r = (INT_PTR)::ShellExecuteA(m_hWnd, "open", url, nullptr, nullptr, show);
    if (r <= 32) LOG_ERROR("[%s] ShellExecute Fail... [%s : %d]", logName, (LPCSTR)url, (int)r);
    else LOG_INFO("[%s] Open [%s]", logName, (LPCSTR)url);
}

void CDlgRegisterPos::OnBnClickedFindId()
{
    OpenPartnerPage("/user/id", SW_SHOWMAXIMIZED, "CDlgRegisterPos::OnBnClickedFindId");
}

void CDlgRegisterPos::OnBnClickedFindPw()
{
    OpenPartnerPage("/user/pw", SW_SHOWNORMAL, "CDlgRegisterPos::OnBnClickedFindPw");
}

CString CDlgRegisterPos::GetUnInstallPath() const
{
    CString folder = GetModuleFolder(), path;
    path.Format("%s\\KestoOrderUnInstall.exe", (LPCSTR)folder);
    if (FileExists(path)) return path;
    path.Format("%s\\unins000.exe", (LPCSTR)folder);
    if (FileExists(path)) return path;
    return CString();
}

void CDlgRegisterPos::OnBnClickedButtonUninstall()
{
    const char* const name = "CDlgRegisterPos::OnBnClickedButtonUninstall";
    LOG_DEBUG("[%s] Click...", name);
    CString question = GetResourceString(IDS_REG_UNINSTALL_QUESTION);
    int answer = MessageBox(question, kCaption, MB_YESNO | MB_ICONINFORMATION);
    LOG_DEBUG("[%s] %s. Result(%d)", name, (LPCSTR)question, answer);
    if (answer != IDYES && answer != IDOK) return;
    CString path = GetUnInstallPath();
    LOG_DEBUG("[%s] GetUnInstallPath [%s]", name, (LPCSTR)path);
    if (!path.IsEmpty() && FileExists(path)) {
        CString exe = path.Mid(path.ReverseFind('\\') + 1);
        int error = 0;
        // The uninstaller's windows come above this one while it runs; it is top-most again afterwards.
        if (::GetWindowLongA(m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) m_bTopMostAfterUninstaller = true;
        PlaceOnScreen(false);
        if (ExcuteProcess(exe, "", &error, 100, 1000, &m_uninstaller)) {
            LOG_TRACE("[%s] ExcuteProcess Success... [%s]", name, (LPCSTR)exe);
            LOG_TRACE("[%s] ExcuteUnInstall Success... [%s]", name, (LPCSTR)path);
            SetTimer(kUninstallerTimer, kUninstallerPollMs, nullptr);
            return;
        }
        LOG_ERROR("[%s] ExcuteProcess Fail... [%s : %d]", name, (LPCSTR)exe, error);
    }
    LOG_ERROR("[%s] ExcuteUnInstall Fail... [%s]", name, (LPCSTR)path);
    MessageBox(GetResourceString(IDS_REG_UNINSTALL_FAIL), kCaption, MB_OK | MB_ICONERROR);
    EndDialog(IDCANCEL);
}

// The uninstaller and what it started have ended: the window takes its top-most place back, unless
// a find page has been opened meanwhile.
void CDlgRegisterPos::OnTimer(UINT_PTR id)
{
    if (id != kUninstallerTimer) {
        CDialogEx::OnTimer(id);
        return;
    }
    if (m_uninstaller.IsRunning()) return;
    KillTimer(kUninstallerTimer);
    LOG_DEBUG("[%s] UnInstaller ended. TopMost [%d]", "CDlgRegisterPos::OnTimer", m_bTopMostAfterUninstaller ? 1 : 0);
    if (m_bTopMostAfterUninstaller) PlaceOnScreen(true);
    m_bTopMostAfterUninstaller = false;
}
