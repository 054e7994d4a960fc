// CjsonCtrl: query codes against small documents, malformed and wrong-typed input, the setters,
// the styled output (JsonCpp's layout, code page 949 bytes kept) and MakeJsonArrayString.
#include "CjsonCtrl.h"
#include "CSimpleLog.h"
#include "JsonInput.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Holds a member of each JSON kind, with the pairs a conversion must tell apart: 7 and 0, a text
// and "", a filled and an empty container. big exceeds 2147483647, so it reads in full as a double
// but as 0 as an int. The first n of bar contains the "|" that joined array results use as
// separator.
const char* const kOrder = R"({
  "name": "김밥", "n": 7, "real": 2.5, "flag": true, "off": false, "nul": null, "empty": "", "zero": 0,
  "big": 3000000000, "emptyArr": [], "emptyObj": {},
  "arr": [ {"n": "a"}, {"n": "b"} ],
  "bar": [ {"n": "a|b"}, {"n": "c"} ],
  "obj": {"x": "1", "y": 2},
  "data": {"shop": {"id": "S1", "cnt": 3}}
})";

// One JsonValue call and the text it must return; the first four fields stand in the order of the
// call's arguments. type picks where the query looks, valType the kind the value is read as. Rows
// whose type takes no kind pass 0 for valType.
struct QueryCase {
    const char* tree;
    const char* value;
    int type;
    int valType;
    const char* expected;
};

// Parses the document once and puts all rows to the same object, so a query that disturbed the
// parsed tree would show up in a later row. The ASSERT leaves only this function when the parse
// fails; the calling test goes on.
void RunQueries(const char* document, const QueryCase* cases, size_t count)
{
    CjsonCtrl json;
    ASSERT_TRUE(json.SetRecvDataLocal(document, 0, 0));
    for (size_t i = 0; i < count; ++i) {
        const QueryCase& c = cases[i];
        // EXPECT and not ASSERT, so one wrong row does not hide the rows after it. The row's
        // arguments are printed because each failure reports the same source line.
        EXPECT_STREQ(c.expected, json.JsonValue(c.tree, c.value, c.type, c.valType))
            << "tree [" << c.tree << "] value [" << c.value << "] type " << c.type << " valType " << c.valType;
    }
}

// Null and an absent member read alike except under JSON_VAL_INT_NULL, where null gives "NULL" and
// an absent member "0". A real read as an int loses its fraction (2.5 gives "2"), and doubles come
// with six decimals. A kind that the root query does not handle gives "0|", the same text as an
// array query without elements.
TEST(CjsonCtrlQuery, RootMembersByKind)
{
    const QueryCase cases[] = {
        {"", "name", JSON_TYPE_ROOT, JSON_VAL_STRING, "김밥"},
        {"", "empty", JSON_TYPE_ROOT, JSON_VAL_STRING, ""},
        {"", "missing", JSON_TYPE_ROOT, JSON_VAL_STRING, ""},
        {"", "nul", JSON_TYPE_ROOT, JSON_VAL_STRING, ""},
        {"", "flag", JSON_TYPE_ROOT, JSON_VAL_STRING, "true"},
        {"", "off", JSON_TYPE_ROOT, JSON_VAL_STRING, "false"},
        {"", "n", JSON_TYPE_ROOT, JSON_VAL_INT, "7"},
        {"", "real", JSON_TYPE_ROOT, JSON_VAL_INT, "2"},
        {"", "flag", JSON_TYPE_ROOT, JSON_VAL_INT, "1"},
        {"", "off", JSON_TYPE_ROOT, JSON_VAL_INT, "0"},
        {"", "nul", JSON_TYPE_ROOT, JSON_VAL_INT, "0"},
        {"", "missing", JSON_TYPE_ROOT, JSON_VAL_INT, "0"},
        {"", "real", JSON_TYPE_ROOT, JSON_VAL_DOUBLE, "2.500000"},
        {"", "n", JSON_TYPE_ROOT, JSON_VAL_DOUBLE, "7.000000"},
        {"", "flag", JSON_TYPE_ROOT, JSON_VAL_DOUBLE, "1.000000"},
        {"", "off", JSON_TYPE_ROOT, JSON_VAL_DOUBLE, "0.000000"},
        {"", "missing", JSON_TYPE_ROOT, JSON_VAL_DOUBLE, "0.000000"},
        {"", "big", JSON_TYPE_ROOT, JSON_VAL_DOUBLE, "3000000000.000000"},
        {"", "nul", JSON_TYPE_ROOT, JSON_VAL_INT_NULL, "NULL"},
        {"", "missing", JSON_TYPE_ROOT, JSON_VAL_INT_NULL, "0"},
        {"", "n", JSON_TYPE_ROOT, JSON_VAL_INT_NULL, "7"},
        {"", "n", JSON_TYPE_ROOT, JSON_VAL_TEXT, "0|"}, // kinds outside the query's table
        {"", "n", JSON_TYPE_ROOT, 99, "0|"},
    };
    RunQueries(kOrder, cases, sizeof cases / sizeof cases[0]);
}

