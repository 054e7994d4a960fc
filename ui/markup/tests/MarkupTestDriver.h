// Test driver of the markup parser: walks a text block as the text-block pass does and records each
// text run with the style it would be drawn in.
#pragma once

#include "CRVHtmlDrawer.h"
#include <string>
#include <vector>

// Pseudo-random text of up to maxLength characters of the alphabet; seed moves on.
std::string RandomMarkup(unsigned& seed, const char* alphabet, unsigned maxLength);

struct StyledRun {
    std::string text;
    MarkupStyle style;
};

class CMarkupTestDriver {
public:
    CMarkupTestDriver();
    ~CMarkupTestDriver();
    CRVHtmlDrawer& drawer() { return m_drawer; }
    HDC dc() const { return m_dc; }
    // Expands entities, resets the style with the body rule and reads the whole text block.
    std::vector<StyledRun> Parse(const char* markup);
    // The run whose text is exactly text (the first one); fails the test when absent.
    const StyledRun* Find(const std::vector<StyledRun>& runs, const char* text);
private:
    CRVHtmlDrawer m_drawer;
    HDC m_dc;
};
