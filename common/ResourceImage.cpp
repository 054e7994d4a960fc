// LoadResourceImage: resource bytes -> global memory -> stream -> CImage (decoded by GDI+).
#include "ResourceImage.h"

BOOL LoadResourceImage(CImage& image, HRSRC resource)
{
    HMODULE module = ::GetModuleHandleA(nullptr);
    HGLOBAL block = AfxCopyResourceToGlobal(module, resource);
    if (!block) return FALSE;
    IStream* stream = nullptr;
    // The stream owns the block from here and frees it with its last release.
    if (::CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) {
        ::GlobalFree(block);
        return FALSE;
    }
    image.Load(stream);
    stream->Release();
    return !image.IsNull();
}
