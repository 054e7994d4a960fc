// Pictures decoded by GDI+ and the custom controls painting through the reflected notifications,
// read back from their window surfaces.
#include "CExEdit.h"
#include "CGdipButton.h"
#include "CZRTComboBox.h"
#include "EndpointSettings.h"
#include "FileUtil.h"
#include "ResourceImage.h"
#include "SecureText.h"
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Attaches the custom control classes to real windows, forces a repaint and compares pixels read
// back from the screen surface; picture loading and an ini reader are tested beside them. The
// parent paints itself in this blue, so blue inside a control means that the parent shows through.
// A control is created as a child with an id, subclassed by that id, set up, redrawn and then
// sampled. The fixture keeps a GDI+ session open around each picture and control test.
const COLORREF kParentColor = RGB(0, 0, 255);

// A parent window of the window layer, so its controls get their notifications reflected.
class CTestParent : public CWnd {
public:
    CTestParent()
    {
        WNDCLASSA wc = {};
        // The class needs no procedure of its own: SubclassWindow below routes the messages into
        // the message map.
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KestoUiTestParent";
        RegisterClassA(&wc);
        // Visible from the start, because a hidden window has no visible area from which pixels
        // could be read.
        HWND h = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        SubclassWindow(h);
    }
    // For a child window the menu parameter carries the control id, which SubclassDlgItem later
    // uses to find it.
    HWND Child(const char* cls, DWORD style, int id, int x, int y, int w, int h)
    {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_hWnd, (HMENU)(INT_PTR)id,
                               GetModuleHandleA(nullptr), nullptr);
    }
protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        ::GetClientRect(m_hWnd, &rc);
        dc.FillSolidRect(&rc, kParentColor);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestParent, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void Pump()
{
    MSG msg;
    // Twenty rounds with a pause take at least about 200 ms, so messages that arrive after the
    // queue first runs empty are handled too.
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

COLORREF PixelOf(HWND wnd, int x, int y)
{
    HDC dc = GetDC(wnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(wnd, dc);
    return c;
}

// Blending rounds each channel, so a difference of up to 2 is accepted.
void ExpectColour(COLORREF actual, int r, int g, int b, const char* what)
{
    EXPECT_NEAR(GetRValue(actual), r, 2) << what;
    EXPECT_NEAR(GetGValue(actual), g, 2) << what;
    EXPECT_NEAR(GetBValue(actual), b, 2) << what;
}

class ControlsTest : public ::testing::Test {
protected:
    // Built before the test body and destroyed after its locals, so pictures are released while
    // GDI+ is still running.
    CGdiplusSession m_gdiplus;
};

HRSRC PictureResource(int id) { return FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), "PNG"); }

