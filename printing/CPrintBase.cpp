// CPrintBase: binding of order, printer and settings, the wrap, text blocks, column rows and the
// shared order formatters of the sheet layouts.
#include "CPrintBase.h"
#include "CPrintData.h"
#include "CPrinterCommunicate.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "TextFormat.h"
#include <climits>
#include <cstdlib>

namespace {

// WrapParagraph puts kIndent in front of a wrapped line and takes INDENT_WIDTH bytes less of the
// text, so the two must stay the same length; otherwise indented lines overrun their column or
// fall short of it.
const char* const kIndent = "    ";
enum { INDENT_WIDTH = 4 };

// A trail byte may look like an ASCII letter, so a single byte taken out of a text does not tell
// whether it is a character of its own. Code that cuts or filters text has to walk it from a known
// character start. Digits and the separators '-', ',', '.' and ':' lie outside these ranges.
bool IsTrailByte(unsigned char b)
{
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

// Bytes of the character that starts at index (1 or 2).
int CharBytes(const CString& text, int index)
{
    return Cp949CharLength(text, index, text.GetLength());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Part of a number as people read it: digits, a minus in front of them, and the separators of
// amounts, times and telephone numbers between digits.
bool IsNumberChar(const CString& text, int i)
{
    char c = text[i];
    if (IsDigit(c)) return true;
    // With i at the last byte this reads the terminating zero, which CString allows; i must stay
    // below the length.
    if (!IsDigit(text[i + 1])) return false;
    // A minus needs only a digit behind it, so it covers both "-500" and the hyphens of a
    // telephone number. The other separators also need a digit in front: the comma of "1,200"
    // belongs to the number, the one of "A,5" does not.
    if (c == '-') return true;
    return (c == ',' || c == '.' || c == ':') && i > 0 && IsDigit(text[i - 1]);
}

// Integer value of a decimal text; out-of-range values are clamped instead of wrapping around.
int ToInt(const CString& text)
{
    // strtoll stops at the first character that is no digit, so "1,200" would read as 1: pass
    // plain numbers here, not texts already formatted with separators. An empty text gives 0, and
    // a value beyond long long arrives saturated and is then clamped to int.
    long long v = strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

// A count or an amount as the sheets print it: optional sign, digits and thousands separators.
bool IsAmountText(const CString& text)
{
    // Accepts "-1,200" and "3"; rejects an empty text, a lone sign, and anything with a letter, a
    // blank or a bracket. Where the commas stand is not checked.
    int i = 0, digits = 0;
    if (text.GetLength() > 0 && (text[0] == '-' || text[0] == '+')) i = 1;
    for (; i < text.GetLength(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') ++digits;
        else if (c != ',') return false;
    }
    return digits > 0;
}

} // namespace

// The object is unusable for printing until SetPrintData or BindPrinterOnly succeeds: the width is
// 0, for which Printer_PrintMsg answers 5, and CheckReady fails.
CPrintBase::CPrintBase()
    : m_pData(nullptr), m_pPrinter(nullptr), m_nReady(0), m_nServiceType(PRINT_SERVICE_TYPE_UNKNOWN), m_nWidth(0),
      m_nModeFlags(0), m_nLineFeeds(4), m_pSetting(nullptr)
{
}

// The printer, the data and the settings are borrowed: nothing is deleted here, and the caller has
// to keep them alive as long as this object prints with them.
CPrintBase::~CPrintBase() {}

// Binds the sheet to one order. Answers 5 for a null argument, 2 when the data holds no order, 3
// when the printer is not open, 1 for a line length that is not supported, and 0 once the object
// is ready.
int CPrintBase::SetPrintData(CPrinterCommunicate* printer, CPrintData* data, CPrinterSetting* settings, int modeFlags,
                             int lineFeeds)
{
    const char* const name = "CPrintBase::SetPrintData";
    // Cleared before the checks, so a failed second binding does not leave the object ready with
    // the state of the first.
    m_nReady = 0;
    if (!printer || !data || !settings) {
        LOG_ERROR("[%s] Input Param NULL Pointer", name);
        return 5;
    }
    // The pointers are stored before the remaining checks. After a result of 1, 2 or 3 HasData
    // therefore succeeds while CheckReady still fails; the two are not interchangeable.
    m_pData = data;
    m_pPrinter = printer;
    m_pSetting = settings;
    if (!data->IsSetJsonData()) {
        LOG_ERROR("[%s] IsSetJsonData Fail", name);
        return 2;
    }
    if (!printer->IsSuccessOpenPrinter()) {
        LOG_ERROR("[%s] IsSuccessOpenPrinter Fail", name);
        return 3;
    }
    int lineType = settings->GetLineLengthType();
    if (SetPrintLineCharacterInfo(lineType) != 0) {
        LOG_ERROR("[%s] SetPrintLineCharacterInfo Fail... Length Type [%d]", name, lineType);
        return 1;
    }
    // Worked out once per binding; the service word, the choice of telephone number and the number
    // of copies all go by this value, not by the raw texts.
    m_nServiceType = GetEnumServiceType(data->serviceType, data->subServiceType, data->reserveFlag);
    m_nModeFlags = modeFlags;
    m_nLineFeeds = lineFeeds;
    LOG_DEBUG("[%s] Success... 가로라인 [%d], 하단줄바꿈 [%d], 고객요청사항 크기 : [%d], 기사님께 크기 :[%d], "
              "메뉴명 크기 : [%d], 원산지 크기 : [%d](2 :작게, 1:기본, 0:크게), ServiceType [%d], "
              "매수 : 픽업주문서(%d) 픽업영수증(%d) 배달주문서(%d) 배달영수증(%d)",
              name, m_nWidth, m_nLineFeeds, settings->GetReqCustomerSize(), settings->GetReqDelivererSize(),
              settings->GetMenunameSize(), settings->GetOriginSize(), m_nServiceType, settings->GetPrintCnt(),
              settings->GetPickupPaymentPrintCnt(), settings->GetDeliveryPrintCnt(),
              settings->GetDeliveryPaymentPrintCnt());
    m_nReady = 1;
    return 0;
}

PRINT_SERVICE_TYPE CPrintBase::GetEnumServiceType(CString serviceType, CString subServiceType, CString reserveFlag)
{
    // The leading :: selects the free function. Without it the name would find this member again
    // and the call would recurse without end.
    return ::GetEnumServiceType(serviceType, subServiceType, reserveFlag);
}

bool CPrintBase::CheckReady(const char* name) const
{
    if (m_nReady) return true;
    LOG_ERROR("[%s] Init Data Fail... Check Log", name);
    return false;
}

bool CPrintBase::HasData(const char* name) const
{
    // Weaker than CheckReady: it asks only for the order data, which is enough for the formatters
    // that build a text and send nothing.
    if (m_pData) return true;
    LOG_ERROR("[%s] PrintData NULL Pointer", name);
    return false;
}

// ---------------------------------------------------------------- text going to the printer

CString CPrintBase::MakePrintableText(const CString& text)
{
    // The result is never longer than the input, because a byte is copied, replaced by one byte or
    // dropped. Dropping covers just the control byte itself: "A", ESC, "@B" becomes "A@B". CR and
    // LF are kept for SetPrintRelayDataInfo, which splits at them.
    CString out;
    const int len = text.GetLength();
    for (int i = 0; i < len; ++i) {
        unsigned char b = (unsigned char)text[i];
        if (b == '\r' || b == '\n') {
            out += (char)b;
        } else if (b == '\t') {
            out += ' ';
        } else if (b < 0x20 || b == 0x7F) {
            // ESC, GS, FS and the rest would reach the printer as commands.
        } else if (b < 0x80) {
            out += (char)b;
        } else if (IsCp949LeadByte(b) && i + 1 < len && IsTrailByte((unsigned char)text[i + 1])) {
            // Both bytes are copied together and the index skips the second, so a trail byte is
            // not judged on its own. A lead byte followed by '1' is no pair: it becomes '?' and
            // the '1' is kept.
            out += (char)b;
            out += text[i + 1];
            ++i;
        } else {
            // 0x80, 0xFF and a lead byte without its trail byte.
            out += '?';
        }
    }
    return out;
}

// Tells whether a cut at end would split a double-byte character. It steps from start character by
// character; if the steps overshoot end by a byte, the last byte before the cut is a lead byte.
// For one ASCII letter and one Hangul character (3 bytes) with a cut at 2, the steps 1 + 2 give 3
// > 2, so the answer is 1. start must itself be the start of a character.
int CPrintBase::IsCheckChar2ByteFirstChar(CString text, int start, int end)
{
    const int len = text.GetLength();
    if (len < start || len < end) {
        LOG_ERROR("[%s] String Index Error String [%s : %d] Check Index [%d : %d]",
                  "CPrintBase::IsCheckChar2ByteFirstChar", (LPCSTR)text, len, start, end);
        return 0;
    }
    int pos = start, sum = 0;
    while (pos < end) {
        int step = IsCp949LeadByte((unsigned char)text[pos]) ? 2 : 1;
        pos += step;
        sum += step;
    }
    return sum > end - start ? 1 : 0;
}

// Appends the lines of one paragraph to info->lines. first is shared by the paragraphs of a text:
// it is true just for the very first line, so with indentWrapped the lines of later paragraphs are
// indented too. The loop body runs at least once, so an empty paragraph still yields a line and
// blank lines inside a memo survive.
void CPrintBase::WrapParagraph(const CString& text, int alignRight, PrintDataInfo* info, int indentWrapped, bool& first)
{
    const int width = info->width;
    int remaining = text.GetLength();
    int index = 0;
    do {
        const bool indented = !first && indentWrapped == 1;
        CString line = indented ? kIndent : "";
        bool last = false;
        int w;
        if (remaining > width) {
            // May come out as zero or less in a column no wider than the indent; the tests on w
            // below allow for that, and one character is then taken.
            w = indented ? width - INDENT_WIDTH : width;
        } else if (indented && remaining + INDENT_WIDTH > width) {
            // The rest would fit the bare column but not behind the indent. With width 10 and 8
            // bytes left, 8 + 4 > 10, so 6 bytes go on this line and 2 on the next.
            w = width - INDENT_WIDTH;
        } else {
            w = remaining;
            last = true;
        }
        if (!last) {
            // Gives the byte back when the cut falls inside a double-byte character; the whole
            // character then starts the next line. This must come before the number check, which
            // expects the cut at a character boundary.
            if (w > 0 && IsCheckChar2ByteFirstChar(text, index, index + w) == 1) w -= 1;
            // A number that would be cut moves whole to the next line, so no piece of it reads as
            // another number; a number longer than the line is still cut.
            const int cut = index + w;
            // For "abc 12000" and width 7 the cut lies between two zeros. s walks back from 6 to
            // 4, the '1', so w becomes 4: this line gets "abc " and the next one "12000". Going
            // back byte by byte is sound because no byte of a double-byte character can pass for a
            // digit or a separator.
            if (w > 0 && IsNumberChar(text, cut - 1) && IsNumberChar(text, cut)) {
                int s = cut - 1;
                while (s > index && IsNumberChar(text, s - 1)) --s;
                // s equal to index means the number already starts the line. Moving it would leave
                // an empty line and the same text for the next round, so the cut stays where it
                // was.
                if (s > index) w = s - index;
            }
            // A column too narrow for one character still takes one, so the wrap always ends.
            if (w < 1) w = CharBytes(text, index);
        }
        line += text.Mid(index, w);
        index += w;
        remaining -= w;
        first = false;
        // Right alignment pads the paragraph's last line from the left, "1200" in width 6 becoming
        // two blanks and the number. The lines before it go out as they were cut.
        if (last && alignRight == 1 && line.GetLength() < width) line = CString(' ', width - line.GetLength()) + line;
        info->lines.Add(line);
    } while (remaining > 0);
}

// Fills info with the wrapped lines of a text. The caller sets info->mode beforehand, because the
// usable width depends on it; afterwards info->width holds the column's width in characters, which
// Printer_PrintColumns uses for its padding.
void CPrintBase::SetPrintRelayDataInfo(int width, CString text, int alignRight, PrintDataInfo* info, int indentWrapped)
{
    if (!info) {
        LOG_ERROR("[%s] pPrintDataInfo is Null", "CPrintBase::SetPrintRelayDataInfo");
        return;
    }
    info->width = width;
    // A double-width character takes two columns, so half as many fit. An odd width rounds down:
    // 13 columns hold 6 characters.
    if (info->mode & PRINT_FONT_WIDE) info->width = width / 2;
    info->lines.RemoveAll();

    // Each line of a multi-line text (memos, addresses, the origin text) is wrapped by itself, so a
    // cut never lands between CR and LF and every printed line starts at the column's left edge.
    CString clean = MakePrintableText(text);
    // CR LF has to be replaced before the lone CR; the other way round each CR LF would become two
    // line ends and print an extra blank line.
    clean.Replace("\r\n", "\n");
    clean.Replace('\r', '\n');
    // Line ends at the end of the text are removed so that they do not print as blank lines; the
    // line feeds after the block are the caller's choice.
    int end = clean.GetLength();
    while (end > 0 && clean[end - 1] == '\n') --end;
    clean = clean.Left(end);

    bool first = true;
    int start = 0;
    // The part after the last line end has no '\n' of its own and is handled by the branch that
    // leaves the loop. An empty text goes the same way, so lineCount is at least 1.
    for (;;) {
        int pos = clean.Find('\n', start);
        if (pos < 0) {
            WrapParagraph(clean.Mid(start), alignRight, info, indentWrapped, first);
            break;
        }
        WrapParagraph(clean.Mid(start, pos - start), alignRight, info, indentWrapped, first);
        start = pos + 1;
    }
    info->lineCount = (int)info->lines.GetSize();
}

// Wraps a text and sends it as one message. Right alignment is done here with blanks, while
// centering is passed on to the printer object as a flag. Callers with an optional text must test
// it first, since an empty text is answered with 5 and not skipped.
int CPrintBase::Printer_PrintMsg(int width, CString text, int align, int lineFeeds, int mode)
{
    if (text.IsEmpty() || width == 0) return 5;
    if (!m_pPrinter) return 9;
    PrintDataInfo info;
    info.mode = mode;
    SetPrintRelayDataInfo(width, text, align == PRINT_ALIGN_RIGHT ? 1 : 0, &info, 0);
    CString joined;
    for (INT_PTR i = 0; i < info.lines.GetSize(); ++i) {
        if (i > 0) joined += "\r\n";
        joined += info.lines[i];
    }
    // A text with nothing printable still takes its line.
    if (joined.IsEmpty()) joined = " ";
    return m_pPrinter->Printer_Send_Msg(joined, 0, lineFeeds, mode, align == PRINT_ALIGN_CENTER ? 1 : 0, width);
}

// Prints one table row: each cell is wrapped in its own column and the lines are then joined side
// by side, with one blank between columns. widths are counted in normal-size columns even for
// double-width modes, and do not include those blanks. The three lists need the same number of
// entries, otherwise the answer is 7 and nothing is printed.
int CPrintBase::Printer_PrintColumns(const std::vector<int>* widths, const CStringArray* texts,
                                     const std::vector<int>* rightAligns, int indentFirstColumn, int mode)
{
    if (!widths || !texts || !rightAligns) return 5;
    const size_t n = widths->size();
    if ((size_t)texts->GetSize() != n || rightAligns->size() != n) return 7;
    if (n == 0 || !m_pPrinter) return 0;

    // A count or an amount wider than its column takes the room from the first column for this row,
    // instead of wrapping into two numbers that read as other values.
    std::vector<int> w = *widths;
    const int unit = (mode & PRINT_FONT_WIDE) ? 2 : 1;
    // The first column keeps room for at least one double-byte character, plus the indent if its
    // wrapped lines get one. Below that the loop takes nothing more from it.
    const int minFirst = indentFirstColumn == 1 ? INDENT_WIDTH + 2 : 2;
    for (size_t i = 1; i < n; ++i) {
        if ((*rightAligns)[i] != 1) continue;
        // Cleaned exactly as SetPrintRelayDataInfo will clean it, so the length measured here is
        // the length printed.
        CString value = MakePrintableText(texts->GetAt((INT_PTR)i));
        if (!IsAmountText(value)) continue;
        // Counted in characters, hence the division by unit. Normal size, widths {30, 8} and
        // "-1,234,567" (10 characters): missing is 2, spare is 30 - 2 = 28, so 2 are taken and the
        // widths become {28, 10}. In a double-width mode the columns moved are twice the
        // characters.
        int missing = value.GetLength() - w[i] / unit;
        int spare = w[0] / unit - minFirst;
        int take = missing < spare ? missing : spare;
        // Either the number fits, or the first column has nothing left to give and the number will
        // wrap.
        if (take <= 0) continue;
        // What one column gains the other loses, so the row keeps its total width. w is a copy;
        // the caller's widths stay untouched for the next row.
        w[0] -= take * unit;
        w[i] += take * unit;
    }

    std::vector<PrintDataInfo> infos(n);
    int maxLines = 0;
    for (size_t i = 0; i < n; ++i) {
        infos[i].mode = mode;
        SetPrintRelayDataInfo(w[i], texts->GetAt((INT_PTR)i), (*rightAligns)[i], &infos[i],
                              (i == 0 && indentFirstColumn == 1) ? 1 : 0);
        if (infos[i].lineCount > maxLines) maxLines = infos[i].lineCount;
    }

    CString row;
    for (int j = 0; j < maxLines; ++j) {
        if (j > 0) row += "\r\n";
        for (size_t i = 0; i < n; ++i) {
            // A column that has run out of lines contributes an empty part, and the padding below
            // keeps the columns to its right in place.
            CString part = j < infos[i].lineCount ? infos[i].lines[j] : CString();
            row += part;
            if (i + 1 < n) {
                // Fills the column up and adds the separating blank: width 10 and a part of 2
                // bytes give 9 blanks, so the next column starts at position 11.
                int pad = infos[i].width - part.GetLength() + 1;
                // A line can be wider than its column when one double-byte character was forced
                // into a single column; one blank still separates it from its neighbour.
                row += CString(' ', pad < 1 ? 1 : pad);
            }
        }
    }
    m_pPrinter->Printer_Send_Msg(row, 0, 1, mode, 0, m_nWidth);
    return 0;
}

int CPrintBase::PrintDashLine()
{
    if (!m_pPrinter) return 9;
    return m_pPrinter->Printer_Send_Msg(RepeatChar('-', m_nWidth), 0, 1, PRINT_FONT_NORMAL, 0, m_nWidth);
}

int CPrintBase::PrintDoubleLine()
{
    if (!m_pPrinter) return 9;
    return m_pPrinter->Printer_Send_Msg(RepeatChar('=', m_nWidth), 0, 1, PRINT_FONT_NORMAL, 0, m_nWidth);
}

// ---------------------------------------------------------------- print modes of the size settings

int CPrintBase::GetReqCustomerFontMode()
{
    // Size 0 is large, 1 normal and anything else small. Without settings, as after
    // BindPrinterOnly on a fresh object, requests print large, menus normal and the origin text
    // small.
    int size = m_pSetting ? m_pSetting->GetReqCustomerSize() : 0;
    return size == 0 ? PRINT_FONT_BOLD_BIG : size == 1 ? PRINT_FONT_TALL : PRINT_FONT_BOLD;
}

int CPrintBase::GetReqDelivererFontMode()
{
    int size = m_pSetting ? m_pSetting->GetReqDelivererSize() : 0;
    return size == 0 ? PRINT_FONT_BOLD_BIG : size == 1 ? PRINT_FONT_TALL : PRINT_FONT_BOLD;
}

int CPrintBase::GetMenuFontMode()
{
    int size = m_pSetting ? m_pSetting->GetMenunameSize() : 1;
    return size == 0 ? PRINT_FONT_BIG : size == 1 ? PRINT_FONT_TALL : PRINT_FONT_NORMAL;
}

int CPrintBase::GetMenuOptionFontMode()
{
    // Options print one step below the menu name: tall where the name is big, and normal size in
    // the other two cases.
    int size = m_pSetting ? m_pSetting->GetMenunameSize() : 1;
    return size == 0 ? PRINT_FONT_TALL : PRINT_FONT_NORMAL;
}

int CPrintBase::GetOriginFontMode()
{
    int size = m_pSetting ? m_pSetting->GetOriginSize() : 2;
    return size == 0 ? PRINT_FONT_BIG : size == 1 ? PRINT_FONT_TALL : PRINT_FONT_NORMAL;
}

// ---------------------------------------------------------------- order formatters

CString CPrintBase::GetPrintServiceType()
{
    // Reservations carry the word of the way the order leaves the shop, not one of their own. An
    // unknown type gives an empty text.
    switch (m_nServiceType) {
    case PRINT_SERVICE_TYPE_TABLE: return "테이블";
    case PRINT_SERVICE_TYPE_PICKUP:
    case PRINT_SERVICE_TYPE_RESERVE:
    case PRINT_SERVICE_TYPE_PICKUP_RESERVED:
    case PRINT_SERVICE_TYPE_RESERVE_RESERVED: return "포장";
    case PRINT_SERVICE_TYPE_DELIVERY:
    case PRINT_SERVICE_TYPE_DELIVERY_RESERVED:
    case PRINT_SERVICE_TYPE_PICKUP_DELIVERY: return "배달";
    default: return "";
    }
}

CString CPrintBase::GetPrintCurrentTime()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    CString text;
    text.Format("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

CString CPrintBase::GetPrintTelNo()
{
    if (!HasData("CPrintBase::GetPrintTelNo")) return "";
    // A delivery order has its own telephone number in the data; the other service types use the
    // general one.
    bool delivery = IsDeliveryServiceType(m_nServiceType);
    return FormatPhoneNumber(delivery ? m_pData->GetDeliveryTelNo() : m_pData->GetTelNo());
}

CString CPrintBase::GetPrintSafeTelNo()
{
    if (!HasData("CPrintBase::GetPrintSafeTelNo")) return "";
    CString safe = m_pData->GetSafeTelNo();
    if (!safe.IsEmpty()) return FormatPhoneNumber(safe);
    return GetPrintTelNo();
}

CString CPrintBase::GetPrintPayTime()
{
    if (!HasData("CPrintBase::GetPrintPayTime")) return "";
    CString payTime = m_pData->GetPayTime();
    if (payTime == "IN_ADVANCE") return "선결제";
    if (payTime == "ON_TIME") return "현장결제";
    // An unknown value prints as nothing and not as its raw code; GetBracketText then leaves out
    // the brackets as well.
    return "";
}

CString CPrintBase::GetPrintPayType()
{
    if (!HasData("CPrintBase::GetPrintPayType")) return "";
    static const struct { const char* type; const char* word; } kWords[] = {
        {"CREDIT", "신용/체크카드"}, {"MOBILE", "휴대폰"},       {"CASH", "현금"},
        {"POINT", "케스토포인트"},   {"MEAL", "케스토식권"},     {"ZERO_PAY_TICKET", "제로페이상품권"},
        {"ETICKET", "E-상품권"},     {"GYEONGGI_PAY", "경기지역화폐"},
    };
    CString type = m_pData->GetDeferPayType();
    for (const auto& w : kWords)
        if (type == w.type) return w.word;
    return "";
}

CString CPrintBase::GetBracketText(CString text)
{
    // Lets callers append an optional word without testing it: an empty one does not leave "()" on
    // the sheet.
    if (text.IsEmpty()) return "";
    CString out;
    out.Format("(%s)", (LPCSTR)text);
    return out;
}

// Reads a digit text by position: year 0-3, month 4-5, day 6-7, hour 8-9, minute 10-11. A text too
// short for the part asked for is logged and answered with a placeholder, so the sheet still
// prints.
CString CPrintBase::GetPrintTime(CString time, int dateMode)
{
    CString out;
    if (dateMode == 1) {
        if (time.GetLength() < 8) {
            out = "--월 --일";
        } else {
            // A leading zero is dropped: "03" and "07" at positions 4 to 7 print as "3월 7일". The
            // time of day keeps its zeros, "0905" giving "09:05".
            CString month = time[4] == '0' ? time.Mid(5, 1) : time.Mid(4, 2);
            CString day = time[6] == '0' ? time.Mid(7, 1) : time.Mid(6, 2);
            out.Format("%s월", (LPCSTR)month);
            out.AppendFormat(" %s일", (LPCSTR)day);
            return out;
        }
    } else {
        if (time.GetLength() < 12) {
            out = "--:--";
        } else {
            out.Format("%s:%s", (LPCSTR)time.Mid(8, 2), (LPCSTR)time.Mid(10, 2));
            return out;
        }
    }
    LOG_ERROR("[%s] Cannot parse time. (Reason : Invalid Time, Return : %s)", "CPrintBase::GetPrintTime",
              (LPCSTR)out);
    return out;
}

CString CPrintBase::GetPrintOrderTime()
{
    const char* const name = "CPrintBase::GetPrintOrderTime";
    if (!HasData(name)) return "";
    CString no = m_pData->GetNo();
    // The order time is the first 14 characters of the order number, which must go on after them;
    // exactly 14 is refused too. The length is all that is checked, not whether they are digits.
    if (no.GetLength() <= 14) {
        LOG_ERROR("[%s] No 길이 [%s] 오류... ", name, (LPCSTR)no);
        return "";
    }
    CString out;
    out.Format("%s-%s-%s %s:%s:%s", (LPCSTR)no.Mid(0, 4), (LPCSTR)no.Mid(4, 2), (LPCSTR)no.Mid(6, 2),
               (LPCSTR)no.Mid(8, 2), (LPCSTR)no.Mid(10, 2), (LPCSTR)no.Mid(12, 2));
    return out;
}

CString CPrintBase::GetPrintChannelType()
{
    if (!HasData("CPrintBase::GetPrintChannelType")) return "";
    static const struct { const char* type; const char* word; } kWords[] = {
        {"TAPLO_NEXA", "QR주문"}, {"KESTO", "케스토"}, {"GYEONGGI", "배달특급"}, {"YOGIYO", "요기요"},
        {"COUPANG", "쿠팡"},      {"BAEMIN", "배달의민족"}, {"NAVER", "네이버"}, {"WMPO", "위메프오"},
        {"KAKAO", "카카오"},      {"NONE", "전화주문"},
    };
    CString type = m_pData->GetChannelType();
    for (const auto& w : kWords)
        if (type == w.type) return w.word;
    // A channel that is not in the table prints under the source name the order itself carries.
    return m_pData->GetSourceTypeName();
}

// The short number by which an order is called out. The order of the tests matters: a wait number
// of a COUPANG order wins even for a delivery, then deliveries use the last four digits of the
// safe number or else of the telephone number, and the rest use the wait number.
CString CPrintBase::GetPrintCustomerInfo()
{
    if (!HasData("CPrintBase::GetPrintCustomerInfo")) return "";
    CString waitNo = m_pData->GetWaitNo();
    CString telNo = m_pData->GetTelNo();
    CString safeTelNo = m_pData->GetSafeTelNo();
    if (m_pData->GetChannelType() == "COUPANG" && !waitNo.IsEmpty()) return waitNo;
    if (m_pData->GetServiceType() == "DELIVERY") {
        if (!safeTelNo.IsEmpty()) return RightChars(safeTelNo, 4);
        if (!telNo.IsEmpty()) return RightChars(telNo, 4);
        return "";
    }
    // A wait number that is the telephone number is printed short, like the delivery numbers.
    if (!waitNo.IsEmpty() && waitNo == telNo) {
        // Both branches shorten to four digits, so a full telephone number does not appear as the
        // customer's number. The safe number is preferred here as well.
        if (!safeTelNo.IsEmpty()) return RightChars(safeTelNo, 4);
        return RightChars(waitNo, 4);
    }
    return waitNo;
}

// Adds to the caller's totals and lists without clearing them, so they must start at zero and
// empty, as PrintReceiptPrices passes them. Amounts of the same kind are summed, but coupons are
// kept one by one because each gets a row of its own.
void CPrintBase::GetDiscountAmtInfo(int& membershipPoint, int& giftCard, int& takeout, int& voucher,
                                    std::vector<int>& companyCoupons, std::vector<int>& ownerCoupons, int& other)
{
    const char* const name = "CPrintBase::GetDiscountAmtInfo";
    if (!HasData(name)) return;
    for (INT_PTR i = 0; i < m_pData->discounts.GetSize(); ++i) {
        CjsonCtrl json;
        if (!CPrintData::ParseObject(json, m_pData->discounts[i])) {
            LOG_ERROR("[%s] SetRecvDataLocal Discounts Fail... Index [%d]", name, (int)i);
            // An entry that cannot be parsed is logged and left out; the other discounts still
            // count.
            continue;
        }
        CString type = json.JsonValue("", "type", JSON_TYPE_ROOT, JSON_VAL_STRING);
        int amount = ToInt(CPrintData::ReadIntMember(json, "amt"));
        if (type == "MEMBERSHIP_POINT") membershipPoint += amount;
        else if (type == "GIFT_CARD") giftCard += amount;
        else if (type == "TAKEOUT") takeout += amount;
        else if (type == "VOUCHER") voucher += amount;
        else if (type == "MEMBERSHIP_COUPON") {
            int companyAmt = ToInt(CPrintData::ReadIntMember(json, "companyAmt"));
            // A coupon the company pays nothing of is the shop's own.
            (companyAmt == 0 ? ownerCoupons : companyCoupons).push_back(amount);
        } else {
            // Types not known here are collected instead of dropped, and show up on the receipt as
            // "기타할인".
            other += amount;
        }
    }
}

// Turns the option texts into records and collects the group names once each, in order of first
// appearance. PrintMenuOptions prints by that list, so a group missing from it would lose its
// options.
void CPrintBase::GetMenuOptionsInfo(const CStringArray& options, std::vector<MenuOptionInfo>& records,
                                    CStringArray& groupNames)
{
    for (INT_PTR i = 0; i < options.GetSize(); ++i) {
        CjsonCtrl json;
        if (!CPrintData::ParseObject(json, options[i])) {
            LOG_ERROR("[%s] SetRecvDataLocal Options Fail... Index [%d]", "CPrintBase::GetMenuOptionsInfo", (int)i);
            continue;
        }
        MenuOptionInfo info;
        info.name = json.JsonValue("", "name", JSON_TYPE_ROOT, JSON_VAL_STRING);
        info.cnt = CPrintData::ReadIntMember(json, "cnt");
        info.totAmt = CPrintData::ReadIntMember(json, "totAmt");
        info.groupName = json.JsonValue("", "groupName", JSON_TYPE_ROOT, JSON_VAL_STRING);
        if (info.groupName.IsEmpty()) info.groupName = OPTION_GROUP_NAME_EMPTY;
        records.push_back(info);
        bool known = false;
        for (INT_PTR g = 0; g < groupNames.GetSize() && !known; ++g) known = groupNames[g] == info.groupName;
        if (!known) groupNames.Add(info.groupName);
    }
}

CString CPrintBase::FormatPrintAmount(CString amount, int isDeduction)
{
    int value = ToInt(amount);
    CString text = FormatCommaNumber(value);
    // A deduction carries the minus on a normal sheet, and a cancellation turns the signs round.
    // For 3000: a normal price gives "3,000" and a normal deduction "-3,000"; cancelled, the price
    // gives "-3,000" and the deduction "3,000". Zero and negative values are left as formatted.
    if (value > 0 && ((isDeduction != 0) != IsCancelMode())) text = "-" + text;
    return text;
}

// ---------------------------------------------------------------- rows every order sheet shares

CString CPrintBase::GetPrintTitleText(const char* sheetName)
{
    CString word = GetPrintServiceType();
    CString channel = GetPrintChannelType();
    if (!channel.IsEmpty()) word.AppendFormat("-%s", (LPCSTR)channel);
    CString title;
    title.Format("%s %s", sheetName, (LPCSTR)GetBracketText(word));
    return title;
}

CString CPrintBase::GetPrintPayLineText()
{
    if (!HasData("CPrintBase::GetPrintPayLineText")) return "";
    CString payTime = m_pData->GetPayTime();
    CString line;
    // Gives for example "- 현장결제(현금) -", and without brackets when the pay type is unknown. For
    // another pay time the line stays empty, which PrintSheetHead takes as no line at all.
    if (payTime == "ON_TIME") line.Format("- 현장결제%s -", (LPCSTR)GetBracketText(GetPrintPayType()));
    else if (payTime == "IN_ADVANCE") line = "- 선결제 -";
    return line;
}

CString CPrintBase::GetCancelSignedText(const CString& value, int signRule)
{
    if (!IsCancelMode()) return value;
    // Under this rule a count of "2" becomes "-2" and "0" stays "0". Under another rule the minus
    // is put in front without looking at the value.
    if (signRule == CANCEL_SIGN_ABOVE_ZERO && ToInt(value) <= 0) return value;
    return "-" + value;
}

// Prints group by group in the order the groups first appear, even if the order data mixes them.
// widths needs three entries with amounts and two without, to match the cells built here.
void CPrintBase::PrintMenuOptions(const std::vector<int>& widths, const CStringArray& options, bool withAmount,
                                  int signRule)
{
    const int optionMode = GetMenuOptionFontMode();
    std::vector<MenuOptionInfo> records;
    CStringArray groups;
    GetMenuOptionsInfo(options, records, groups);
    const bool groupLines = m_pSetting && m_pSetting->GetPrintOptiongroup() == 1;
    const CString cancelMark = IsCancelMode() ? "(취소)" : "";

    std::vector<int> rightAligns = withAmount ? std::vector<int>{0, 1, 1} : std::vector<int>{0, 1};
    for (INT_PTR g = 0; g < groups.GetSize(); ++g) {
        const CString& group = groups[g];
        // With the setting off, the options are still gathered by group; only the line with the
        // group's name is missing and the options get "- " in place of "  : ".
        const bool groupLine = groupLines && group != OPTION_GROUP_NAME_EMPTY;
        // Group names come from the shop's menu: wrapped like every other text, never sent raw.
        if (groupLine) Printer_PrintMsg(m_nWidth, "- " + cancelMark + group, PRINT_ALIGN_LEFT, 1, optionMode);
        for (const MenuOptionInfo& option : records) {
            if (option.groupName != group) continue;
            CStringArray texts;
            texts.Add((groupLine ? "  : " : "- ") + cancelMark + option.name);
            texts.Add(GetCancelSignedText(option.cnt, signRule));
            if (withAmount) texts.Add(FormatPrintAmount(option.totAmt, 0));
            // Indents the wrapped lines of a long option name, so they are not taken for another
            // option.
            Printer_PrintColumns(&widths, &texts, &rightAligns, 1, optionMode);
        }
    }
}

// ---------------------------------------------------------------- heads and tails of the sheets

int CPrintBase::PrintSheetHead(const char* logName, const char* banner, const char* sheetName)
{
    int r;
    if (IsReprintMode()) {
        r = Printer_PrintMsg(m_nWidth, banner, PRINT_ALIGN_CENTER, 2, PRINT_FONT_BOLD);
        if (r != 0) {
            LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", logName, __LINE__, banner, r);
            return 1;
        }
    }
    r = Printer_PrintMsg(m_nWidth, GetPrintTitleText(sheetName), PRINT_ALIGN_CENTER, 1, PRINT_FONT_BOLD_TALL);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", logName, __LINE__, r);
        return 1;
    }
    CString payLine = GetPrintPayLineText();
    // Needed because Printer_PrintMsg reports an empty text as an error, which would fail the
    // whole head.
    if (!payLine.IsEmpty()) {
        r = Printer_PrintMsg(m_nWidth, payLine, PRINT_ALIGN_CENTER, 3, PRINT_FONT_BOLD_TALL);
        if (r != 0) {
            LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", logName, __LINE__, r);
            return 1;
        }
    }
    return 0;
}

CString CPrintBase::GetMemoText(const CString& memo)
{
    // Blanks and control bytes alone print as nothing: that is no memo.
    CString shown = MakePrintableText(memo);
    // The cleaned copy serves only the test. The memo goes back as it came, since Printer_PrintMsg
    // cleans it again when printing.
    if (shown.Trim().IsEmpty()) return "없음";
    return memo;
}

// ---------------------------------------------------------------- line width, requests and menu rows of every sheet

int CPrintBase::SetLineWidth(const char* className, int lineLengthType)
{
    // An unsupported type leaves the previous width in place and is reported through the result,
    // so callers must check it before relying on m_nWidth.
    if (lineLengthType == LINE_LENGTH_TYPE_42) {
        m_nWidth = 42;
    } else if (lineLengthType == LINE_LENGTH_TYPE_48) {
        m_nWidth = 48;
    } else {
        LOG_DEBUG("[%s::SetPrintLineCharacterInfo] Not Supported Length Type [%d]", className, lineLengthType);
        return 6;
    }
    return 0;
}

// Binding for sheets printed without an order. It leaves the data, settings, service type and mode
// flags as they are, so CheckReady succeeds afterwards even if no order was ever set; methods that
// read m_pData still need SetPrintData first.
int CPrintBase::BindPrinterOnly(const char* name, CPrinterCommunicate* printer, int lengthType, int lineFeed)
{
    m_pPrinter = printer;
    m_nReady = 0;
    if (!printer || !printer->IsSuccessOpenPrinter()) {
        LOG_ERROR("[%s] IsSuccessOpenPrinter Fail", name);
        return 3;
    }
    if (SetPrintLineCharacterInfo(lengthType) != 0) {
        LOG_ERROR("[%s] SetPrintLineCharacterInfo Fail... Length Type [%d]", name, lengthType);
        return 1;
    }
    LOG_DEBUG("[%s] Success... Set Line Length [%d]", name, m_nWidth);
    m_nLineFeeds = lineFeed;
    m_nReady = 1;
    return 0;
}

// Prints a heading and its memo. An empty memo does not run into the empty-text error, because
// GetMemoText puts "없음" in its place. logLabel keeps the log entry short where label carries the
// payment words as well.
int CPrintBase::PrintRequestBlock(const char* logName, const CString& label, const char* logLabel,
                                  const CString& memo, int mode)
{
    int r = Printer_PrintMsg(m_nWidth, label, PRINT_ALIGN_LEFT, 1, mode);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", logName, __LINE__, logLabel, r);
        return 1;
    }
    r = Printer_PrintMsg(m_nWidth, GetMemoText(memo), PRINT_ALIGN_LEFT, 2, mode);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", logName, __LINE__,
                  (LPCSTR)(CString(logLabel) + " 메모"), r);
        return 1;
    }
    return 0;
}

// GetReceiptMenuWidths measures with the texts made here and PrintMenuRows prints them, so the
// columns fit what really goes out. Formatting a number differently in one of the two places would
// break that. amount may be null for sheets without prices.
void CPrintBase::GetMenuNumberTexts(CjsonCtrl& json, int signRule, CString& count, CString* amount)
{
    count = GetCancelSignedText(CPrintData::ReadIntMember(json, "cnt"), signRule);
    if (amount) *amount = FormatPrintAmount(CPrintData::ReadIntMember(json, "amt"), 0);
}

void CPrintBase::PrintMenuRows(const char* logName, const std::vector<int>& widths, const CStringArray& menus,
                               bool withAmount, int signRule, bool feedAfterLast)
{
    // The rows use m_pPrinter directly below, so nothing may go out before a binding has
    // succeeded.
    if (!CheckReady(logName)) return;
    const int menuMode = GetMenuFontMode();
    const std::vector<int> rightAligns = withAmount ? std::vector<int>{0, 1, 1} : std::vector<int>{0, 1};

    CStringArray header;
    header.Add("메 뉴 명");
    header.Add("수 량");
    if (withAmount) header.Add("금 액");
    // The header uses the menu rows' size; in another size its columns would not stand above
    // theirs.
    Printer_PrintColumns(&widths, &header, &rightAligns, 0, menuMode);
    if (PrintDashLine() != 0)
        LOG_ERROR("[%s:%d] Printer_Send_Msg Fail... [%s]", logName, __LINE__, (LPCSTR)RepeatChar('-', m_nWidth));

    const CString cancelMark = IsCancelMode() ? "(취소)" : "";
    for (INT_PTR i = 0; i < menus.GetSize(); ++i) {
        CjsonCtrl json;
        if (!CPrintData::ParseObject(json, menus[i])) {
            LOG_ERROR("[%s] SetRecvDataLocal Menus Fail... Index [%d]", logName, (int)i);
            // One unreadable menu is skipped with a log entry and the remaining menus still print.
            continue;
        }
        CStringArray row;
        row.Add(cancelMark + json.JsonValue("", "menuName", JSON_TYPE_ROOT, JSON_VAL_STRING));
        CString count, amount;
        GetMenuNumberTexts(json, signRule, count, withAmount ? &amount : nullptr);
        row.Add(count);
        if (withAmount) row.Add(amount);
        Printer_PrintColumns(&widths, &row, &rightAligns, 0, menuMode + PRINT_FONT_BOLD);

        CStringArray options;
        json.JsonValue("options", "", JSON_TYPE_LIST, JSON_VAL_STRING);
        json.GetRecvArray(options);
        PrintMenuOptions(widths, options, withAmount, signRule);
        // A blank line separates the menus. After the last one it depends on the sheet: receipts
        // put their dashed line there directly.
        if (feedAfterLast || i + 1 < menus.GetSize()) m_pPrinter->Printer_Send_LineFeed(1);
    }
}

// ---------------------------------------------------------------- rows the receipts share

namespace {

// Count and amount columns of a receipt's menu rows: the widths to start from and their limits.
struct ReceiptMenuColumns {
    // The order is both minimums, then both maximums. {6, 10, 9, 13} means a count column of 6 to
    // 9 and an amount column of 10 to 13, in normal-size columns.
    int countMin, amountMin, countMax, amountMax;
};
// Per line width: normal or small names, then large names (printed double width, so their widths
// are fixed). A width not set yet has no columns.
struct ReceiptColumnsRow {
    int width;
    ReceiptMenuColumns normal, large;
};
const ReceiptColumnsRow kReceiptColumns[] = {
    {42, {6, 10, 9, 13}, {10, 12, 10, 12}},
    {48, {7, 11, 11, 15}, {10, 12, 10, 12}},
};
const ReceiptColumnsRow kNoReceiptColumns = {0, {0, 0, 0, 0}, {0, 0, 0, 0}};

// Hands out a reference into the constant tables, so it stays valid after the call.
const ReceiptColumnsRow& GetReceiptColumns(int width)
{
    for (const ReceiptColumnsRow& row : kReceiptColumns)
        if (row.width == width) return row;
    return kNoReceiptColumns;
}

} // namespace

// Sizes the count and amount columns to the widest text among the menus, within the limits of the
// table, and gives the rest of the line to the name. Option rows are not measured;
// Printer_PrintColumns makes room for a longer number there row by row.
int CPrintBase::GetReceiptMenuWidths(const char* layout, std::vector<int>& widths, const CStringArray& menus)
{
    const bool isLarge = m_pSetting && m_pSetting->GetMenunameSize() == PRINT_SIZE_LARGE;
    const ReceiptColumnsRow& columns = GetReceiptColumns(m_nWidth);
    const ReceiptMenuColumns& c = isLarge ? columns.large : columns.normal;
    // Large names print double width: every character takes two columns.
    const int unit = isLarge ? 2 : 1;
    int countWidth = c.countMin, amountWidth = c.amountMin;
    for (INT_PTR i = 0; i < menus.GetSize(); ++i) {
        CjsonCtrl json;
        if (!CPrintData::ParseObject(json, menus[i])) {
            LOG_ERROR("[%s::GetPaymentLineMenusCharacter] SetRecvDataLocal Menus Fail... Index [%d]", layout, (int)i);
            continue;
        }
        CString count, amount;
        // Must use the sign rule PrintReceiptMenus prints with, because the minus of a
        // cancellation takes a column too.
        GetMenuNumberTexts(json, CANCEL_SIGN_ABOVE_ZERO, count, &amount);
        const int amountLength = amount.GetLength() * unit, countLength = count.GetLength() * unit;
        // A running maximum: the width grows with longer texts and stops at the limit. With an
        // 11-character amount on a 42-column line it goes from 10 to 11.
        if (amountLength > c.amountMax) amountWidth = c.amountMax;
        else if (amountLength > amountWidth) amountWidth = amountLength;
        if (countLength > c.countMax) countWidth = c.countMax;
        else if (countLength > countWidth) countWidth = countLength;
    }
    // Leaves out the two separating blanks of a three-column row, which are double width in large
    // print. Large names on 42 columns: 42 - 10 - 12 - 4 = 16, room for 8 single-byte characters.
    int nameWidth = m_nWidth - countWidth - amountWidth - 2 * unit;
    // An even name column: double-byte names fill it exactly.
    if (nameWidth % 2 != 0) {
        // The column taken from the name goes to the count, so the line stays full. With amount 11
        // and count 6 on 42 columns, the name would get 23; the result is {22, 7, 11}, and with
        // two blanks 42 again.
        nameWidth -= 1;
        countWidth += 1;
    }
    widths = {nameWidth, countWidth, amountWidth};
    return 0;
}

int CPrintBase::PrintReceiptMenus(const char* layout, const std::vector<int>& widths, const CStringArray& menus)
{
    // The section's closing rule follows the last menu directly.
    PrintMenuRows(CString(layout) + "::PrintPaymentMenus", widths, menus, true, CANCEL_SIGN_ABOVE_ZERO, false);
    return 0;
}

// Measures, prints and closes the menu part of a receipt. Failures go to the log and the dashed
// line is still printed, so the parts that follow stay separated. Needs SetPrintData, since the
// menus come from the order.
int CPrintBase::PrintReceiptMenuSection(const char* layout)
{
    if (!CheckReady(CString(layout) + "::PrintPaymentMenusInfo")) return 0;
    std::vector<int> widths;
    int r = GetReceiptMenuWidths(layout, widths, m_pData->menus);
    if (r != 0) {
        LOG_ERROR("[%s::PrintPaymentMenusInfo] GetPaymentLineMenusCharacterInfo Fail... ErrorCode [%d]", layout, r);
    } else {
        r = PrintReceiptMenus(layout, widths, m_pData->menus);
        if (r != 0) LOG_ERROR("[%s::PrintPaymentMenusInfo] PrintPaymentMenusInfo Fail... ErrorCode [%d]", layout, r);
    }
    r = PrintDashLine();
    if (r != 0) LOG_ERROR("[%s::PrintPaymentMenusInfo:%d] Printer_PrintMsg Fail... ErrorCode [%d]", layout, __LINE__, r);
    return 0;
}

int CPrintBase::PrintReceiptPrices(const char* layout, bool withDeliveryFee)
{
    if (!CheckReady(CString(layout) + "::PrintPaymentPriceInfo")) return 0;
    // FormatPrintAmount takes a text, so the number is written out first. isDeduction is 1 for
    // discounts, which gives them the minus on a normal receipt.
    auto row = [&](const CString& label, int amount, int isDeduction) {
        CString value;
        value.Format("%d", amount);
        PrintPriceRow(label, FormatPrintAmount(value, isDeduction));
    };
    // The line number comes in as an argument because __LINE__ inside the lambda would name the
    // same place for each dashed line.
    auto rule = [&](int line) {
        int r = PrintDashLine();
        if (r != 0) LOG_ERROR("[%s::PrintPaymentPriceInfo:%d] Printer_PrintMsg Fail... ErrorCode [%d]", layout, line, r);
    };

    if (withDeliveryFee) {
        row("배달비", ToInt(m_pData->GetDeliveryAmt()), 0);
        rule(__LINE__);
    }

    int point = 0, giftCard = 0, takeout = 0, voucher = 0, other = 0;
    std::vector<int> companyCoupons, ownerCoupons;
    GetDiscountAmtInfo(point, giftCard, takeout, voucher, companyCoupons, ownerCoupons, other);
    const bool anyCoupon = !companyCoupons.empty() || !ownerCoupons.empty();
    // Coupons are tested by presence, the rest by amount: a coupon of 0 still gets its row.
    // Without a discount this part leaves no trace, not even a dashed line.
    if (anyCoupon || point > 0 || giftCard > 0 || takeout > 0 || voucher > 0 || other > 0) {
        // A single coupon gets no number. Otherwise the count runs on from the shop's coupons to
        // the company's: one of the former and two of the latter print as "쿠폰1(사장님)", "쿠폰2" and
        // "쿠폰3".
        const bool oneCoupon = companyCoupons.size() + ownerCoupons.size() == 1;
        CString label;
        int number = 0;
        for (int amount : ownerCoupons) {
            ++number;
            if (oneCoupon) label = "쿠폰(사장님)";
            else label.Format("쿠폰%d(사장님)", number);
            row(label, amount, 1);
        }
        for (int amount : companyCoupons) {
            ++number;
            if (oneCoupon) label = "쿠폰";
            else label.Format("쿠폰%d", number);
            row(label, amount, 1);
        }
        if (takeout > 0) row("픽업할인", takeout, 1);
        // Coupons and the pickup discount form one block, points and the other means a second.
        // Each block is closed by its own dashed line only if it printed something.
        if (anyCoupon || takeout > 0) rule(__LINE__);

        if (point > 0) row("포인트", point, 1);
        if (giftCard > 0) row("충전금", giftCard, 1);
        if (voucher > 0) row("모바일상품권", voucher, 1);
        if (other > 0) row("기타할인", other, 1);
        if (point > 0 || giftCard > 0 || voucher > 0 || other > 0) rule(__LINE__);
    }

    // Taken from the order as it stands, not added up from the rows above.
    row("총 결제금액", ToInt(m_pData->GetPayAmt()), 0);
    return 0;
}

int CPrintBase::PrintPriceRow(const CString& label, const CString& amount)
{
    // The 31 is the label column plus the separating blank, leaving 11 columns for the amount on a
    // 42-column line and 17 on 48. A longer amount takes its room from the label.
    const std::vector<int> widths = {30, m_nWidth - 31};
    const std::vector<int> rightAligns = {0, 1};
    CStringArray texts;
    texts.Add(label);
    texts.Add(amount);
    return Printer_PrintColumns(&widths, &texts, &rightAligns, 0, PRINT_FONT_NORMAL);
}

void CPrintBase::PrintShopRows()
{
    PrintShopRows(m_pData->GetStoreName(), m_pData->GetStoreBizNo(), m_pData->GetStoreBossNM(),
                  m_pData->GetStoreAddr());
}

void CPrintBase::PrintShopRows(const CString& name, const CString& bizNo, const CString& owner,
                               const CString& address)
{
    // The labels fill exactly 12 columns, a Hangul character counting two. A long address wraps
    // within the second column, 29 wide on a 42-column line, and does not run under its label.
    const std::vector<int> widths = {12, m_nWidth - 13};
    const std::vector<int> leftAligns = {0, 0};
    // value is a reference to the caller's text, not a copy; that holds because the table does not
    // outlive this call.
    const struct { const char* label; const CString& value; } rows[] = {
        {"상      호 :", name},
        {"사업자번호 :", bizNo},
        {"대  표  자 :", owner},
        {"주      소 :", address},
    };
    for (const auto& r : rows) {
        CStringArray texts;
        texts.Add(r.label);
        texts.Add(r.value);
        Printer_PrintColumns(&widths, &texts, &leftAligns, 0, PRINT_FONT_NORMAL);
    }
}

int CPrintBase::PrintOwnerRequest(const char* logName)
{
    CString label;
    // For payment on site in cash this reads "[사장님께](현장결제(현금))". With neither pay time nor pay
    // type known, both pairs of brackets vanish and only the heading remains.
    label.Format("[사장님께]%s", (LPCSTR)GetBracketText(GetPrintPayTime() + GetBracketText(GetPrintPayType())));
    return PrintRequestBlock(logName, label, "[사장님께]", m_pData->GetReqMemo(), GetReqCustomerFontMode());
}

int CPrintBase::PrintReceiptOrderInfo(const char* logName, bool namedFailures)
{
    // The time is cut out of the order number itself. If the number is too short for that, the
    // time row prints empty and the number row still shows it in full.
    return PrintOrderInfoRows(logName, namedFailures, GetPrintOrderTime(), m_pData->GetNo());
}

// namedFailures changes only the wording of the log, not what is printed or returned.
int CPrintBase::PrintOrderInfoRows(const char* logName, bool namedFailures, const CString& time,
                                   const CString& number)
{
    int r = PrintDoubleLine();
    if (r != 0) {
        if (namedFailures) LOG_ERROR("[%s:%d] Printer_PrintMsg(=) Fail... ErrorCode [%d]", logName, __LINE__, r);
        else LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", logName, __LINE__, r);
        return 1;
    }
    CString text;
    text.Format("주문시간 : %s", (LPCSTR)time);
    r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 1, PRINT_FONT_NORMAL);
    if (r != 0) {
        if (namedFailures) LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", logName, __LINE__, "주문시간", r);
        else LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", logName, __LINE__, r);
        return 1;
    }
    text.Format("주문NO : %s", (LPCSTR)number);
    r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_LEFT, 1, PRINT_FONT_NORMAL);
    // The dashed line follows only if the number row went out; r then holds the code of whichever
    // of the two failed, and one check covers both.
    if (r == 0) r = PrintDashLine();
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", logName, __LINE__, r);
        return 1;
    }
    return 0;
}

