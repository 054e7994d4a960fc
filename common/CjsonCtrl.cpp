// CjsonCtrl over JsonCpp: query codes, setters and the styled output of the programs' JSON.
#include "CjsonCtrl.h"
#include "CSimpleLog.h"
#include "JsonInput.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {
// Reads one received JSON text through coded queries, builds outgoing documents and writes both as
// styled text. PrepareJsonInput and Json::Reader turn a text into m_recvRoot; JsonValue finds a
// member there and hands it to ReadValue, which formats it by value kind. List queries leave their
// result in m_list instead, for GetRecvArray to collect afterwards. On the way out the setters
// fill m_sendSubData and m_sendData, the first is appended to the second element by element, and
// GetSendData styles the whole and empties it for the next document. CStyledText does the writing
// for results, lists, log lines and outgoing text alike.
const char* const kJsonValue = "CjsonCtrl::JsonValue";

// The layout of Json::StyledWriter (three-blank indent, short arrays of plain values on one line
// up to 74 columns), except that bytes of 0x80 and above stay as they are. StyledWriter reads them
// as UTF-8 and writes \u escapes, which turns code page 949 text into other characters.
class CStyledText {
public:
    // With a limit, writing stops once the text has passed it (Cut() then says so): a document
    // that is only logged is never written out whole.
    explicit CStyledText(size_t limit = std::string::npos) : m_limit(limit) {}

    // Walks the tree depth first and gathers the text in m_doc. For {"a":[1,2]} it gives an
    // opening brace, a line with three blanks and "a" : [ 1, 2 ], a closing brace and a final line
    // break. A cut text gets no final line break.
    std::string Write(const Json::Value& root)
    {
        m_doc.clear();
        m_indent.clear();
        m_addChildValues = false;
        m_cut = false;
        WriteValue(root);
        if (!Full()) m_doc += '\n';
        return m_doc;
    }

    bool Cut() const { return m_cut; }

private:
    // Once set, m_cut stays set until the next Write, so the nested loops all wind down. The size
    // is tested between pieces, not inside them, so the text may pass the limit by the length of
    // what was added last.
    bool Full()
    {
        if (m_limit != std::string::npos && m_doc.size() > m_limit) m_cut = true;
        return m_cut;
    }