// Truth depends on content, not on JSON kind: the numbers are true unless zero, and texts, arrays
// and objects are true unless empty. A text is not compared with "true": name holds a dish and
// still gives "true". Null and an absent member give "false".
TEST(CjsonCtrlQuery, BoolKindFollowsTheValue)
{
    const QueryCase cases[] = {
        {"", "flag", JSON_TYPE_ROOT, JSON_VAL_BOOL, "true"},   {"", "off", JSON_TYPE_ROOT, JSON_VAL_BOOL, "false"},
        {"", "n", JSON_TYPE_ROOT, JSON_VAL_BOOL, "true"},      {"", "zero", JSON_TYPE_ROOT, JSON_VAL_BOOL, "false"},
        {"", "real", JSON_TYPE_ROOT, JSON_VAL_BOOL, "true"},   {"", "name", JSON_TYPE_ROOT, JSON_VAL_BOOL, "true"},
        {"", "empty", JSON_TYPE_ROOT, JSON_VAL_BOOL, "false"}, {"", "arr", JSON_TYPE_ROOT, JSON_VAL_BOOL, "true"},
        {"", "emptyArr", JSON_TYPE_ROOT, JSON_VAL_BOOL, "false"}, {"", "obj", JSON_TYPE_ROOT, JSON_VAL_BOOL, "true"},
        {"", "emptyObj", JSON_TYPE_ROOT, JSON_VAL_BOOL, "false"}, {"", "nul", JSON_TYPE_ROOT, JSON_VAL_BOOL, "false"},
        {"", "missing", JSON_TYPE_ROOT, JSON_VAL_BOOL, "false"},
    };
    RunQueries(kOrder, cases, sizeof cases / sizeof cases[0]);
}

// Kinds that JsonCpp refuses to convert give the result of an absent member instead of an exception.
TEST(CjsonCtrlQuery, WrongTypesGiveTheAbsentResult)
{
    // Comes before the queries, because the error line they write is looked for in the log at the
    // end.
    StartTestLog();
    // The answer keeps the form of the kind asked for: "0" for an int, "0.000000" for a double, ""
    // for a string. In the array row the count stays 2 and each unreadable element gives 0, so a
    // caller still finds as many columns as the count announces.
    const QueryCase cases[] = {
        {"", "name", JSON_TYPE_ROOT, JSON_VAL_INT, "0"},
        {"", "name", JSON_TYPE_ROOT, JSON_VAL_DOUBLE, "0.000000"},
        {"", "name", JSON_TYPE_ROOT, JSON_VAL_INT_NULL, "0"},
        {"", "arr", JSON_TYPE_ROOT, JSON_VAL_STRING, ""},
        {"", "obj", JSON_TYPE_ROOT, JSON_VAL_INT, "0"},
        {"", "big", JSON_TYPE_ROOT, JSON_VAL_INT, "0"}, // outside the signed 32-bit range
        {"obj", "", JSON_TYPE_STRING, 0, ""},
        {"arr", "n", JSON_TYPE_ARRAY, JSON_VAL_INT, "2|0|0|"},
        {"", "n", JSON_TYPE_ROOT, JSON_VAL_STRING, "7"}, // numbers do read as their text
    };
    RunQueries(kOrder, cases, sizeof cases / sizeof cases[0]);
    // The answer alone cannot tell a wrong type from an absent member; the log line can, as it
    // names the member and the kind. 19 is JSON_VAL_INT, so this line comes from the first row.
    EXPECT_NE(std::string::npos, TestLogText().find("[ERROR] [CjsonCtrl::JsonValue] Member [name] cannot be read as kind (19)"));
}

// A tree query reads member value of root member tree; a data query does the same one level down,
// inside the root's "data" object, which is where shop lies. The string, text and size queries
// take the root member tree itself and leave value empty. Size counts array elements or object
// members and gives "0" for a text.
TEST(CjsonCtrlQuery, TreeDataStringTextAndSize)
{
    // Absence looks different from query to query: a missing member read as JSON_VAL_TEXT of a
    // tree gives "0\n", while JSON_TYPE_TEXT on a missing root member gives "null\n". The kinds
    // handled differ too: JSON_VAL_INT_NULL in a tree query and JSON_VAL_TEXT in a data query both
    // fall through to "0|".
    const QueryCase cases[] = {
        {"obj", "x", JSON_TYPE_TREE, JSON_VAL_STRING, "1"},
        {"obj", "y", JSON_TYPE_TREE, JSON_VAL_INT, "2"},
        {"obj", "y", JSON_TYPE_TREE, JSON_VAL_TEXT, "2\n"},
        {"obj", "x", JSON_TYPE_TREE, JSON_VAL_TEXT, "\"1\"\n"},
        {"obj", "missing", JSON_TYPE_TREE, JSON_VAL_TEXT, "0\n"},
        {"missing", "x", JSON_TYPE_TREE, JSON_VAL_STRING, ""},
        {"name", "x", JSON_TYPE_TREE, JSON_VAL_STRING, ""}, // a text has no members
        {"arr", "n", JSON_TYPE_TREE, JSON_VAL_STRING, ""},  // nor has an array
        {"obj", "y", JSON_TYPE_TREE, JSON_VAL_INT_NULL, "0|"},
        {"shop", "id", JSON_TYPE_DATA, JSON_VAL_STRING, "S1"},
        {"shop", "cnt", JSON_TYPE_DATA, JSON_VAL_INT, "3"},
        {"shop", "x", JSON_TYPE_DATA, JSON_VAL_STRING, ""},
        {"none", "id", JSON_TYPE_DATA, JSON_VAL_STRING, ""},
        {"shop", "id", JSON_TYPE_DATA, JSON_VAL_TEXT, "0|"},
        {"name", "", JSON_TYPE_STRING, 0, "김밥"},
        {"flag", "", JSON_TYPE_STRING, 0, "true"},
        {"missing", "", JSON_TYPE_STRING, 0, ""},
        {"n", "", JSON_TYPE_TEXT, 0, "7\n"},
        {"name", "", JSON_TYPE_TEXT, 0, "\"김밥\"\n"},
        {"missing", "", JSON_TYPE_TEXT, 0, "null\n"},
        {"obj", "", JSON_TYPE_TEXT, 0, "{\n   \"x\" : \"1\",\n   \"y\" : 2\n}\n"},
        {"arr", "", JSON_TYPE_SIZE, 0, "2"},
        {"obj", "", JSON_TYPE_SIZE, 0, "2"},
        {"emptyArr", "", JSON_TYPE_SIZE, 0, "0"},
        {"name", "", JSON_TYPE_SIZE, 0, "0"},
        {"missing", "", JSON_TYPE_SIZE, 0, "0"},
        {"", "", 99, JSON_VAL_STRING, "0|"},
    };
    RunQueries(kOrder, cases, sizeof cases / sizeof cases[0]);
}