int CPrintBase::PrintOriginBlock(const char* logName)
{
    CString origin = m_pData->GetOrigin();
    // Nothing to print counts as success. The test comes before the line feed, so a sheet without
    // the origin text gets no stray blank line.
    if (!m_pSetting || m_pSetting->GetPrintOrigin() != 1 || origin.IsEmpty()) return 0;
    int r = m_pPrinter->Printer_Send_LineFeed(1);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_Send_LineFeed Fail... ErrorCode [%d]", logName, __LINE__, r);
        return 1;
    }
    r = Printer_PrintMsg(m_nWidth, origin, PRINT_ALIGN_LEFT, 1, GetOriginFontMode());
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg(%s) Fail... ErrorCode [%d]", logName, __LINE__, (LPCSTR)origin, r);
        return 1;
    }
    return 0;
}

// The fixed words in front keep the text from being empty, so a missing number prints as the bare
// label and is not reported as an error. A printer must be bound, as the line feed goes to it
// directly.
int CPrintBase::PrintReceiptCustomerNumber(const char* logName, const CString& number)
{
    int r = m_pPrinter->Printer_Send_LineFeed(1);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_Send_LineFeed Fail... ErrorCode [%d]", logName, __LINE__, r);
        return 1;
    }
    CString text;
    text.Format("주문번호:%s", (LPCSTR)number);
    r = Printer_PrintMsg(m_nWidth, text, PRINT_ALIGN_CENTER, 1, PRINT_FONT_BOLD_BIG);
    if (r != 0) {
        LOG_ERROR("[%s:%d] Printer_PrintMsg Fail... ErrorCode [%d]", logName, __LINE__, r);
        return 1;
    }
    return 0;
}

int CPrintBase::GetCopiesByServiceType(const char* logName, const char* sheet, const char* tableSheet,
                                       int pickupCopies, int deliveryCopies)
{
    // A flag of either kind, reprint or cancellation, overrides the copy settings: such a sheet
    // comes out once.
    if (m_nModeFlags != 0) {
        LOG_INFO("[%s] 재출력 / 취소출력이므로, %s 출력 매수 1장으로 설정", logName, sheet);
        return 1;
    }
    int copies;
    if (IsPickupServiceType(m_nServiceType)) {
        copies = pickupCopies;
    } else if (IsDeliveryServiceType(m_nServiceType)) {
        copies = deliveryCopies;
    } else {
        // Reached by whatever is neither pickup nor delivery, so an unknown service type gets one
        // copy as well. The pickup and delivery counts are returned as configured, without a lower
        // limit.
        LOG_INFO("[%s] 테이블 오더는 %s출력매수 1장", logName, tableSheet);
        copies = 1;
    }
    LOG_INFO("[%s] %s 출력 매수 [%d]", logName, sheet, copies);
    return copies;
}
