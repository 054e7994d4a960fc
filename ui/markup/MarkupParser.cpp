// Reading the markup: entity expansion, the tokeniser (text runs and tags), attributes and tag lookup.
// Every step stays inside its text, whatever the markup holds.
#include "CRVHtmlDrawer.h"
#include "MarkupScanner.h"
#include "MarkupText.h"

// Rewrites m_strMarkup in place, so a second call would expand the already expanded text again.
// Each entity is replaced over the result of the ones before it, so a replacement can itself be
// expanded by a later entry.
void CRVHtmlDrawer::ExpandEntities()
{
    CString text = m_strMarkup;
    for (const auto& entity : m_entities) text = markup::ReplaceAll(text, entity.first, entity.second);
    // Goes before the line feeds are handled, so that "\r\n" gives a single "<br>". Line breaks
    // and tabs that came out of an entity are treated like typed ones.
    text.Remove('\r');
    if (m_bNewLine) {
        text = markup::ReplaceAll(text, "\n", "<br>");
        text = markup::ReplaceAll(text, "\t", "<t>");
    } else {
        text.Remove('\n');
        text.Remove('\t');
    }
    m_strMarkup = text;
}

// Run and tag can both come back empty before the end, as for an unclosed "<" at pos, so the end
// is reached only when pos equals the length.
void CRVHtmlDrawer::NextRunAndTag(const CString& text, int& pos, CString& run, CString& tag)
{
    run.Empty();
    tag.Empty();
    const int len = text.GetLength();
    if (pos < 0) pos = 0;
    if (pos >= len) {
        pos = len;
        return;
    }
    int lt = text.Find('<', pos);
    if (lt < 0) {
        run = text.Mid(pos);
        pos = len;
        return;
    }
    run = text.Mid(pos, lt - pos);
    int end = len;
    switch (markup::ClassifyLessThan(text, lt, &end)) {
    case markup::LT_LITERAL_PAIR:
    case markup::LT_LITERAL_LAST:
        run += '<';
        // The character after the "<" is skipped too; the cap keeps pos inside the text when the
        // "<" is the last one.
        pos = lt + 2 > len ? len : lt + 2;
        return;
    case markup::LT_UNCLOSED:
        pos = lt + 1; // the "<" is dropped and the rest read as text
        return;
    case markup::LT_TAG:
        // end lies just past the ">": in "a<br>b" lt is 1 and end is 5, so two characters from
        // index 2 give "br".
        tag = text.Mid(lt + 1, end - lt - 2);
        pos = end;
        return;
    }
}

void CRVHtmlDrawer::SplitTag(const CString& tag, CString& name, CString& attributes)
{
    int cut = markup::FindAnyOf(tag, 0, " =");
    if (cut < 0) {
        name = tag;
        attributes.Empty();
        return;
    }
    name = tag.Left(cut);
    // The "=" stays in front: "br=3" gives "br" and "=3", and TagCount drops that first character.
    attributes = tag.Mid(cut);
    attributes.TrimLeft(" ");
}

bool CRVHtmlDrawer::NextAttribute(const CString& attributes, int& pos, CString& name, CString& value)
{
    name.Empty();
    value.Empty();
    const int len = attributes.GetLength();
    int start = markup::FindNameStart(attributes, pos);
    if (start < 0) {
        pos = len;
        return false;
    }
    int end = markup::FindAnyOf(attributes, start, " =");
    if (end < 0) end = len;
    name = attributes.Mid(start, end - start);
    pos = end;
    while (pos < len && attributes[pos] == ' ') ++pos;
    // A name without "=" counts as an attribute with an empty value; pos already stands at the
    // next name.
    if (pos >= len || attributes[pos] != '=') return true;
    while (pos < len && (attributes[pos] == ' ' || attributes[pos] == '=')) ++pos;
    if (pos >= len) return true;
    char quote = attributes[pos];
    if (quote == '"' || quote == '\'') {
        int close = attributes.Find(quote, pos + 1);
        // A missing closing quote makes the value run to the end of the attributes.
        int stop = close < 0 ? len : close;
        value = attributes.Mid(pos + 1, stop - pos - 1);
        pos = close < 0 ? len : close + 1;
    } else {
        int blank = attributes.Find(' ', pos);
        int stop = blank < 0 ? len : blank;
        value = attributes.Mid(pos, stop - pos);
        pos = blank < 0 ? len : blank + 1;
    }
    return true;
}

int CRVHtmlDrawer::LookupTag(const CString& tagName, BOOL* closing)
{
    CString name(tagName);
    BOOL isClosing = !name.IsEmpty() && name[0] == '/';
    if (isClosing) name = name.Mid(1);
    if (closing) *closing = isClosing;
    // Cleared before the search, so an unknown tag does not keep the previous tag's name in the
    // style.
    m_style.tagName.Empty();
    auto it = m_tags.find(name);
    if (it == m_tags.end()) return MARKUP_TAG_NONE;
    m_style.tagName = it->second.canonical;
    return it->second.id;
}
