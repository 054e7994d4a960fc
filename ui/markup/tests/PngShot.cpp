// Test canvas over a 32-bit section and the PNG writer of the screenshots.
#include "PngShot.h"
#include "afximage.h"
#include <gdiplus.h>
#include <vector>

namespace {
// Gives tests a 32-bit surface to draw on, reads its pixels straight from memory and saves it as a
// PNG through GDI+. GDI may hold drawing back in a batch, so GdiFlush comes before the bits are
// read or copied. Saving copies the canvas DC into a second section and hands that to the encoder
// found by its MIME type, with a GDI+ session open throughout.
bool PngEncoder(CLSID* clsid)
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    std::vector<BYTE> buffer(bytes);
    // The encoder entries point to strings in the same block, so it is sized in bytes, not by
    // count.
    Gdiplus::ImageCodecInfo* codecs = (Gdiplus::ImageCodecInfo*)buffer.data();
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

HBITMAP MakeSection(int w, int h, CDibSection32& s) { return s.Create(w, h) ? s.Get() : nullptr; }
} // namespace

// The section is declared before the DC, so it already exists when MakeSection fills it.
CTestCanvas::CTestCanvas(int width, int height, COLORREF fill)
    : m_dc(MakeSection(width, height, m_section))
{
    Fill(fill);
}

void CTestCanvas::Fill(COLORREF colour)
{
    RECT rc = {0, 0, Width(), Height()};
    CBrush brush(colour);
    ::FillRect(dc(), &rc, brush);
    ::GdiFlush();
}

COLORREF CTestCanvas::At(int x, int y) const
{
    ::GdiFlush();
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return CLR_INVALID;
    // Rows are stored bottom-up: in a canvas 10 high, y = 0 reads row 9.
    DWORD p = m_section.Bits()[(size_t)(Height() - 1 - y) * (size_t)Width() + (size_t)x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

std::string ScreenshotFolder()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    dir = dir.substr(0, dir.find_last_of("\\/")); // tests folder
    dir = dir.substr(0, dir.find_last_of("\\/")) + "\\screenshots";
    ::CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path)
{
    CGdiplusSession session;
    CLSID clsid;
    if (!session.IsStarted() || !PngEncoder(&clsid)) return false;
    Gdiplus::Bitmap* image = Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr);
    if (!image) return false;
    std::wstring wide(path.begin(), path.end());
    bool ok = image->Save(wide.c_str(), &clsid, nullptr) == Gdiplus::Ok;
    // GDI+ objects must be gone before GDI+ shuts down, so this precedes the session's end.
    delete image;
    return ok;
}

std::string CTestCanvas::SavePng(const char* name) const
{
    ::GdiFlush();
    std::string path = ScreenshotFolder() + "\\" + name + ".png";
    // The section is selected into the canvas DC; GDI+ reads it through a copy.
    CDibSection32 copy;
    if (!CopyDCToSection(dc(), 0, 0, Width(), Height(), copy)) return std::string();
    return SaveBitmapPng(copy.Get(), path) ? path : std::string();
}
