// The 8-bit palette picture of the textured fills.
#include "CPaletteDib.h"
#include <new>

namespace {
const size_t kPaletteBytes = 256 * sizeof(RGBQUAD);
const size_t kMaxImageBytes = 256u * 1024u * 1024u; // far above any window; keeps the size arithmetic in range
}

// Lays out header, palette and rows as one packed DIB, zero-filled. Clear runs first, so after any
// failure the object is empty and its sizes read 0.
BYTE* CPaletteDib::Create(int width, int height)
{
    Clear();
    if (width < 0 || height < 0) return nullptr;
    // DIB rows are padded to whole 32-bit units: width 5 gives (40 + 31) / 32 * 4 = 8 bytes.
    size_t rowBytes = (((size_t)width * 8 + 31) / 32) * 4;
    // Dividing the limit avoids a product that could overflow; the height test keeps zero out of
    // the divisor.
    if (height > 0 && rowBytes > kMaxImageBytes / (size_t)height) return nullptr;
    size_t imageBytes = rowBytes * (size_t)height;
    try {
        m_buffer.assign(sizeof(BITMAPINFOHEADER) + kPaletteBytes + imageBytes, 0);
    } catch (const std::bad_alloc&) {
        m_buffer.clear();
        return nullptr;
    }
    m_rowBytes = (int)rowBytes;
    m_header = BITMAPINFOHEADER();
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biWidth = width;
    m_header.biHeight = height;
    m_header.biPlanes = 1;
    m_header.biBitCount = 8;
    m_header.biCompression = BI_RGB;
    m_header.biSizeImage = (DWORD)imageBytes;
    memcpy(m_buffer.data(), &m_header, sizeof(m_header));
    return m_buffer.data();
}

RGBQUAD* CPaletteDib::Palette()
{
    return m_buffer.empty() ? nullptr : (RGBQUAD*)(m_buffer.data() + sizeof(BITMAPINFOHEADER));
}

BYTE* CPaletteDib::Bits()
{
    return m_buffer.empty() ? nullptr : m_buffer.data() + sizeof(BITMAPINFOHEADER) + kPaletteBytes;
}

// At 25 percent, a channel of 200 over an entry of 100 gives (200 * 25 + 100 * 75) / 100 = 125.
void CPaletteDib::BlendPalette(COLORREF colour, unsigned percent)
{
    RGBQUAD* pal = Palette();
    if (!pal) return;
    unsigned p = percent > 100 ? 100 : percent;
    unsigned r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    for (int i = 0; i < m_paletteSize; ++i) {
        pal[i].rgbBlue = (BYTE)((b * p + pal[i].rgbBlue * (100 - p)) / 100);
        pal[i].rgbGreen = (BYTE)((g * p + pal[i].rgbGreen * (100 - p)) / 100);
        pal[i].rgbRed = (BYTE)((r * p + pal[i].rgbRed * (100 - p)) / 100);
    }
}

// The section is made on the first call and takes its colour table then; later calls refresh only
// the pixels. Palette changes therefore have to come before the first Draw after Create.
BOOL CPaletteDib::Draw(HDC dc, int x, int y)
{
    if (!dc || m_buffer.empty() || m_header.biWidth <= 0 || m_header.biHeight <= 0) return 0;
    if (!m_section.m_hObject) {
        void* bits = nullptr;
        HBITMAP bmp = ::CreateDIBSection(dc, (const BITMAPINFO*)m_buffer.data(), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bmp) return 0;
        m_section.Attach(bmp);
        if (!bits) {
            m_section.DeleteObject();
            return 0;
        }
        m_sectionBits = (BYTE*)bits;
    }
    ::GdiFlush();
    // GDI may still hold batched work on the section, so it is flushed before the memory is
    // written directly.
    memcpy(m_sectionBits, Bits(), m_header.biSizeImage);
    if (!m_memDC.m_hDC) {
        CDC ref;
        ref.Attach(dc);
        if (!m_memDC.CreateCompatibleDC(&ref)) return 0;
        m_oldBitmap = ::SelectObject(m_memDC.m_hDC, m_section.m_hObject);
    }
    return ::BitBlt(dc, x, y, (int)m_header.biWidth, (int)m_header.biHeight, m_memDC.m_hDC, 0, 0, SRCCOPY);
}

void CPaletteDib::Clear()
{
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back before the DC
    // and the section are released.
    if (m_memDC.m_hDC && m_oldBitmap) ::SelectObject(m_memDC.m_hDC, m_oldBitmap);
    m_oldBitmap = nullptr;
    m_memDC.DeleteDC();
    m_section.DeleteObject();
    m_sectionBits = nullptr;
    m_buffer.clear();
    m_header = BITMAPINFOHEADER();
    m_rowBytes = 0;
}