// The result is the element count followed by one value per element, each part closed by "|", so n
// elements give n + 1 columns. An element without the member still fills its column: zz read as an
// int over two elements gives "2|0|0|", and as a string such a column is empty.
TEST(CjsonCtrlQuery, ArrayJoinsCountAndValues)
{
    const QueryCase cases[] = {
        {"arr", "n", JSON_TYPE_ARRAY, JSON_VAL_STRING, "2|a|b|"},
        {"missing", "n", JSON_TYPE_ARRAY, JSON_VAL_STRING, "0|"},
        {"emptyArr", "n", JSON_TYPE_ARRAY, JSON_VAL_STRING, "0|"},
        {"arr", "zz", JSON_TYPE_ARRAY, JSON_VAL_INT, "2|0|0|"},
        {"arr", "n", JSON_TYPE_ARRAY, JSON_VAL_BOOL, "2|true|true|"},
        {"obj", "x", JSON_TYPE_ARRAY, JSON_VAL_STRING, "2|||"}, // an object's members in key order
        {"arr", "n", JSON_TYPE_ARRAY, JSON_VAL_TEXT, "2|||"},   // other kinds: empty element texts
    };
    RunQueries(kOrder, cases, sizeof cases / sizeof cases[0]);
}

// A "|" inside a value must not give the caller more columns than the count says.
TEST(CjsonCtrlQuery, ArrayValueHoldingTheSeparatorKeepsTheColumns)
{
    CjsonCtrl json;
    ASSERT_TRUE(json.SetRecvDataLocal(kOrder, 0, 0));
    CString joined = json.JsonValue("bar", "n", JSON_TYPE_ARRAY, JSON_VAL_STRING);
    EXPECT_STREQ("2|a\xA3\xFC" "b|c|", joined); // the full-width bar of code page 949
    // Splits the result as a caller would. Were the bar inside the first value left alone,
    // "2|a|b|c|" would give four columns, and c would stand in columns[3] although the count says
    // 2.
    CStringArray columns;
    int pos = 0;
    for (CString part = joined.Tokenize("|", pos); pos >= 0; part = joined.Tokenize("|", pos)) columns.Add(part);
    ASSERT_EQ(3, columns.GetSize());
    EXPECT_STREQ("2", columns[0]);
    EXPECT_STREQ("c", columns[2]);
}

// A list query answers "0|" whether or not it finds something, so that text is no count. The
// elements are kept inside the object until GetRecvArray appends them to the caller's array; their
// number has to be taken from there.
TEST(CjsonCtrlList, ListQueriesFillTheListWithStyledTexts)
{
    CjsonCtrl json;
    // With an empty tree name the list query takes the root itself. The three elements are an
    // object, a text and an array, to show that each is kept as a styled document of its own with
    // a closing line break, the text still in its quotes.
    ASSERT_TRUE(json.SetRecvDataLocal(R"([ {"a": 1}, "two", [3] ])", 0, 0));
    EXPECT_STREQ("0|", json.JsonValue("", "", JSON_TYPE_LIST, 0));
    CStringArray out;
    out.Add("kept");
    json.GetRecvArray(out);
    ASSERT_EQ(4, out.GetSize()); // appended, not replaced
    EXPECT_STREQ("kept", out[0]);
    EXPECT_STREQ("{\n   \"a\" : 1\n}\n", out[1]);
    EXPECT_STREQ("\"two\"\n", out[2]);
    EXPECT_STREQ("[ 3 ]\n", out[3]);

    // A second list query replaces the list.
    EXPECT_STREQ("0|", json.JsonValue("", "", JSON_TYPE_ROOTLIST, 0));
    CStringArray again;
    json.GetRecvArray(again);
    EXPECT_EQ(3, again.GetSize());
    // A name that is not found empties the kept list as well. Otherwise GetRecvArray would hand
    // out the three elements of the query before, and the caller could not tell them from an
    // answer.
    EXPECT_STREQ("0|", json.JsonValue("missing", "", JSON_TYPE_LIST, 0));
    CStringArray none;
    json.GetRecvArray(none);
    EXPECT_EQ(0, none.GetSize());
}