    std::string Quote(const char* s, size_t n) const
    {
        static const char hex[] = "0123456789abcdef";
        std::string out("\"");
        // Past the limit the rest of a long text is of no use: the layout only asks whether it is short.
        if (m_limit != std::string::npos && n > m_limit + 1) n = m_limit + 1;
        for (size_t i = 0; i < n; ++i) {
            // Unsigned on purpose: as a signed char, a byte such as 0xA3 would be negative, pass
            // the test for below 0x20 and be escaped as a control character.
            const unsigned char c = (unsigned char)s[i];
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += (char)c;
                }
            }
        }
        out += '"';
        return out;
    }

    // Plain values and empty containers go through PushValue, which either writes them or collects
    // them for an array being measured. Containers with content write to m_doc directly, so they
    // must not get here while m_addChildValues is set; IsMultilineArray sees to that.
    void WriteValue(const Json::Value& value)
    {
        if (Full()) return;
        switch (value.type()) {
        case Json::nullValue: PushValue("null"); break;
        case Json::intValue: PushValue(Json::valueToString(value.asLargestInt())); break;
        case Json::uintValue: PushValue(Json::valueToString(value.asLargestUInt())); break;
        case Json::realValue: PushValue(Json::valueToString(value.asDouble())); break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            PushValue(value.getString(&begin, &end) ? Quote(begin, (size_t)(end - begin)) : std::string());
            break;
        }
        case Json::booleanValue: PushValue(Json::valueToString(value.asBool())); break;
        case Json::arrayValue: WriteArrayValue(value); break;
        case Json::objectValue: {
            const Json::Value::Members names = value.getMemberNames();
            if (names.empty()) {
                PushValue("{}");
                break;
            }
            WriteWithIndent("{");
            Indent();
            // The end is tested after each member and before the comma, so the last member gets
            // none. This needs at least one member, which the check for an empty object
            // guarantees. When the limit stops the loop, the closing brace is still written.
            for (auto it = names.begin(); !Full();) {
                const Json::Value& child = value[*it];
                WriteWithIndent(Quote(it->c_str(), strlen(it->c_str())));
                m_doc += " : ";
                WriteValue(child);
                if (++it == names.end()) break;
                m_doc += ',';
            }
            Unindent();
            WriteWithIndent("}");
            break;
        }
        }
    }

    void WriteArrayValue(const Json::Value& value)
    {
        const Json::ArrayIndex size = value.size();
        if (size == 0) {
            PushValue("[]");
            return;
        }
        // This call also fills m_childValues, which both branches below read.
        if (IsMultilineArray(value)) {
            WriteWithIndent("[");
            Indent();
            // Read once before the loop: an array nested in a child runs IsMultilineArray again,
            // which clears and refills m_childValues. Texts are present here when the elements
            // were measured and found too long for one line; they are then reused instead of being
            // written a second time.
            const bool hasChildValues = !m_childValues.empty();
            for (Json::ArrayIndex i = 0; !Full();) {
                const Json::Value& child = value[i];
                if (hasChildValues) {
                    WriteWithIndent(m_childValues[i]);
                } else {
                    WriteIndent();
                    WriteValue(child);
                }
                if (++i == size) break;
                m_doc += ',';
            }
            Unindent();
            WriteWithIndent("]");
        } else {
            m_doc += "[ ";
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                if (i > 0) m_doc += ", ";
                m_doc += m_childValues[i];
            }
            m_doc += " ]";
        }
    }

    // Decides the layout in two steps: cheap tests first, then a trial rendering of the elements.
    // m_childValues is left empty when the cheap tests decide, and otherwise holds one text per
    // element. The caller must have dealt with an empty array, since size - 1 would wrap around.
    bool IsMultilineArray(const Json::Value& value)
    {
        const Json::ArrayIndex size = value.size();
        // An element takes at least one character and its separator two, so 25 elements (75) are
        // split without being rendered, while 24 (72) still have to be measured.
        bool multiline = size * 3 >= kRightMargin;
        m_childValues.clear();
        for (Json::ArrayIndex i = 0; i < size && !multiline; ++i) {
            const Json::Value& child = value[i];
            // An array or object with content forces one element per line; an empty one is just []
            // or {} and may stay on a shared line.
            multiline = (child.isArray() || child.isObject()) && !child.empty();
        }
        if (!multiline) {
            m_childValues.reserve(size);
            m_addChildValues = true;
            Json::ArrayIndex lineLength = 4 + (size - 1) * 2; // "[ " + ", " between + " ]"
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                // Pushes exactly one text per element, which the index in the next line relies on.
                // m_doc does not grow during the trial, so Full cannot turn true halfway and make
                // WriteValue return without pushing.
                WriteValue(value[i]);
                lineLength += (Json::ArrayIndex)m_childValues[i].length();
            }
            m_addChildValues = false;
            // For [1,2,3] the length is 4 + 4 for brackets and separators plus 3 digits, 11 in
            // all, so it stays on one line.
            multiline = lineLength >= kRightMargin;
        }
        return multiline;
    }

    void PushValue(const std::string& text)
    {
        if (m_addChildValues) m_childValues.push_back(text);
        else m_doc += text;
    }

    // Starts a new line at the current indent unless the text already stands at a place to write.
    // The blank left by " : " counts as such a place, which keeps a member's opening bracket on
    // the line of its name.
    void WriteIndent()
    {
        if (!m_doc.empty()) {
            const char last = m_doc[m_doc.length() - 1];
            if (last == ' ') return; // already indented
            if (last != '\n') m_doc += '\n';
        }
        m_doc += m_indent;
    }

    void WriteWithIndent(const std::string& text)
    {
        WriteIndent();
        m_doc += text;
    }

    void Indent() { m_indent.append(kIndentSize, ' '); }
    // Must pair with an earlier Indent: on an empty indent the subtraction would wrap around and
    // resize would throw.
    void Unindent() { m_indent.resize(m_indent.size() - kIndentSize); }

    static constexpr Json::ArrayIndex kRightMargin = 74;
    static constexpr size_t kIndentSize = 3;
    size_t m_limit;
    bool m_cut = false;
    std::vector<std::string> m_childValues;
    std::string m_doc;
    std::string m_indent;
    bool m_addChildValues = false;
};

