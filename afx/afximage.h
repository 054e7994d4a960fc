// Pictures: GDI+ start-up, CImage (a 32-bit DIB decoded by GDI+) and a GDI+ bitmap from a "PNG" resource.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>

namespace Gdiplus { class Bitmap; }

// GDI+ is running while one of these lives; sessions nest.
class CGdiplusSession {
public:
    CGdiplusSession();
    ~CGdiplusSession();
    CGdiplusSession(const CGdiplusSession&) = delete;
    CGdiplusSession& operator=(const CGdiplusSession&) = delete;
    bool IsStarted() const { return m_token != 0; }
private:
    ULONG_PTR m_token = 0;
};

// A decoded picture held as a top-down 32-bit DIB with premultiplied alpha; drawn alpha-blended.
class CImage {
public:
    CImage() = default;
    ~CImage() { Destroy(); }
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    HRESULT Load(IStream* stream); // S_OK, or E_FAIL when GDI+ cannot decode it
    void Destroy();
    bool IsNull() const { return m_hBitmap == nullptr; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    operator HBITMAP() const { return m_hBitmap; }
    // In its own size, or stretched to w x h; with its alpha channel.
    BOOL Draw(HDC dc, int x, int y) const { return Draw(dc, x, y, m_width, m_height); }
    BOOL Draw(HDC dc, int x, int y, int w, int h) const;

private:
    HBITMAP m_hBitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// A GDI+ bitmap decoded from a resource of the program; the resource bytes live as long as the bitmap.
class CGdiPlusBitmapResource {
public:
    CGdiPlusBitmapResource() = default;
    ~CGdiPlusBitmapResource() { Empty(); }
    CGdiPlusBitmapResource(const CGdiPlusBitmapResource&) = delete;
    CGdiPlusBitmapResource& operator=(const CGdiPlusBitmapResource&) = delete;

    BOOL Load(UINT id, const char* type = "PNG", HMODULE module = nullptr);
    void Empty();
    operator Gdiplus::Bitmap*() const { return m_pBitmap; }

    Gdiplus::Bitmap* m_pBitmap = nullptr;
private:
    HGLOBAL m_hBuffer = nullptr;
    IStream* m_stream = nullptr;
};

// Copies a resource's bytes into a new movable global block; null when it is missing or empty.
HGLOBAL AfxCopyResourceToGlobal(HMODULE module, HRSRC resource);