// List queries accept an object as well as an array. An object gives the values of its members
// without their names, ordered by key and not as written: group is written b, a but listed as 1,
// 2.
TEST(CjsonCtrlList, TreeAndSubListsOfAnObject)
{
    CjsonCtrl json;
    ASSERT_TRUE(json.SetRecvDataLocal(R"({"menus": [{"menuName": "김치찌개", "cnt": 2}, {"menuName": "라면"}],
                                          "group": {"b": 2, "a": 1},
                                          "menu": {"options": [1, 2, 3]}})", 0, 0));
    EXPECT_STREQ("0|", json.JsonValue("group", "", JSON_TYPE_LIST, 0));
    CStringArray members;
    json.GetRecvArray(members);
    ASSERT_EQ(2, members.GetSize());
    EXPECT_STREQ("1\n", members[0]); // key order
    EXPECT_STREQ("2\n", members[1]);

    // The sublist query goes one level deeper than the list query: tree names a root member and
    // value the container inside it.
    EXPECT_STREQ("0|", json.JsonValue("menu", "options", JSON_TYPE_SUBLIST, 0));
    CStringArray options;
    json.GetRecvArray(options);
    ASSERT_EQ(3, options.GetSize());
    EXPECT_STREQ("3\n", options[2]);

    // Each listed text is read again with a new object: the Korean bytes must survive the trip.
    EXPECT_STREQ("0|", json.JsonValue("menus", "", JSON_TYPE_LIST, 0));
    CStringArray menus;
    json.GetRecvArray(menus);
    ASSERT_EQ(2, menus.GetSize());
    const char* names[] = {"김치찌개", "라면"};
    for (int i = 0; i < 2; ++i) {
        CjsonCtrl menu;
        // A listed element is a complete document, so its members become root members of the new
        // object and are read with JSON_TYPE_ROOT.
        ASSERT_TRUE(menu.SetRecvDataLocal(menus[i], 0, 0)) << (LPCSTR)menus[i];
        EXPECT_STREQ(names[i], menu.JsonValue("", "menuName", JSON_TYPE_ROOT, JSON_VAL_STRING));
    }
}

// A failed read must leave the object empty. It starts with half as 5, and the first text breaks
// off after half was given as 1; an answer of 5 would come from the old document and 1 from the
// partly read one, so only "0", the absent result, passes.
TEST(CjsonCtrlRead, MalformedTextsFailAndLeaveNothingBehind)
{
    StartTestLog();
    // Open brackets far beyond JSON_MAX_NESTING, none of them closed: refused by the nesting
    // limit, without a deep recursion in the parser.
    const std::string deep(5000, '[');
    const char* texts[] = {"{\"half\": 1, \"b\":", "", "not json", "{\"a\" 1}", deep.c_str()};
    for (const char* text : texts) {
        CjsonCtrl json;
        ASSERT_TRUE(json.SetRecvDataLocal("{\"half\": 5}", 0, 0));
        EXPECT_FALSE(json.SetRecvDataLocal(text, 0, 0)) << text;
        // Neither the earlier document nor the part read before the error answers.
        EXPECT_STREQ("0", json.JsonValue("", "half", JSON_TYPE_ROOT, JSON_VAL_INT)) << text;
    }
    CjsonCtrl none;
    // A null pointer is reported as a failed read, like a malformed text.
    EXPECT_FALSE(none.SetRecvDataLocal(nullptr, 0, 0));
    const std::string log = TestLogText();
    EXPECT_NE(std::string::npos, log.find("[ERROR] JsonReadData FAIL\r\n"));
    EXPECT_NE(std::string::npos, log.find("[DEBUG] PARSING FAIL MGS : [* Line 1, Column "));
}

// n arrays, one inside the other, around inner.
std::string Nested(int n, const std::string& inner = "1")
{
    // Nested(2) is "[[1]]". With the default inner the text has 2n + 1 bytes, which the explicit
    // length in the byte order mark test counts on.
    return std::string((size_t)n, '[') + inner + std::string((size_t)n, ']');
}

