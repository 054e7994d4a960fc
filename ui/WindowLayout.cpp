// Control placement and picture loading of the main program's windows.
#include "WindowLayout.h"
#include "CGdipButton.h"
#include "ResourceImage.h"

// Loads pictures from the program's PNG resources and places buttons and edit text in pixel
// coordinates.
BOOL LoadPngPicture(CImage& image, UINT id)
{
    image.Destroy();
    return LoadResourceImage(image, ::FindResourceA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(id), "PNG"));
}

void PlacePictureButton(CGdipButton& button, int x, int y, int w, int h, UINT picture, int fixedLook)
{
    ::MoveWindow(button, x, y, w, h, FALSE);
    button.LoadPngImage(picture);
    button.m_bFixedLook = fixedLook;
}

void CentreEditLine(CEdit& edit)
{
    CRect client, format;
    ::GetClientRect(edit, &client);
    edit.GetRect(&format);
    int height = format.Height();
    // A 40-pixel field with a 16-pixel line gives top 12 and bottom 28. Only multiline edits obey
    // a formatting rectangle; single-line ones ignore it.
    format.top = client.Height() / 2 - height / 2;
    format.bottom = format.top + height;
    edit.SetRect(&format);
}