CString StyledText(const Json::Value& value)
{
    CStyledText writer;
    return CString(writer.Write(value));
}

// The received document as it is logged: its styled text, cut after a few KiB with the size of
// the text received (a long document is never styled whole only to be logged).
CString LoggedText(const Json::Value& value, size_t received, bool removeCRLF)
{
    CStyledText writer(LOG_EXCERPT_BYTES);
    CString styled(writer.Write(value));
    if (removeCRLF) {
        // Line breaks inside values were already escaped by Quote, so this removes those of the
        // layout and leaves the values intact. The indent blanks remain.
        styled.Remove('\r');
        styled.Remove('\n');
    }
    return writer.Cut() ? LogExcerpt(styled, (long long)received, true) : styled;
}

// Parses text (made ready by PrepareJsonInput) into parsed; false with the parser's messages, or
// the reason the text was refused, in errors. refused is set for a text refused before parsing.
bool ParseText(Json::Reader& reader, const char* text, Json::Value& parsed, std::string& errors, bool* refused = nullptr)
{
    const size_t size = text ? strlen(text) : 0;
    std::string prepared;
    if (!PrepareJsonInput(text, size, prepared, errors)) {
        // Written only on refusal and not reset otherwise, so the caller has to start it at false.
        if (refused) *refused = true;
        return false;
    }
    try {
        if (reader.parse(prepared.data(), prepared.data() + prepared.size(), parsed, false)) return true;
        // Fetched while prepared still exists, because the reader works out line and column from
        // pointers into the text it parsed.
        errors = reader.getFormattedErrorMessages();
    } catch (const std::exception& e) {
        // Json::Reader reports most errors through its result but throws when the nesting is too
        // deep; both end up as false with a message.
        errors = e.what();
    }
    return false;
}

// A missing member on the way reads as null; so does any member of something that is not an object.
const Json::Value& Member(const Json::Value& container, const char* key)
{
    // One shared null, so the returned reference stays valid and lookups can be chained: a missing
    // "data" gives null, and so does any member asked of it.
    static const Json::Value null;
    if (!container.isObject()) return null;
    const Json::Value* found = container.find(key, key + strlen(key));
    return found ? *found : null;
}

// Null is let through because a root that was never read or failed to parse is null; queries on it
// then give the results for absent members. A root that is a bare text, number or boolean does not
// pass.
bool IsContainer(const Json::Value& v) { return v.isNull() || v.isArray() || v.isObject(); }

// Elements of an array in order, or the member values of an object in key order.
std::vector<const Json::Value*> Elements(const Json::Value& container)
{
    // The pointers lead into the container itself and hold only as long as it is not changed.
    std::vector<const Json::Value*> out;
    if (container.isArray() || container.isObject()) {
        out.reserve(container.size());
        for (auto it = container.begin(); it != container.end(); ++it) out.push_back(&*it);
    }
    return out;
}

// Must agree with what ReadValue gives for a missing member, since it stands in when a member is
// present but of an unreadable kind. For JSON_VAL_TEXT that is "0" and a line break.
CString AbsentResult(int valType)
{
    switch (valType) {
    case JSON_VAL_STRING: return CString();
    case JSON_VAL_INT:
    case JSON_VAL_INT_NULL: return "0";
    case JSON_VAL_BOOL: return "false";
    case JSON_VAL_DOUBLE: return "0.000000";
    case JSON_VAL_TEXT: return StyledText(Json::Value(0));
    default: return "0|";
    }
}