// Arrays and objects count alike toward the limit of 64 levels, and the level at the limit is
// still taken. A refusal must come from the nesting count and not from some other parse error,
// which is why the log is checked along with the return value.
TEST(CjsonCtrlRead, NestingDeeperThanAnyDocumentIsRefused)
{
    std::string objects;  // 32 objects holding 32 arrays: 64 levels
    for (int i = 0; i < 32; ++i) objects += "{\"a\":[";
    objects += "1";
    for (int i = 0; i < 32; ++i) objects += "]}";
    // The two-branch row opens 1 + 63 + 63 = 127 brackets but is only 1 + 63 = 64 deep, so it
    // passes. In the last row the string is one escaped backslash and ends at the next quote,
    // which leaves 1 + 64 = 65 levels. A count that took that quote for an escaped one would still
    // think itself inside the string and miss them; the parser would then refuse the text for its
    // missing comma, without the nesting message.
    const struct {
        std::string text;
        bool taken;
    } cases[] = {
        { Nested(JSON_MAX_NESTING), true },
        { Nested(JSON_MAX_NESTING + 1), false },
        { objects, true },
        { "[" + objects + "]", false },
        { "[" + Nested(JSON_MAX_NESTING - 1) + "," + Nested(JSON_MAX_NESTING - 1) + "]", true },  // depth, not count
        // What strings and comments hold is not nesting.
        { "{\"s\": \"" + std::string(500, '[') + "\", \"t\": \"\\\"[[[[\\\\\"}", true },
        { "// " + std::string(500, '{') + "\n/* " + std::string(500, '[') + " */ [1]", true },
        { "[\"\\\\\"" + Nested(JSON_MAX_NESTING) + "]", false },  // an escaped backslash ends no string early
    };
    StartTestLog();
    for (const auto& c : cases) {
        // The log keeps growing from case to case, so each case searches only what was added after
        // this length.
        const size_t before = TestLogText().size();
        CjsonCtrl json;
        EXPECT_EQ(c.taken ? TRUE : FALSE, json.SetRecvDataLocal(c.text.c_str(), 0, 0)) << c.text.substr(0, 80);
        const std::string log = TestLogText().substr(before);
        const std::string refused = "[ERROR] [CjsonCtrl::JsonReadData] Document of " + std::to_string(c.text.size()) +
                                    " bytes refused: nested deeper than 64 levels (at byte ";
        // Checked in both directions: a refused document has to log the message with its own byte
        // count, and a document that is taken must not log it. The byte position is left open
        // because it differs between the cases.
        EXPECT_EQ(!c.taken, log.find(refused) != std::string::npos) << log;
        if (!c.taken) {
            EXPECT_NE(std::string::npos, log.find("[ERROR] JsonReadData FAIL\r\n"));
        }
    }
    // The other parses of the object refuse it too.
    CStringArray texts;
    // MakeJsonArrayString drops the text that is nested too deep and keeps the other, so the
    // result has one element for two texts.
    texts.Add(Nested(JSON_MAX_NESTING + 1).c_str());
    texts.Add("[2]");
    EXPECT_STREQ("[\n   [ 2 ]\n]\n", MakeJsonArrayString(texts));
    CjsonCtrl builder;
    // Here the refused text is not dropped: a null takes its place in the array, as for any text
    // that does not parse.
    builder.AppendSendSubData("a", Nested(JSON_MAX_NESTING + 1).c_str());
    builder.AppendSendSubToSendData("b");
    EXPECT_STREQ("{\n   \"b\" : [\n      {\n         \"a\" : [ null ]\n      }\n   ]\n}\n", builder.GetSendData());
}

TEST(CjsonCtrlRead, DeeplyNestedManifestIsRefusedAndLogsLittle)
{
    // Twenty modules, each an array nested 990 deep: read and logged whole it wrote over 100 MB.
    std::string manifest = "{\"package\": {\"version\": \"1\"}, \"modules\": [";
    // The root object and the modules array are already two levels, so the first module reaches 64
    // with its 62nd bracket and exceeds the limit with the 63rd. Each module is 2 x 990 + 1 = 1981
    // bytes, the whole text about 40 KB.
    for (int i = 0; i < 20; ++i) manifest += std::string(i ? "," : "") + Nested(990);
    manifest += "]}";
    StartTestLog();
    const size_t before = TestLogText().size();
    CjsonCtrl json;
    // Both flags are set, so a document that was accepted would have its text logged here.
    EXPECT_FALSE(json.SetRecvDataLocal(manifest.c_str(), 1, 1));
    const std::string log = TestLogText().substr(before);
    // Far less than the 40 KB of the manifest, so neither the received text nor a styled form of
    // it can have been written out.
    EXPECT_LT(log.size(), 1024u) << log.substr(0, 2000);
    EXPECT_NE(std::string::npos, log.find("bytes refused: nested deeper than 64 levels (at byte ")) << log;
    EXPECT_STREQ("0", json.JsonValue("modules", "", JSON_TYPE_SIZE, 0));
}

// Two shapes of long text: one huge string, which stays about the same size when styled, and many
// deep arrays, which grow many times over through indentation. The log line must stay short for
// both, while reading still takes the whole document.
TEST(CjsonCtrlRead, LongDocumentIsLoggedCutWithItsSize)
{
    const std::string longText = "{\"version\": \"" + std::string(1 << 20, 'v') + "\"}";
    // Styled whole it would be many times its size: every element on a line of its own, 190 blanks in.
    std::string wide = "[";
    // Each element is 62 arrays around an empty one, 63 levels, and the outer array makes 64: the
    // deepest nesting still accepted. An element has 2 x 62 + 2 = 126 bytes, so the text is
    // 635,001 bytes with its commas and outer brackets.
    for (int i = 0; i < 5000; ++i) wide += std::string(i ? "," : "") + Nested(JSON_MAX_NESTING - 2, "[]");
    wide += "]";
    StartTestLog();
    for (const std::string* text : std::vector<const std::string*>{ &longText, &wide }) {
        const size_t before = TestLogText().size();
        CjsonCtrl json;
        ASSERT_TRUE(json.SetRecvDataLocal(text->c_str(), 1, 1));
        const std::string log = TestLogText().substr(before);
        const size_t line = log.find("[DEBUG] [JsonReadData] RECV_DATA : [");
        ASSERT_NE(std::string::npos, line);
        // The size in the note is that of the received text, not of the styled form, so it can be
        // compared with what the sender reports.
        const std::string said = "... [cut: " + std::to_string(text->size()) + " bytes in all]]\r\n";
        EXPECT_NE(std::string::npos, log.find(said, line)) << log.substr(line, 200);
        // Measured from the start of the line to the end of the log; the 200 bytes on top of the
        // excerpt leave room for the line's prefix and the cut note.
        EXPECT_LT(log.size() - line, (size_t)LOG_EXCERPT_BYTES + 200) << log.substr(line, 300) << "..." << log.substr(log.size() - 300);
    }
    // Read in full all the same.
    CjsonCtrl json;
    // The cut concerns the log alone: the member comes back with all 1,048,576 bytes.
    ASSERT_TRUE(json.SetRecvDataLocal(longText.c_str(), 0, 0));
    EXPECT_EQ((int)(1 << 20), json.JsonValue("", "version", JSON_TYPE_ROOT, JSON_VAL_STRING).GetLength());
}

