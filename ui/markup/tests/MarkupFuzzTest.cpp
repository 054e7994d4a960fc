// Random markup through the whole renderer with the real GDI+ text engine: tables, spans, nesting,
// pictures, links, entities, escaped fields, long runs of digits and broken tags. Every input must
// return and give the DC back as it found it. Seeded and reproducible: KESTO_FUZZ_SEED and
// KESTO_FUZZ_COUNT change the run; a failing input is written to "markup-fuzz-failure-<seed>-<index>.txt"
// in the working folder. The slowest input's time is printed, never asserted.
#include "MarkupEscape.h"
#include "MarkupTestDriver.h"
#include "TestSupport.h"
#include "afximage.h"
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {
// An unset or empty variable gives the fallback. Text that does not start with a number is read by
// strtoul as 0, not as the fallback.
unsigned EnvNumber(const char* name, unsigned fallback)
{
    const char* v = getenv(name);
    return v && *v ? (unsigned)strtoul(v, nullptr, 10) : fallback;
}

// Builds random markup from the renderer's own vocabulary, with the odd hostile value.
class CMarkupFuzzer {
public:
    // The handle arrives as decimal text and the file as a path, because both are pasted into
    // attributes as they are. The bitmap and the file must outlive every rendering of the markup.
    CMarkupFuzzer(unsigned seed, std::string pictureHandle, std::string pictureFile)
        : m_rng(seed), m_handle(std::move(pictureHandle)), m_file(std::move(pictureFile)) {}

    std::string Next()
    {
        // Two to eleven pieces at the top level; a table among them brings further pieces in its
        // cells.
        std::string text = Flow(0, 2 + Pick(10));
        // Wide or tall tables with many attributes can grow far beyond this, and the limit keeps
        // the time for one input bounded. The cut may fall inside a tag, an entity or a two-byte
        // character.
        if (text.size() > 8000) text.resize(8000); // a cut of its own
        switch (Pick(8)) { // now and then the markup is cut or gets stray bytes
        // The extra 1 lets the cut fall anywhere from 0, which leaves empty markup, to the full
        // length, which changes nothing.
        case 0: text = text.substr(0, (size_t)Pick((int)text.size() + 1)); break;
        // The literal holds 13 characters, and Pick(13) must stay in step with it: a larger number
        // could insert the closing zero byte. The last one, 0xB0, is a lead byte in code page 949
        // and claims the byte after it.
        case 1: text.insert((size_t)Pick((int)text.size() + 1), 1, "<>&;\"'= /\r\n\t\xB0"[Pick(13)]); break;
        default: break;
        }
        return text;
    }

private:
    // The sequence of an mt19937 is fixed by the standard, whereas the results of the library's
    // distributions may differ between implementations; hence the plain modulo. For n of 0 or less
    // nothing is drawn from the generator.
    int Pick(int n) { return n <= 0 ? 0 : (int)(m_rng() % (unsigned)n); }
    template <size_t N>
    const char* Of(const char* const (&words)[N]) { return words[Pick((int)N)]; }

    // Calls itself through Table, which passes depth + 1. Words have three of the twelve cases to
    // themselves and also stand in when no table is made.
    std::string Flow(int depth, int pieces)
    {
        std::string out;
        for (int i = 0; i < pieces; ++i) {
            switch (Pick(12)) {
            case 0: case 1: case 2: out += Words(); break;
            case 3: out += Entity(); break;
            case 4: out += StyleTag(); break;
            case 5: out += SimpleTag(); break;
            // Tables are made at depths 0 to 3, so they nest at most four deep; without the limit
            // the recursion would have no fixed end. Even where a table is allowed, two times in
            // three words are written instead.
            case 6: out += depth < 4 && Pick(3) == 0 ? Table(depth) : Words(); break;
            case 7: out += Picture(); break;
            case 8: out += Link(); break;
            case 9: out += Digits(); break;
            case 10: out += EscapeMarkupText(Words().c_str()).str(); break;
            default: out += Junk(); break;
            }
        }
        return out;
    }

    std::string Words()
    {
        static const char* const kWords[] = {"order", "Kitchen", "receipt", "COM3", "192.168.0.20:9100", "wait",
                                             "\xC1\xD6\xB9\xE6", "\xC7\xC1\xB8\xB0\xC5\xCD", "\xBD\xC7\xC6\xD0",
                                             "a-b", "x.y,z!", "(1)", "?", ";", "   ", "w"};
        std::string out;
        // One to six words. One in three gets no space after it and runs into the next, which
        // moves the places where a line can break.
        for (int n = 1 + Pick(6); n > 0; --n) out += std::string(Of(kWords)) + (Pick(3) ? " " : "");
        if (Pick(20) == 0) out += std::string(200 + Pick(400), 'm'); // a word longer than any line
        return out;
    }

    std::string Entity()
    {
        // Known names stand beside ones without a semicolon, an unknown name, upper case, a
        // numeric form and a name with a letter right after it, so both outcomes of the lookup
        // occur.
        static const char* const kEntities[] = {"&amp;", "&bull;", "&copy;", "&euro;", "&gt;", "&iquest;", "&lt;",
                                                "&nbsp;", "&para;", "&pound;", "&quot;", "&reg;", "&trade;",
                                                "&amp;lt;", "&lt", "&", "&foo;", "&AMP;", "&#60;", "&copy;A"};
        return Of(kEntities);
    }

    std::string Number()
    {
        // Mixes ordinary sizes with the limits of a 32-bit int. Twenty or more nines exceed even
        // 64 bits, whose largest unsigned value is about 1.8 x 10^19.
        switch (Pick(8)) {
        case 0: return "2147483647";
        case 1: return "-2147483648";
        case 2: return std::string(20 + Pick(40), '9');
        case 3: return "0x7FFFFFFF";
        case 4: return std::to_string(Pick(200)) + Of(kUnits);
        case 5: return std::to_string(Pick(300)) + "%";
        case 6: return "-" + std::to_string(Pick(50));
        default: return std::to_string(Pick(20));
        }
    }
    // The empty first entry makes a plain number. Number can use this array above its declaration
    // because member function bodies are compiled as if after the whole class.
    static constexpr const char* const kUnits[] = {"", "px", "pt", "em", "ex", "in", "cm", "mm", "pc"};

    std::string Colour()
    {
        // Holds valid colours, too few digits, digits that are not hexadecimal and an empty value.
        // Two entries bring their own quotes, since callers add none.
        static const char* const kColours[] = {"#2F76DE", "red", "Red", "navy", "0x00FF00", "#12", "#GGHHII",
                                               "buttonface", "transparent", "", "'#c00000'", "\"blue\""};
        return Of(kColours);
    }

    std::string StyleTag()
    {
        static const char* const kTags[] = {"b", "/b", "i", "/i", "em", "u", "/u", "s", "strike", "left", "center",
                                            "/center", "right", "/right", "justify", "top", "vcenter", "middle",
                                            "bottom", "baseline", "body", "h1", "h2", "h3", "h6", "pre", "code",
                                            "big", "small", "sub", "sup", "/font", "/a", "B", "p", "span class=crv-comment"};
        // Two times in three a bare tag, opening or closing regardless of what is open, so
        // unmatched and wrongly ordered tags are common.
        if (Pick(3)) return std::string("<") + Of(kTags) + ">";
        std::string tag = "<font";
        // Up to four attributes are picked independently, so the same one may appear twice with
        // different values.
        for (int n = Pick(5); n > 0; --n) {
            switch (Pick(6)) {
            case 0: tag += " size=" + Number(); break;
            case 1: tag += " color=" + Colour(); break;
            case 2: tag += " weight=" + Number(); break;
            // Forty characters are more than a LOGFONT face name can hold, which is 31 and the
            // closing zero.
            case 3: tag += " face=" + std::string(Pick(2) ? "\"verdana\"" : std::string(40, 'f')); break;
            case 4: tag += " style=" + std::string(Of(kLetters)); break;
            default: tag += " bkgnd=" + Colour(); break;
            }
        }
        // One tag in ten lacks its bracket, so the text or tag that follows is read as part of it.
        return tag + (Pick(10) ? ">" : ""); // sometimes unclosed
    }
    static constexpr const char* const kLetters[] = {"b", "-b", "iuso", "+o-u", "xyz"};

    std::string SimpleTag()
    {
        switch (Pick(6)) {
        case 0: return "<br>";
        case 1: return "<br=" + Number() + ">";
        case 2: return "<t" + std::string(Pick(2) ? "=" + Number() : "") + ">";
        case 3: return "<hr width=" + Number() + " size=" + Number() + " color=" + Colour() + ">";
        // Half of these ask for one fixed string number, the other half for any number below
        // 70000.
        case 4: return "<string idres=" + std::to_string(Pick(2) ? 60001 : Pick(70000)) + ">";
        default: return "\n";
        }
    }

    std::string Picture()
    {
        static const char* const kKinds[] = {"bmp", "icon", "ilst"};
        std::string tag = std::string("<") + Of(kKinds);
        // The source is a real bitmap handle, an arbitrary number given as a handle, the real
        // file, a DLL with a resource number, a resource number alone, or a file and DLL whose
        // names are made up.
        switch (Pick(6)) {
        case 0: tag += " handle=" + m_handle; break;
        case 1: tag += " handle=" + std::to_string(Pick(100000)); break;
        case 2: tag += " file=\"" + m_file + "\""; break;
        case 3: tag += " srcdll=comctl32.dll iddll=120"; break;
        case 4: tag += " idres=601"; break;
        default: tag += " file=nosuch.bmp srcdll=nosuch.dll"; break;
        }
        for (int n = Pick(5); n > 0; --n) {
            static const char* const kNames[] = {" width=", " height=", " cx=", " cy=", " index=", " speed="};
            // A third of the attributes are styles and a sixth are masks (2/3 x 1/4); the other
            // half are numbers, which take their extremes from Number.
            if (Pick(3) == 0) tag += std::string(" style=") + Of(kLetters) + "s";
            else if (Pick(4) == 0) tag += " mask=" + Colour();
            else tag += Of(kNames) + Number();
        }
        return tag + ">";
    }

    std::string Link()
    {
        // Mixes web addresses with a local file, a bare command and an empty target. The clicks in
        // the test must let only the web addresses through to the opener. The .invalid domain is
        // reserved and never resolves.
        static const char* const kTargets[] = {"https://example.invalid/help", "http://example.invalid",
                                               "file:///c:/windows/notepad.exe", "calc", ""};
        std::string a = Pick(2) ? std::string("<a href=\"") + Of(kTargets) + "\">" : "<a msg=reprint>";
        // Half the links are left open, so the pieces that follow them fall into the link too.
        return a + Words() + (Pick(2) ? "</a>" : "");
    }

    // At least 20 digits, the length the test counts as a long run; one in ten is 2000 long and
    // has no place to break.
    std::string Digits() { return std::string(Pick(10) ? 20 + Pick(200) : 2000, '7'); }

    std::string Span() { return Pick(2) ? Number() : std::to_string(1 + Pick(4)); }

    std::string CellAttributes(bool table)
    {
        static const char* const kTableOnly[] = {" cellpadding=", " cellspacing=", " border="};
        static const char* const kAny[] = {" width=", " height=", " border="};
        static const char* const kEffects[] = {"solid", "hgradient", "vcgradient", "3vgradient", "noise", "diagshade",
                                               "hbump", "softbump", "hardbump", "metal", "transparent", "99"};
        // Up to three attributes for a table, row or cell. The flag opens the attributes meant for
        // tables alone; for rows and cells the last case adds nothing.
        std::string out;
        for (int n = Pick(4); n > 0; --n) {
            switch (Pick(7)) {
            case 0: out += (table ? Of(kTableOnly) : Of(kAny)) + Number(); break;
            case 1: out += " bgcolor=" + Colour(); break;
            case 2: out += std::string(" bgeffect=") + Of(kEffects) + " bgendcolor=" + Colour(); break;
            case 3: out += " borderstyle=" + std::string(Pick(2) ? "dashed" : "double") + " bordercolor=" + Colour(); break;
            case 4: out += std::string(" align=") + (Pick(2) ? "center" : "right"); break;
            case 5: out += std::string(" valign=") + (Pick(2) ? "middle" : "bottom"); break;
            default: if (table) out += " background=\"file:" + m_file + "\""; break;
            }
        }
        return out;
    }

    // The content comes ready made from the caller. Column and row spans are chosen independently,
    // so a cell may have both, with values from Number as well as small ones.
    std::string Cell(int depth, const std::string& content)
    {
        std::string out = "<td" + CellAttributes(false);
        if (Pick(3) == 0) out += " colspan=" + Span();
        if (Pick(4) == 0) out += " rowspan=" + Span();
        // One cell in four is not closed, which leaves it to the next cell, row or table tag to
        // end it.
        return out + ">" + content + (Pick(4) ? "</td>" : "");
    }

    std::string Table(int depth)
    {
        std::string out = "<table" + CellAttributes(true) + ">";
        // One table in sixteen is very wide (64 to 73 cells) and one in sixteen very tall (250 to
        // 269 rows). The rest have one to three rows of one to three cells.
        const int shape = Pick(16);
        if (shape == 0) { // wider than the grid
            out += "<tr>";
            for (int c = 64 + Pick(10); c > 0; --c) out += Cell(depth, "x");
        } else if (shape == 1) { // taller than the grid
            for (int r = 250 + Pick(20); r > 0; --r) out += "<tr>" + Cell(depth, "y");
        } else {
            for (int r = 1 + Pick(3); r > 0; --r) {
                out += "<tr" + CellAttributes(false) + ">";
                // The only place where depth grows: each cell gets a flow of one to three pieces,
                // among which may be another table.
                for (int c = 1 + Pick(3); c > 0; --c) out += Cell(depth, Flow(depth + 1, 1 + Pick(3)));
                if (Pick(3)) out += "</tr>";
            }
        }
        return out + (Pick(8) ? "</table>" : "");
    }

    std::string Junk()
    {
        // Brackets alone or doubled, tags cut short, and table parts outside any table. An
        // unclosed quote or bracket here changes how the pieces after it are read.
        static const char* const kJunk[] = {"<", "<<", "<<<", ">", "<>", "</", "<table", "</table>", "<tr>", "</td>",
                                            "<td colspan=3>", "<font", "<a href='", "<<table>", "\r\n", "\t",
                                            "<font face=\"<table>\">", "\xB0", "<br", "</tr></table></td>"};
        return Of(kJunk);
    }

    // Every choice draws from this one generator. An added Pick or a word added to a list
    // therefore changes the inputs that follow for the same seed, and an index noted earlier no
    // longer means the same markup.
    std::mt19937 m_rng;
    std::string m_handle;
    std::string m_file;
};
// Of takes the arrays by reference, which before C++17 needs a definition outside the class;
// without one the program may fail to link. From C++17 on these lines are redundant but allowed.
constexpr const char* const CMarkupFuzzer::kUnits[];
constexpr const char* const CMarkupFuzzer::kLetters[];

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A table tag after a cell tag.
bool HasNestedTable(const std::string& s)
{
    // Works on the text alone, without matching tags, so a second table that follows a closed one
    // with cells counts as well.
    size_t cell = s.find("<td");
    return cell != std::string::npos && s.find("<table", cell) != std::string::npos;
}

bool HasLongDigitRun(const std::string& s, size_t run)
{
    size_t n = 0;
    for (char c : s) {
        // Any other character starts the count again: with a run of 3, "12a345" counts 1, 2, 0, 1,
        // 2, 3 and returns true at the 5.
        n = (c >= '0' && c <= '9') ? n + 1 : 0;
        if (n >= run) return true;
    }
    return false;
}

TEST(MarkupFuzz, RandomMarkupThroughTheWholeRendererWithGdiPlus)
{
    // Declared first and so destroyed last, after the canvas and the drawer that may hold GDI+
    // objects.
    CGdiplusSession gdiplus;
    ASSERT_TRUE(gdiplus.IsStarted());
    const unsigned seed = EnvNumber("KESTO_FUZZ_SEED", 20240611u);
    const unsigned count = EnvNumber("KESTO_FUZZ_COUNT", 10000u);
    CScratchFolder folder;
    const CString file = folder.File("pic.bmp");
    ASSERT_TRUE(WriteBitmapFile(file, 12, 12, RGB(64, 64, 64)));
    CDibSection32 picture;
    ASSERT_TRUE(picture.Create(24, 16));
    // Every third pixel is magenta. As the width of 24 divides by 3, they form upright stripes.
    for (size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] = i % 3 ? 0x002F76DEu : 0x00FF00FFu;
    // Pictures name this bitmap by the number of its handle, so it has to stay alive until the
    // last input is drawn.
    CMarkupFuzzer fuzzer(seed, std::to_string((unsigned long long)(UINT_PTR)picture.Get()), file.str());
    // A second generator for the drawer's settings and the mouse. Drawing more or fewer numbers
    // from it leaves the markup for a seed as it was.
    std::mt19937 pick(seed ^ 0x5eedu);

    CTestCanvas canvas(320, 240);
    HDC dc = canvas.dc();
    // The DC in a state of its own, so that any change shows.
    CDcOfItsOwn own(dc);
    ASSERT_TRUE(own.IsReady());
    // Taken once the DC has its own settings, since those would otherwise be reported as changes.
    // Every later comparison is with this one state, so a change that is not undone shows up again
    // on the next input.
    const DcState before = DcState::Of(dc);

    // One drawer for all inputs, as a control keeps its own: what one input leaves behind meets the next.
    CRVHtmlDrawer drawer;
    // Takes the targets of clicked links, which are checked together after the loop.
    CRecordingOpener opener;
    drawer.SetLinkOpener(&opener);
    LARGE_INTEGER frequency, start, end, begun;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&begun);
    double slowest = 0;
    unsigned slowestIndex = 0;
    std::string slowestText;
    unsigned tables = 0, spans = 0, nested = 0, digits = 0, entities = 0, failures = 0;
    // Stops after five failing inputs. The counts then cover fewer inputs than asked for, so the
    // shares checked at the end may fail as well.
    for (unsigned i = 0; i < count && failures < 5; ++i) {
        const std::string text = fuzzer.Next();
        tables += Contains(text, "<table");
        spans += Contains(text, "span=");
        nested += HasNestedTable(text);
        digits += HasLongDigitRun(text, 20);
        entities += Contains(text, "&");

        drawer.m_nMaxWidth = (int[]){0, 80, 150, 290}[pick() % 4];
        drawer.m_bEnabled = pick() % 8 != 0;
        drawer.EnableLinks(pick() % 3 != 0);
        drawer.EnableOutsidePictures(pick() % 2);
        // Gives -2 to 1, so the layout starts with hover values that may fit no link of this
        // input. The cast comes before the subtraction because an unsigned 0 - 2 would wrap round.
        drawer.m_nHoverLink = (int)(pick() % 4) - 2;
        // Clearing the canvas comes before the clock is read and is not part of the measured time.
        canvas.Fill(RGB(255, 255, 255));
        ::QueryPerformanceCounter(&start);
        std::string problems;
        SIZE size = {};
        // Measuring comes first: it receives the text, and its size gives the rectangle for
        // DrawMarkup, which is handed no text of its own.
        drawer.MeasureMarkup(dc, text.c_str(), &size);
        std::string d = before.Difference(DcState::Of(dc));
        if (!d.empty()) problems += "measuring changed the DC's " + d + "; ";
        RECT rc = {(LONG)(pick() % 20), (LONG)(pick() % 20), 0, 0};
        // Half the inputs get the measured width, the others 0 to 319, which may be narrower than
        // the layout or nothing at all. The height is always the measured one.
        rc.right = rc.left + (pick() % 2 ? size.cx : (LONG)(pick() % 320));
        rc.bottom = rc.top + size.cy;
        drawer.DrawMarkup(dc, rc);
        // The mouse over it: a hover changes the look (and the layout), a click opens nothing but web addresses.
        POINT pt = {(LONG)(pick() % 320), (LONG)(pick() % 240)};
        const int hovered = drawer.m_nHoverLink;
        drawer.TrackLinkHover(pt);
        drawer.ActivateLinkAt(pt);
        // AdvanceAnimations stands first so that it runs for every input; after a hover change it
        // would be skipped. The second drawing happens only if a frame or the hovered link
        // changed.
        if (drawer.AdvanceAnimations() || hovered != drawer.m_nHoverLink) drawer.DrawMarkup(dc, rc);
        // One check covers the first drawing, the mouse handling and the second drawing; the
        // measuring was compared on its own above.
        d = before.Difference(DcState::Of(dc));
        if (!d.empty()) problems += "drawing changed the DC's " + d + "; ";
        ::QueryPerformanceCounter(&end);
        const double ms = 1000.0 * (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
        if (ms > slowest) {
            slowest = ms;
            slowestIndex = i;
            slowestText = text;
        }
        if (!problems.empty()) {
            ++failures;
            // The longest name takes 20 + 10 + 1 + 10 + 4 = 45 characters and the closing zero,
            // well within 80.
            char name[80];
            snprintf(name, sizeof name, "markup-fuzz-failure-%u-%u.txt", seed, i);
            // The file holds the markup only. The settings and whatever earlier inputs left in the
            // drawer come back by running the same seed up to this index.
            WriteWholeFile(name, text);
            ADD_FAILURE() << "input " << i << " (seed " << seed << ", saved as " << name << "): " << problems;
        }
    }
    // Goes through everything opened in the whole run, so a failure names the target but not the
    // input.
    for (const std::string& target : opener.opened) EXPECT_TRUE(CRVHtmlDrawer::IsOpenableTarget(target.c_str())) << target;
    ::QueryPerformanceCounter(&end);
    const double total = (double)(end.QuadPart - begun.QuadPart) / (double)frequency.QuadPart;
    // The inputs reach what they are meant to.
    EXPECT_GE(tables, count / 10);
    // With the default 10000 inputs this asks for 500 with spans, and the lines below for 200,
    // 1000 and 2000. The divisions round down, so a count below 5 asks for nothing.
    EXPECT_GE(spans, count / 20);
    EXPECT_GE(nested, count / 50);
    EXPECT_GE(digits, count / 10);
    EXPECT_GE(entities, count / 5);
    printf("markup fuzz: %u inputs (seed %u) in %.1f s: %u with tables, %u with spans, %u with nested tables, "
           "%u with long digit runs, %u with entities\n",
           count, seed, total, tables, spans, nested, digits, entities);
    // Prints at most the first 160 bytes of the slowest input; its index and the seed are enough
    // to build it again.
    printf("markup fuzz: slowest input %u took %.1f ms (%u bytes): %.160s\n", slowestIndex, slowest,
           (unsigned)slowestText.size(), slowestText.c_str());
}
} // namespace
