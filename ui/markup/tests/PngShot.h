// Test helpers: a 32-bit drawing surface read back pixel by pixel, saved as a PNG for review.
#pragma once

#include "GdiScoped.h"
#include <string>

class CTestCanvas {
public:
    CTestCanvas(int width, int height, COLORREF fill = RGB(255, 255, 255));
    HDC dc() const { return m_dc.Get(); }
    int Width() const { return m_section.Width(); }
    int Height() const { return m_section.Height(); }
    // Colour at (x, y) counted from the top, as a COLORREF.
    COLORREF At(int x, int y) const;
    void Fill(COLORREF colour);
    // Saves the surface as build/<arch>/screenshots/<name>.png; the path, empty on failure.
    std::string SavePng(const char* name) const;
private:
    CDibSection32 m_section;
    CBitmapDC m_dc;
};

// Saves a bitmap as a PNG file; true when written.
bool SaveBitmapPng(HBITMAP bitmap, const std::string& path);
// build/<arch>/screenshots, created when missing.
std::string ScreenshotFolder();