TEST(CjsonCtrlRead, EscapedCharactersComeInTheCodePage)
{
    const struct {
        const char* json;   // the text of a string member, escapes and all
        const char* value;  // what the member reads as
    } cases[] = {
        { "\\uac00\\uB098", "\xb0\xa1\xb3\xaa" },            // two Hangul syllables
        { "a\\uac00.dll", "a\xb0\xa1.dll" },
        { "\\u0e01", "?" },                                  // Thai: not in code page 949
        { "x\\ud83d\\ude00y", "x?y" },                      // a character beyond the 16-bit plane
        { "\\u0041\\u0022\\u005c", "A\"\\" },              // below 0x80: the parser's own escapes
        { "\\\\uac00", "\\uac00" },                         // an escaped backslash, then plain text
        { "\xb0\xa1", "\xb0\xa1" },                          // code page text as it came
    };
    for (const auto& c : cases) {
        CjsonCtrl json;
        // The second member has an escape as its name, so every case also checks that names are
        // converted like values. The lookup below finds it by its code page bytes.
        const std::string text = std::string("{\"n\": \"") + c.json + "\", \"\\uac00\": 1}";
        ASSERT_TRUE(json.SetRecvDataLocal(text.c_str(), 0, 0)) << text;
        EXPECT_STREQ(c.value, json.JsonValue("", "n", JSON_TYPE_ROOT, JSON_VAL_STRING)) << text;
        EXPECT_STREQ("1", json.JsonValue("", "\xb0\xa1", JSON_TYPE_ROOT, JSON_VAL_INT)) << text;
    }
    // A surrogate without its other half is the parser's to refuse, as before.
    CjsonCtrl lone;
    EXPECT_FALSE(lone.SetRecvDataLocal("{\"n\": \"\\ud83dx\"}", 0, 0));
}

// Exactly one UTF-8 mark is skipped, and only as the very first bytes. Elsewhere outside a string
// it is a syntax error, and inside a string it is part of the value. A refused text reads "" for
// the version because a failed read leaves no document; the array root reads "" because an array
// has no member package.
TEST(CjsonCtrlRead, ByteOrderMarkAtTheStartIsSkipped)
{
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string text;
        bool taken;
        const char* version;  // "package"/"version" once taken
    } cases[] = {
        { "a manifest as an editor saves it", bom + "{\"package\": {\"version\": \"1.0.7\"}}", true, "1.0.7" },
        { "then white space", bom + "\r\n  {\"package\": {\"version\": \"2\"}}", true, "2" },
        { "an array root", bom + "[{\"n\": 1}]", true, "" },
        { "without one, as before", "{\"package\": {\"version\": \"3\"}}", true, "3" },
        { "in a string it is the string's", bom + "{\"package\": {\"version\": \"" + bom + "4\"}}", true,
          "\xEF\xBB\xBF" "4" },
        { "after white space it is no mark", " " + bom + "{}", false, "" },
        { "twice", bom + bom + "{}", false, "" },
        { "cut short", "\xEF\xBB{}", false, "" },
        { "a mark alone is no document", bom, false, "" },
        { "a UTF-16 mark is not taken", "\xFF\xFE{}", false, "" },
    };
    for (const auto& c : cases) {
        CjsonCtrl json;
        ASSERT_EQ(c.taken ? TRUE : FALSE, json.SetRecvDataLocal(c.text.c_str(), 0, 0)) << c.name;
        EXPECT_STREQ(c.version, json.JsonValue("package", "version", JSON_TYPE_TREE, JSON_VAL_STRING)) << c.name;
    }
    EXPECT_EQ(3u, JsonByteOrderMarkLength(bom.c_str(), 3));
    // The third byte of the mark is there in memory but lies outside the given length, so it must
    // not count.
    EXPECT_EQ(0u, JsonByteOrderMarkLength(bom.c_str(), 2));
    EXPECT_EQ(0u, JsonByteOrderMarkLength(nullptr, 3));
    // The pass hands the parser the text after the mark, nesting counted as before.
    std::string out, why;
    // The length 6 is the 3 bytes of the mark plus the 3 of "[1]"; what comes out starts after the
    // mark.
    ASSERT_TRUE(PrepareJsonInput((bom + "[1]").c_str(), 6, out, why));
    EXPECT_EQ("[1]", out);
    // The length is 3 for the mark plus 2 x 65 + 1 = 131 for the nested text, 134 in all. Skipping
    // the mark must not let the 65th level through.
    EXPECT_FALSE(PrepareJsonInput((bom + Nested(JSON_MAX_NESTING + 1)).c_str(), 3 + 2 * (JSON_MAX_NESTING + 1) + 1,
                                  out, why));
}

