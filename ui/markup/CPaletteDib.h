// An 8-bit palette picture in one owned block (header, 256 palette entries, rows), shown through a
// device-independent section; the textured background fills are built in it.
#pragma once

#include "afxwin.h"
#include <vector>

class CPaletteDib {
public:
    CPaletteDib() = default;
    virtual ~CPaletteDib() { Clear(); }
    CPaletteDib(const CPaletteDib&) = delete;
    CPaletteDib& operator=(const CPaletteDib&) = delete;

    // Frees the previous picture; the pixels are not cleared. The buffer, or none when out of memory.
    BYTE* Create(int width, int height);
    // Mixes percent (capped at 100) of colour into every palette entry.
    void BlendPalette(COLORREF colour, unsigned percent);
    // Copies the picture to (x, y); nonzero on success.
    BOOL Draw(HDC dc, int x, int y);
    void Clear();

    int Width() const { return (int)m_header.biWidth; }
    int Height() const { return (int)m_header.biHeight; }
    int RowBytes() const { return m_rowBytes; }
    RGBQUAD* Palette();
    BYTE* Bits(); // row 0 is the bottom row
    // Index at column c of memory row r; no bounds check, callers stay inside.
    BYTE& At(int r, int c) { return Bits()[(size_t)r * (size_t)m_rowBytes + (size_t)c]; }

private:
    std::vector<BYTE> m_buffer; // header, palette, rows
    BITMAPINFOHEADER m_header = {};
    int m_rowBytes = 0;
    unsigned short m_paletteSize = 256;
    CBitmap m_section;
    CDC m_memDC;
    HGDIOBJ m_oldBitmap = nullptr; // the memory DC's first bitmap, put back before the DC goes
    BYTE* m_sectionBits = nullptr;
};