// Covers kinds for which JsonCpp's asBool throws. A text is true when it is not empty, whatever it
// says: "0" and "false" both count as true. Null is false.
bool IsTrue(const Json::Value& v)
{
    switch (v.type()) {
    case Json::booleanValue: return v.asBool();
    case Json::intValue: return v.asLargestInt() != 0;
    case Json::uintValue: return v.asLargestUInt() != 0;
    case Json::realValue: return v.asDouble() != 0.0;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        return v.getString(&begin, &end) && end > begin;
    }
    case Json::arrayValue:
    case Json::objectValue: return !v.empty();
    default: return false;
    }
}

// The setters' conversion of a text by set code.
Json::Value Converted(const char* text, int setType)
{
    switch (setType) {
    case JSON_SET_INT: {
        // Reads leading digits and ignores the rest: "12abc" gives 12 and a text without digits
        // gives 0. The 64-bit result lets the next lines clamp instead of wrap, so "3000000000" is
        // stored as 2147483647.
        long long n = strtoll(text, nullptr, 10);
        if (n > INT_MAX) n = INT_MAX;
        if (n < INT_MIN) n = INT_MIN;
        return Json::Value((Json::Int)n);
    }
    case JSON_SET_DOUBLE: return Json::Value(strtod(text, nullptr));
    case JSON_SET_BOOL: return Json::Value(strcmp(text, "true") == 0);
    case JSON_SET_NULL: return Json::Value();
    // Stored as text even if it looks like JSON; AppendSendSubData is the way to add a parsed
    // value.
    default: return Json::Value(text);
    }
}

void SetMember(Json::Value& doc, const char* key, const char* value, int setType, const char* who)
{
    try {
        // The first member turns a null document into an object. A key set again replaces the
        // earlier value, and a null key is the member with the empty name.
        doc[key ? key : ""] = Converted(value ? value : "", setType);
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] Set [%s] Fail... %s", who, key ? key : "", e.what());
    }
}

// Empties an array or object and keeps its kind.
void EmptyMembers(Json::Value& v)
{
    // The guard is needed because clear throws on plain values. Keeping the kind shows in the
    // output: a send document never filled is styled as null, one that was filled and emptied as
    // {}.
    if (v.isArray() || v.isObject()) v.clear();
}
}

BOOL CjsonCtrl::SetRecvDataLocal(const char* text, int log, int removeCRLF)
{
    if (JsonReadData(text, log, removeCRLF)) return TRUE;
    LOG_ERROR("%s", "JsonReadData FAIL");
    return FALSE;
}

BOOL CjsonCtrl::JsonReadData(const char* text, int log, int removeCRLF)
{
    try {
        // Parsed into a fresh value: a text that fails half-way must not leave the members read
        // before the error behind as if they had been received.
        Json::Value parsed;
        std::string errors;
        bool refused = false;
        const size_t size = text ? strlen(text) : 0;
        if (!ParseText(m_reader, text, parsed, errors, &refused)) {
            // A failed read also discards the document received before, so later queries cannot
            // answer from old data.
            m_recvRoot = Json::Value();
            if (refused)
                LOG_ERROR("[%s] Document of %llu bytes refused: %s", "CjsonCtrl::JsonReadData", (unsigned long long)size,
                          errors.c_str());
            LOG_DEBUG("PARSING FAIL MGS : [%s]", errors.c_str());
            return FALSE;
        }
        // The former root moves into parsed and is freed on return. m_list is not touched, so
        // texts of an earlier list query outlive a new document.
        m_recvRoot.swap(parsed);
        if (log == 1)
            LOG_DEBUG("[JsonReadData] RECV_DATA : [%s]", (LPCSTR)LoggedText(m_recvRoot, size, removeCRLF == 1));
        return TRUE;
    } catch (const std::exception& e) {
        // An exception from styling the text for the log lands here too, after the swap, so FALSE
        // goes with a null root in that case as well.
        m_recvRoot = Json::Value();
        LOG_DEBUG("PARSING FAIL MGS : [%s]", e.what());
        return FALSE;
    }
}