// A bare number is a valid document, so the read succeeds, but there is nothing in it to look up.
// The queries then answer "" and log an error.
TEST(CjsonCtrlRead, ScalarRootAnswersEmptyAndLogs)
{
    StartTestLog();
    CjsonCtrl json;
    ASSERT_TRUE(json.SetRecvDataLocal("5", 0, 0));
    // These answers differ from those for a name missing in an object root: there the size query
    // gives "0" and an unknown type "0|", while here both give "". Code that turns a size into a
    // number has to allow for the empty text.
    const QueryCase cases[] = {
        {"t", "v", JSON_TYPE_ROOT, JSON_VAL_INT, ""},   {"t", "v", JSON_TYPE_TREE, JSON_VAL_STRING, ""},
        {"t", "v", JSON_TYPE_ARRAY, JSON_VAL_STRING, ""}, {"", "", JSON_TYPE_LIST, 0, ""},
        {"t", "", JSON_TYPE_SIZE, 0, ""},               {"t", "", 99, 0, ""},
    };
    for (const QueryCase& c : cases) EXPECT_STREQ(c.expected, json.JsonValue(c.tree, c.value, c.type, c.valType)) << c.type;
    // The line repeats the arguments of the query so that it can be traced to its caller. 14 is
    // JSON_TYPE_ROOT and 19 JSON_VAL_INT, so it belongs to the first row.
    EXPECT_NE(std::string::npos,
              TestLogText().find("[ERROR] [CjsonCtrl::JsonValue] root is empty. Information : json_Tree (t), "
                                 "json_Value (v), type (14), valType (19)\r\n"));
}

// The second argument turns logging of the received text on; the third takes the line breaks out
// of the styled form and does nothing by itself. The breaks are removed without a blank in their
// place: the three blanks after the brace in the first line are the indentation.
TEST(CjsonCtrlRead, ReceivedTextIsLoggedOnRequest)
{
    StartTestLog();
    CjsonCtrl json;
    ASSERT_TRUE(json.SetRecvDataLocal("{\"logged_crlf\": \"가\"}", 1, 1));
    ASSERT_TRUE(json.SetRecvDataLocal("{\"logged_styled\": 1}", 1, 0));
    ASSERT_TRUE(json.SetRecvDataLocal("{\"never_logged\": 1}", 0, 1));
    const std::string log = TestLogText();
    EXPECT_NE(std::string::npos, log.find("[DEBUG] [JsonReadData] RECV_DATA : [{   \"logged_crlf\" : \"가\"}]\r\n"));
    EXPECT_NE(std::string::npos, log.find("[JsonReadData] RECV_DATA : [{\n   \"logged_styled\" : 1\n}\n]"));
    EXPECT_EQ(std::string::npos, log.find("never_logged"));
}

// The values arrive as text and the code decides how they are stored. Numbers are read from the
// front as far as they go: "12ab" gives 12, " 2.5x" gives 2.5, and "x" gives 0. The bool compares
// with case, so "True" becomes false; the null code ignores its value; the unlisted code 42 stores
// a string.
TEST(CjsonCtrlSend, SettersConvertByCode)
{
    CjsonCtrl json;
    EXPECT_STREQ("null\n", json.GetSendData()); // nothing set yet
    json.SetSendData("i", "5", JSON_SET_INT);
    json.SetSendData("i", "12ab", JSON_SET_INT); // replaces
    json.SetSendData("neg", "  -7", JSON_SET_INT);
    json.SetSendData("none", "x", JSON_SET_INT);
    json.SetSendData("d", " 2.5x", JSON_SET_DOUBLE);
    json.SetSendData("B", "True", JSON_SET_BOOL);
    json.SetSendData("t", "true", JSON_SET_BOOL);
    json.SetSendData("n", "whatever", JSON_SET_NULL);
    json.SetSendData("s", "김밥 \"1\"", JSON_SET_STRING);
    json.SetSendData("x", "9", 42);
    // Members come out in byte order of their names and not in the order they were set, so the
    // capital B stands before d. The second value set for i has replaced the first.
    EXPECT_STREQ("{\n"
                 "   \"B\" : false,\n"
                 "   \"d\" : 2.5,\n"
                 "   \"i\" : 12,\n"
                 "   \"n\" : null,\n"
                 "   \"neg\" : -7,\n"
                 "   \"none\" : 0,\n"
                 "   \"s\" : \"김밥 \\\"1\\\"\",\n"
                 "   \"t\" : true,\n"
                 "   \"x\" : \"9\"\n"
                 "}\n",
                 json.GetSendData());
    // Taking the text empties the object, so a caller that needs it twice has to keep its own
    // copy. What remains is an empty object, not the null of an object that was never set.
    EXPECT_STREQ("{}\n", json.GetSendData()); // emptied, still an object
}

// Sent and received data do not outlive GetSendData. Whatever is needed from a received document
// has to be read before the text to send is taken, since later queries answer as if the members
// were absent.
TEST(CjsonCtrlSend, GetSendDataForgetsTheReceivedText)
{
    CjsonCtrl json;
    ASSERT_TRUE(json.SetRecvDataLocal("{\"a\": \"x\", \"l\": [1]}", 0, 0));
    EXPECT_STREQ("x", json.JsonValue("", "a", JSON_TYPE_ROOT, JSON_VAL_STRING));
    // Called for its side effect alone; the text it returns is not needed.
    json.GetSendData();
    EXPECT_STREQ("", json.JsonValue("", "a", JSON_TYPE_ROOT, JSON_VAL_STRING));
    EXPECT_STREQ("0", json.JsonValue("l", "", JSON_TYPE_SIZE, 0));
}

