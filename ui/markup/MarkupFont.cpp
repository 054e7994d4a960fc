// The DC side of the style: the GDI font made from the current style and its colours, and giving the
// DC back its own font and colours at the end of a pass.
#include "CRVHtmlDrawer.h"

namespace {
// Copies a face name into LOGFONTA's 32 bytes, never ending inside a double-byte character.
void CopyFaceName(char (&dest)[LF_FACESIZE], const CString& face)
{
    int n = 0;
    const int limit = LF_FACESIZE - 1;
    for (int i = 0; i < face.GetLength() && n < limit;) {
        unsigned char c = (unsigned char)face[i];
        int size = (c >= 0x80 && ::IsDBCSLeadByte(c) && i + 1 < face.GetLength()) ? 2 : 1;
        if (n + size > limit) break;
        for (int k = 0; k < size; ++k) dest[n++] = face[i + k];
        i += size;
    }
    dest[n] = '\0';
}
} // namespace

void CRVHtmlDrawer::BeginStyleGdi()
{
    EndStyleGdi();
    memset(&m_logFont, 0, sizeof(m_logFont));
    m_logFont.lfCharSet = DEFAULT_CHARSET;
    if (!m_hDC) return;
    m_nOldBkMode = ::GetBkMode(m_hDC);
    m_crOldText = ::GetTextColor(m_hDC);
    m_crOldBk = ::GetBkColor(m_hDC);
    m_hOldFont = ::GetCurrentObject(m_hDC, OBJ_FONT);
    m_bGdiSaved = true;
    SelectStyleFont();
}

void CRVHtmlDrawer::SelectStyleFont()
{
    if (!m_hDC || !m_bGdiSaved) return;
    if (m_hOldFont) ::SelectObject(m_hDC, m_hOldFont);
    m_font.DeleteObject();
    m_logFont.lfHeight = m_style.fontSize;
    m_logFont.lfWeight = m_style.weight;
    m_logFont.lfItalic = (BYTE)(m_style.italic != 0);
    m_logFont.lfUnderline = (BYTE)(m_style.underline != 0);
    m_logFont.lfStrikeOut = (BYTE)(m_style.strikeOut != 0);
    CopyFaceName(m_logFont.lfFaceName, m_style.face);
    if (m_font.Attach(::CreateFontIndirectA(&m_logFont))) ::SelectObject(m_hDC, m_font.m_hObject);
    ::GetTextMetricsA(m_hDC, &m_tm);
    ::SetBkMode(m_hDC, m_style.bkMode);
    ::SetTextColor(m_hDC, m_style.textColour);
    ::SetBkColor(m_hDC, m_style.bkColour);
}

void CRVHtmlDrawer::EndStyleGdi()
{
    if (m_bGdiSaved && m_hDC) {
        ::SetBkMode(m_hDC, m_nOldBkMode);
        ::SetBkColor(m_hDC, m_crOldBk);
        ::SetTextColor(m_hDC, m_crOldText);
        if (m_hOldFont) ::SelectObject(m_hDC, m_hOldFont);
    }
    m_bGdiSaved = false;
    m_hOldFont = nullptr;
    m_styleStack.clear();
    m_font.DeleteObject();
}