CString CjsonCtrl::ReadValue(const Json::Value& container, const char* key, int valType) const
{
    // Null both for a missing member and for a container that is not an object, such as a number
    // among the elements of an array query. The key must not be null; JsonValue replaces null
    // arguments beforehand.
    const Json::Value* member = container.isObject() ? container.find(key, key + strlen(key)) : nullptr;
    try {
        switch (valType) {
        case JSON_VAL_STRING:
            if (!member || member->isNull()) return CString();
            return CString(member->asString());
        case JSON_VAL_INT_NULL:
            // Tells a member given as null from one that is missing: the first reads "NULL", the
            // second falls through and reads "0".
            if (member && member->isNull()) return "NULL";
            [[fallthrough]];
        case JSON_VAL_INT: {
            CString s;
            // asInt throws for a text, even one like "12", and for numbers outside the int range
            // such as 3000000000. The handler below logs that and the result is "0".
            s.Format("%d", (member && !member->isNull()) ? member->asInt() : 0);
            return s;
        }
        case JSON_VAL_BOOL: return (member && IsTrue(*member)) ? "true" : "false";
        case JSON_VAL_DOUBLE: {
            CString s;
            s.Format("%f", (member && !member->isNull()) ? member->asDouble() : 0.0);
            return s;
        }
        // A missing member is styled as 0 but one that is null as null, unlike JSON_TYPE_TEXT,
        // which gives null for both.
        case JSON_VAL_TEXT: return StyledText(member ? *member : Json::Value(0));
        default: return "0|";
        }
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] Member [%s] cannot be read as kind (%d): %s", kJsonValue, key, valType, e.what());
        return AbsentResult(valType);
    }
}

// Adds to m_list without clearing it, so each list query empties it first. Every entry is styled
// JSON: a text keeps its quotes and each entry ends with a line break.
void CjsonCtrl::FillList(const Json::Value& container)
{
    for (const Json::Value* element : Elements(container)) m_list.Add(StyledText(*element));
}

CString CjsonCtrl::JsonValue(const char* json_Tree, const char* json_Value, int type, int valType)
{
    const char* tree = json_Tree ? json_Tree : "";
    const char* value = json_Value ? json_Value : "";
    try {
        const Json::Value& root = m_recvRoot;
        if (!IsContainer(root)) {
            LOG_ERROR("[%s] root is empty. Information : json_Tree (%s), json_Value (%s), type (%d), valType (%d)",
                      kJsonValue, tree, value, type, valType);
            return CString();
        }
        // Relies on the four codes from JSON_VAL_STRING to JSON_VAL_DOUBLE being consecutive. Each
        // query type adds the further kinds it accepts itself; the rest give "0|".
        const bool plainKind = valType >= JSON_VAL_STRING && valType <= JSON_VAL_DOUBLE;
        switch (type) {
        case JSON_TYPE_ROOT:
            if (plainKind || valType == JSON_VAL_INT_NULL) return ReadValue(root, value, valType);
            return "0|";
        case JSON_TYPE_TREE:
            if (plainKind || valType == JSON_VAL_TEXT) return ReadValue(Member(root, tree), value, valType);
            return "0|";
        case JSON_TYPE_DATA:
            if (plainKind) return ReadValue(Member(Member(root, "data"), tree), value, valType);
            return "0|";
        case JSON_TYPE_STRING: return ReadValue(root, tree, JSON_VAL_STRING);
        case JSON_TYPE_TEXT: return StyledText(Member(root, tree));
        case JSON_TYPE_SIZE: {
            const Json::Value& m = Member(root, tree);
            CString s;
            s.Format("%d", (m.isArray() || m.isObject()) ? (int)m.size() : 0);
            return s;
        }
        case JSON_TYPE_ARRAY: {
            // Callers split the result on "|": a "|" inside a value would shift their columns, so it
            // is given as the full-width bar.
            const std::vector<const Json::Value*> elements = Elements(Member(root, tree));
            CString joined;
            for (const Json::Value* element : elements) {
                // Every element yields a column even if it lacks the member, so count and columns
                // stay in step: [{"n":1},{}] read as JSON_VAL_INT gives "2|1|0|". An empty or
                // missing array gives "0|".
                CString text = plainKind ? ReadValue(*element, value, valType) : CString();
                text.Replace("|", "\xA3\xFC");
                joined += text;
                joined += "|";
            }
            CString s;
            s.Format("%d|%s", (int)elements.size(), (LPCSTR)joined);
            return s;
        }
        case JSON_TYPE_LIST:
            // Cleared before the lookup, so a list that is not found leaves no texts of the
            // previous query behind. The "0|" returned says nothing about the number found; that
            // shows in GetRecvArray.
            m_list.RemoveAll();
            FillList(*tree ? Member(root, tree) : root);
            return "0|";
        case JSON_TYPE_SUBLIST:
            m_list.RemoveAll();
            FillList(Member(Member(root, tree), value));
            return "0|";
        case JSON_TYPE_ROOTLIST:
            m_list.RemoveAll();
            FillList(root);
            return "0|";
        default: return "0|";
        }
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] %s. json_Tree (%s), json_Value (%s), type (%d), valType (%d)", kJsonValue, e.what(), tree, value,
                  type, valType);
        return CString();
    }
}

