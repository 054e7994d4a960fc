// Test driver of the markup parser.
#include "MarkupTestDriver.h"
#include <gtest/gtest.h>
#include <cstring>

CMarkupTestDriver::CMarkupTestDriver() : m_dc(::CreateCompatibleDC(nullptr)) { m_drawer.SetDC(m_dc); }

CMarkupTestDriver::~CMarkupTestDriver()
{
    m_drawer.EndStyleGdi();
    m_drawer.SetDC(nullptr);
    ::DeleteDC(m_dc);
}

std::vector<StyledRun> CMarkupTestDriver::Parse(const char* markup)
{
    m_drawer.SetMarkupText(markup);
    m_drawer.ExpandEntities();
    m_drawer.ResetStyle();
    m_drawer.ApplyNamedRule("body", m_drawer.CurrentStyle());
    m_drawer.m_nLinkCount = -1;
    m_drawer.BeginStyleGdi();
    const MarkupStyle blockStyle = m_drawer.CurrentStyle();
    std::vector<StyledRun> runs;
    const CString text = m_drawer.GetMarkupText();
    int pos = 0;
    while (pos < text.GetLength()) {
        int before = pos;
        CString run, tag;
        CRVHtmlDrawer::NextRunAndTag(text, pos, run, tag);
        EXPECT_GT(pos, before) << "the tokeniser must always move on";
        if (pos <= before) break;
        if (!run.IsEmpty()) runs.push_back(StyledRun{run.str(), m_drawer.CurrentStyle()});
        if (tag.IsEmpty()) continue;
        CString name, attributes;
        CRVHtmlDrawer::SplitTag(tag, name, attributes);
        BOOL closing = FALSE;
        int id = m_drawer.LookupTag(name, &closing);
        m_drawer.HandleStyleTag(id, closing, attributes, blockStyle);
    }
    return runs;
}

const StyledRun* CMarkupTestDriver::Find(const std::vector<StyledRun>& runs, const char* text)
{
    for (const StyledRun& r : runs)
        if (r.text == text) return &r;
    ADD_FAILURE() << "no run \"" << text << "\"";
    return nullptr;
}

std::string RandomMarkup(unsigned& seed, const char* alphabet, unsigned maxLength)
{
    const size_t letters = strlen(alphabet);
    std::string text;
    unsigned len = seed % maxLength;
    for (unsigned i = 0; i < len; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += alphabet[(seed >> 16) % letters];
    }
    return text;
}
