// GDI+ pictures: decoding streams and resources, and alpha-blended drawing of decoded DIBs.
#include "afxwin.h"
#include <gdiplus.h>
#include <cstring>

// Decodes pictures with GDI+ and holds them as GDI or GDI+ bitmaps. CImage::Load copies the
// decoded pixels into a DIB of its own, so the decoder can go at once and Draw needs only GDI.
// CGdiPlusBitmapResource keeps the GDI+ bitmap together with the stream and memory behind it. A
// CGdiplusSession must be running before either loader is called and until the last GDI+ bitmap is
// deleted.
CGdiplusSession::CGdiplusSession()
{
    Gdiplus::GdiplusStartupInput input;
    // A zero token marks a failed start, so the destructor shuts down only what was started.
    if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok) m_token = 0;
}

CGdiplusSession::~CGdiplusSession()
{
    if (m_token) Gdiplus::GdiplusShutdown(m_token);
}

HRESULT CImage::Load(IStream* stream)
{
    // The old picture goes first, so a failed load leaves the image empty.
    Destroy();
    if (!stream) return E_POINTER;
    Gdiplus::Bitmap* bitmap = Gdiplus::Bitmap::FromStream(stream);
    HRESULT hr = E_FAIL;
    if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) {
        int w = (int)bitmap->GetWidth(), h = (int)bitmap->GetHeight();
        Gdiplus::Rect all(0, 0, w, h);
        Gdiplus::BitmapData data;
        // Asking for PARGB makes GDI+ convert the source to premultiplied alpha, the form
        // AlphaBlend expects in Draw.
        if (w > 0 && h > 0 &&
            bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) == Gdiplus::Ok) {
            BITMAPINFO bi = {};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = w;
            bi.bmiHeader.biHeight = -h; // top-down, as GDI+ hands the rows out
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            bi.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            HBITMAP dib = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (dib) {
                // Rows are copied one by one because the stride GDI+ reports may differ from the
                // DIB's, which is exactly w * 4 bytes: 400 for 100 pixels.
                for (int y = 0; y < h; ++y)
                    memcpy((BYTE*)bits + (size_t)y * w * 4, (const BYTE*)data.Scan0 + (ptrdiff_t)y * data.Stride,
                           (size_t)w * 4);
                m_hBitmap = dib;
                m_width = w;
                m_height = h;
                hr = S_OK;
            }
            // Also reached when no DIB could be made; the lock must end before the bitmap is
            // deleted.
            bitmap->UnlockBits(&data);
        }
    }
    delete bitmap;
    return hr;
}

void CImage::Destroy()
{
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_width = m_height = 0;
}

BOOL CImage::Draw(HDC dc, int x, int y, int w, int h) const
{
    if (!m_hBitmap || !dc) return FALSE;
    HDC mem = ::CreateCompatibleDC(dc);
    if (!mem) return FALSE;
    // A bitmap can be selected into only one DC at a time, so it is taken out again below before
    // the memory DC is deleted.
    HGDIOBJ old = ::SelectObject(mem, m_hBitmap);
    // The constant alpha of 255 leaves the blending to each pixel's own alpha.
    BLENDFUNCTION blend = { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
    BOOL ok = ::AlphaBlend(dc, x, y, w, h, mem, 0, 0, m_width, m_height, blend);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return ok;
}

HGLOBAL AfxCopyResourceToGlobal(HMODULE module, HRSRC resource)
{
    if (!resource) return nullptr;
    DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!size || !bytes) return nullptr;
    // CreateStreamOnHGlobal needs a block from GlobalAlloc, which resource memory is not. The
    // caller owns the copy and frees it with GlobalFree.
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    void* dst = ::GlobalLock(copy);
    if (!dst) {
        ::GlobalFree(copy);
        return nullptr;
    }
    memcpy(dst, bytes, size);
    ::GlobalUnlock(copy);
    return copy;
}

BOOL CGdiPlusBitmapResource::Load(UINT id, const char* type, HMODULE module)
{
    Empty();
    if (!module) module = AfxGetInstanceHandle();
    m_hBuffer = AfxCopyResourceToGlobal(module, ::FindResourceA(module, MAKEINTRESOURCEA(id), type));
    if (!m_hBuffer) return FALSE;
    // The stream must outlive the bitmap: GDI+ reads from it lazily.
    if (::CreateStreamOnHGlobal(m_hBuffer, FALSE, &m_stream) == S_OK) {
        m_pBitmap = Gdiplus::Bitmap::FromStream(m_stream);
        if (m_pBitmap && m_pBitmap->GetLastStatus() == Gdiplus::Ok) return TRUE;
    }
    // Releases whatever part of the chain was already built.
    Empty();
    return FALSE;
}

void CGdiPlusBitmapResource::Empty()
{
    // The order matters: the bitmap reads from the stream, and the stream from the memory block.
    // The stream was created without ownership of the block, so the block is freed here.
    delete m_pBitmap;
    m_pBitmap = nullptr;
    if (m_stream) m_stream->Release();
    m_stream = nullptr;
    if (m_hBuffer) ::GlobalFree(m_hBuffer);
    m_hBuffer = nullptr;
}