void CjsonCtrl::GetRecvArray(CStringArray& out) const
{
    // What out already holds stays in front, so several list queries can be gathered into one
    // array.
    for (INT_PTR i = 0; i < m_list.GetSize(); ++i) out.Add(m_list[i]);
}

void CjsonCtrl::SetSendData(const char* key, const char* value, int setType)
{
    SetMember(m_sendData, key, value, setType, "CjsonCtrl::SetSendData");
}

void CjsonCtrl::SetSendSubData(const char* key, const char* value, int setType)
{
    SetMember(m_sendSubData, key, value, setType, "CjsonCtrl::SetSendSubData");
}

void CjsonCtrl::AppendSendSubData(const char* key, const char* jsonText)
{
    try {
        Json::Value parsed;
        Json::Reader reader;
        std::string errors;
        ParseText(reader, jsonText, parsed, errors);
        // The member becomes an array with its first element. If the key already holds something
        // else, such as a text from SetSendSubData, append throws and the error is logged.
        m_sendSubData[key ? key : ""].append(parsed);
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] Append [%s] Fail... %s", "CjsonCtrl::AppendSendSubData", key ? key : "", e.what());
    }
}

void CjsonCtrl::AppendSendSubToSendData(const char* key)
{
    try {
        // append stores a copy, so emptying the sub-object afterwards does not touch the element
        // just added.
        m_sendData[key ? key : ""].append(m_sendSubData);
        EmptyMembers(m_sendSubData);
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] Append [%s] Fail... %s", "CjsonCtrl::AppendSendSubToSendData", key ? key : "", e.what());
    }
}

CString CjsonCtrl::GetSendData()
{
    CString text;
    try {
        // Styled before anything is emptied: if this throws, the documents keep their content and
        // the caller gets an empty text.
        text = StyledText(m_sendData);
        EmptyMembers(m_sendData);
        EmptyMembers(m_sendSubData);
        EmptyMembers(m_recvRoot);
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] %s", "CjsonCtrl::GetSendData", e.what());
    }
    return text;
}

CString MakeJsonArrayString(const CStringArray& texts)
{
    try {
        Json::Value array;
        for (INT_PTR i = 0; i < texts.GetSize(); ++i) {
            Json::Value parsed;
            Json::Reader reader;
            std::string errors;
            // Texts that fail are left out without a gap, so positions in the result can differ
            // from those in texts: "1", an unparsable text and "2" give [ 1, 2 ].
            if (ParseText(reader, texts[i], parsed, errors)) array.append(parsed);
        }
        return StyledText(array);
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] %s", "MakeJsonArrayString", e.what());
        return CString();
    }
}