// The sub calls fill one pending object. AppendSendSubToSendData adds it to the named array, which
// the first call creates, and starts a new pending object: the second element has a name but
// neither the port nor the list of the first. Setting the members must therefore come before the
// append that closes their element.
TEST(CjsonCtrlSend, SubObjectsBuildAnArrayMember)
{
    StartTestLog();
    CjsonCtrl json;
    json.SetSendSubData("port", "3", JSON_SET_INT);
    json.AppendSendSubData("list", "{\"a\": 1}");
    json.AppendSendSubData("list", "oops"); // does not parse: null goes in
    json.AppendSendSubToSendData("PrinterInfo");
    json.SetSendSubData("name", "주방", JSON_SET_STRING);
    // name already holds a string, which cannot take an element. The call leaves it as it was, so
    // the name still appears in the output, and the log line checked at the end is the sign of the
    // refusal.
    json.AppendSendSubData("name", "1"); // not an array: refused and logged, nothing thrown
    json.AppendSendSubToSendData("PrinterInfo");
    json.SetSendData("count", "2", JSON_SET_INT);
    EXPECT_STREQ("{\n"
                 "   \"PrinterInfo\" : [\n"
                 "      {\n"
                 "         \"list\" : [\n"
                 "            {\n"
                 "               \"a\" : 1\n"
                 "            },\n"
                 "            null\n"
                 "         ],\n"
                 "         \"port\" : 3\n"
                 "      },\n"
                 "      {\n"
                 "         \"name\" : \"주방\"\n"
                 "      }\n"
                 "   ],\n"
                 "   \"count\" : 2\n"
                 "}\n",
                 json.GetSendData());
    EXPECT_NE(std::string::npos, TestLogText().find("[CjsonCtrl::AppendSendSubData] Append [name] Fail..."));
}

// Texts that fail to parse leave no gap: three texts give two elements here, so a position in the
// result need not match the position in the input. When no text is usable the result is "null\n"
// and not an empty array, and a receiver has to accept that.
TEST(MakeJsonArrayString, SkipsTextsThatDoNotParse)
{
    CStringArray texts;
    texts.Add("{\"a\": 1}");
    texts.Add("not json");
    texts.Add("[1]");
    EXPECT_STREQ("[\n   {\n      \"a\" : 1\n   },\n   [ 1 ]\n]\n", MakeJsonArrayString(texts));
    CStringArray none;
    EXPECT_STREQ("null\n", MakeJsonArrayString(none));
    none.Add("{");
    EXPECT_STREQ("null\n", MakeJsonArrayString(none));
}

// For text without bytes of 0x80 and above the styled output is exactly JsonCpp's StyledWriter.
TEST(CjsonCtrlStyled, MatchesStyledWriterLayout)
{
    // With its quotes each text takes 15 characters, so eight of them need at least 120 and do not
    // fit on one line of StyledWriter, which then writes one element per line. The thirty short
    // numbers do the same through their count.
    std::string longStrings = "[";
    for (int i = 0; i < 8; ++i) longStrings += std::string(i ? "," : "") + "\"text number " + std::to_string(i) + "\"";
    longStrings += "]";
    std::string manyNumbers = "[";
    for (int i = 0; i < 30; ++i) manyNumbers += std::string(i ? "," : "") + std::to_string(i);
    manyNumbers += "]";
    // Covers what a styled writer can get wrong: escapes and control characters, empty containers
    // inside filled ones, arrays that mix kinds, scalars alone, and numbers at the edges. Among
    // these are the largest unsigned and the smallest signed 64-bit integer, a fraction that needs
    // many digits, and a negative zero.
    const std::string docs[] = {
        R"({"a":[1,2,3],"b":{"c":[{"d":null}]},"e":"x\"y\\z\n\t\u0001\u001f/","f":-1.5e300,"g":[],"h":{},"i":[[],{}]})",
        longStrings,
        manyNumbers,
        R"([[1,2],[3],{"k":[1,[2]]}])",
        R"([1, [], {}, "s", true, false, null, 0.1])",
        R"({"u":18446744073709551615,"m":-9223372036854775808,"r":0.333333333333333315,"z":-0.0})",
        "5", "\"s\"", "true", "null", "[]", "{}",
    };
    for (const std::string& doc : docs) {
        Json::Value value;
        Json::Reader reader;
        // The reference is built by JsonCpp alone, from the same text; false keeps the reader from
        // collecting comments.
        ASSERT_TRUE(reader.parse(doc, value, false)) << doc;
        Json::StyledWriter writer;
        CjsonCtrl json;
        // The document is wrapped as member x because a scalar root would answer every query with
        // "". The text query styles the member as a document of its own, so the wrapper adds no
        // indentation and the two texts can be compared byte for byte.
        ASSERT_TRUE(json.SetRecvDataLocal(("{\"x\":" + doc + "}").c_str(), 0, 0)) << doc;
        EXPECT_EQ(writer.write(value), json.JsonValue("x", "", JSON_TYPE_TEXT, 0).str()) << doc;
    }
}
}