TEST_F(ControlsTest, ResourcePictureKeepsItsPixelSizeAndBlendsItsAlpha)
{
    ASSERT_TRUE(m_gdiplus.IsStarted());
    CImage image;
    ASSERT_TRUE(LoadResourceImage(image, PictureResource(1)));
    EXPECT_EQ(image.GetWidth(), 20);
    EXPECT_EQ(image.GetHeight(), 10);

    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would give a
    // monochrome target.
    HBITMAP target = CreateCompatibleBitmap(screen, 40, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, target);
    RECT all = { 0, 0, 40, 20 };
    FillRect(mem, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(image.Draw(mem, 0, 0));
    ExpectColour(GetPixel(mem, 2, 2), 255, 0, 0, "opaque part");
    ExpectColour(GetPixel(mem, 15, 5), 255, 255, 255, "transparent part");
    // Green at about half alpha over white: red and blue fall to 255 - 128 = 127, green stays 255.
    ExpectColour(GetPixel(mem, 12, 2), 127, 255, 127, "half-transparent green over white");
    ExpectColour(GetPixel(mem, 25, 5), 255, 255, 255, "outside the picture");
    // A bitmap cannot be deleted while selected, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(target);
    DeleteDC(mem);
}

TEST_F(ControlsTest, OnlyAPngResourceLoads)
{
    CImage image;
    EXPECT_FALSE(LoadResourceImage(image, PictureResource(2))) << "a text resource is no picture";
    EXPECT_TRUE(image.IsNull());
    EXPECT_FALSE(LoadResourceImage(image, PictureResource(99)));
    CGdiPlusBitmapResource bitmap;
    EXPECT_TRUE(bitmap.Load(1, "PNG"));
    ASSERT_NE((Gdiplus::Bitmap*)bitmap, nullptr);
    EXPECT_EQ(bitmap.m_pBitmap->GetWidth(), 20u);
    EXPECT_FALSE(bitmap.Load(2, "PNG"));
    // A failed load also drops the picture loaded before it.
    EXPECT_EQ((Gdiplus::Bitmap*)bitmap, nullptr);
    EXPECT_FALSE(bitmap.Load(99, "PNG"));
}

TEST_F(ControlsTest, PictureButtonShowsNormalPressedAndGreyLooksOverItsParent)
{
    CTestParent parent;
    HWND h = parent.Child("BUTTON", BS_PUSHBUTTON, 100, 20, 20, 40, 20);
    CGdipButton button;
    ASSERT_TRUE(button.SubclassDlgItem(100, &parent));
    // The button was created as a push button, so this shows that attaching the class changed its
    // type to owner-drawn.
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    ASSERT_TRUE(button.LoadPngImage(1));
    // Paints parent and children at once instead of waiting for paint messages.
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    ExpectColour(PixelOf(h, 0, 0), 255, 0, 0, "normal: picture at (0, 0)");
    ExpectColour(PixelOf(h, 15, 5), 0, 0, 255, "normal: parent shows through the transparent part");
    ExpectColour(PixelOf(h, 30, 5), 0, 0, 255, "normal: parent beyond the picture");

    SendMessageA(h, BM_SETSTATE, TRUE, 0);
    Pump();
    // The pressed picture is shifted by one pixel each way, which leaves the parent visible at (0,
    // 0).
    ExpectColour(PixelOf(h, 0, 0), 0, 0, 255, "pressed: picture moved right and down");
    ExpectColour(PixelOf(h, 1, 1), 255, 0, 0, "pressed: picture from (1, 1)");
    SendMessageA(h, BM_SETSTATE, FALSE, 0);

    button.m_bFixedLook = 1;
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    // The sampled pixel is pure red, so the grey is 0.3 * 255 = 76.5, cut to 76.
    ExpectColour(PixelOf(h, 2, 2), 76, 76, 76, "grey: 0.3 R + 0.59 G + 0.11 B");
    ExpectColour(PixelOf(h, 15, 5), 0, 0, 255, "grey: the background is not greyed");
    // With the fixed look the pressed state neither shifts the picture nor brings its colour back.
    SendMessageA(h, BM_SETSTATE, TRUE, 0);
    Pump();
    ExpectColour(PixelOf(h, 0, 0), 76, 76, 76, "fixed look: pressed is still the grey picture");
}

TEST_F(ControlsTest, EditFieldPaintsItsOwnColoursAndWipesItsText)
{
    CTestParent parent;
    // Multiline is needed by the wipe check below: EM_GETHANDLE works for multiline edit controls
    // alone.
    parent.Child("EDIT", ES_MULTILINE | ES_AUTOHSCROLL, 101, 20, 20, 200, 40);
    CExEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(101, &parent));
    edit.m_bNoFrame = 1;
    edit.SetBackColor(RGB(68, 68, 68));
    edit.SetTextColor(RGB(255, 255, 255));
    edit.SetFontHeight(34);
    edit.SetWindowText("W");
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    RECT rc;
    GetClientRect(edit, &rc);
    // Sampled in the bottom right corner, away from the letter.
    ExpectColour(PixelOf(edit, rc.right - 2, rc.bottom - 2), 68, 68, 68, "background colour");

    edit.SetWindowText("secret-123");
    WipeEditText(edit);
    EXPECT_EQ(GetWindowTextLengthA(edit), 0);
    HLOCAL buffer = (HLOCAL)SendMessageA(edit, EM_GETHANDLE, 0, 0);
    ASSERT_NE(buffer, nullptr);
    const char* bytes = (const char*)LocalLock(buffer);
    // Takes the whole allocation instead of stopping at the terminator, so text left behind an
    // emptied string would be found.
    std::string held(bytes, LocalSize(buffer));
    LocalUnlock(buffer);
    EXPECT_EQ(held.find("secret"), std::string::npos);
}

TEST_F(ControlsTest, ListFacePaintsFrameOrPicture)
{
    CTestParent parent;
    parent.Child("COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 102, 20, 20, 120, 200);
    CZRTComboBox list;
    ASSERT_TRUE(list.SubclassDlgItem(102, &parent));
    list.SetBoldFont(14);
    list.AddString("첫째");
    list.SetCurSel(0);
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    ExpectColour(PixelOf(list, 0, 0), 0, 0, 0, "frame without a face picture");
    ExpectColour(PixelOf(list, 3, 2), 255, 255, 255, "white face");
    // A failed load must keep the face as it is; the picture loaded next then replaces the frame,
    // so its red shows at (0, 0).
    list.LoadArrowPng(99); // missing: nothing changes
    list.LoadArrowPng(1);
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    ExpectColour(PixelOf(list, 0, 0), 255, 0, 0, "face picture");
}

TEST(EndpointSettings, ReadsOneTrimmedKeyBesideTheExecutable)
{
    CString path = GetModuleFolder() + "\\KestoEndpoints.ini";
    // Starts without the file, so the first lookup shows that an absent file gives an empty
    // string.
    DeleteFileA(path);
    EXPECT_EQ(GetEndpointSetting("PARTNER", "BaseUrl"), CString(""));
    // Binary mode keeps the line ends exactly as written in the string.
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fputs("[PARTNER]\r\nBaseUrl=  https://partner.example  \r\n[WEBHOOK]\r\nBaseUrl=https://hooks.example\r\n", f);
    fclose(f);
    EXPECT_EQ(GetEndpointSetting("PARTNER", "BaseUrl"), CString("https://partner.example"));
    // Section and key are matched without regard to case.
    EXPECT_EQ(GetEndpointSetting("partner", "baseurl"), CString("https://partner.example"));
    // Both sections hold the same key, so this shows that the section decides which value is
    // returned.
    EXPECT_EQ(GetEndpointSetting("WEBHOOK", "BaseUrl"), CString("https://hooks.example"));
    EXPECT_EQ(GetEndpointSetting("UPDATE", "BaseUrl"), CString(""));
    DeleteFileA(path);
}
}
