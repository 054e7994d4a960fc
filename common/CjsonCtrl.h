// The JSON access object: typed queries on one received text and a builder for outgoing documents.
#pragma once

#include "afxstr.h"
#include <json/json.h>

// Query codes: the type argument of CjsonCtrl::JsonValue.
enum {
    JSON_TYPE_ROOT = 14,     // member json_Value of the root
    JSON_TYPE_TREE = 15,     // member json_Value of root member json_Tree
    JSON_TYPE_ARRAY = 16,    // member json_Value of every element of root member json_Tree: "count|a|b|"
    JSON_TYPE_LIST = 17,     // list := elements of root member json_Tree (the root for an empty json_Tree)
    JSON_TYPE_STRING = 23,   // root member json_Tree as text
    JSON_TYPE_DATA = 24,     // member json_Value of member json_Tree of root member "data"
    JSON_TYPE_TEXT = 26,     // styled text of root member json_Tree
    JSON_TYPE_SIZE = 27,     // element or member count of root member json_Tree
    JSON_TYPE_SUBLIST = 30,  // list := elements of member json_Value of root member json_Tree
    JSON_TYPE_ROOTLIST = 31, // list := elements of the root
};

// Value kinds: the valType argument of CjsonCtrl::JsonValue.
enum {
    JSON_VAL_STRING = 18,   // text; absent or null ""
    JSON_VAL_INT = 19,      // "%d"; absent or null 0
    JSON_VAL_BOOL = 20,     // "true" or "false"
    JSON_VAL_DOUBLE = 21,   // "%f"; absent or null 0.000000
    JSON_VAL_TEXT = 23,     // styled text of the member (JSON_TYPE_TREE only)
    JSON_VAL_INT_NULL = 25, // "NULL" for a null member, else as JSON_VAL_INT (JSON_TYPE_ROOT only)
};

// Set codes: how the setters convert their text.
enum {
    JSON_SET_INT = 0,
    JSON_SET_DOUBLE = 1,
    JSON_SET_BOOL = 2,   // true only for exactly "true"
    JSON_SET_STRING = 3, // also for any other code
    JSON_SET_NULL = 4,
};

// One object per use, on the stack. No JsonCpp exception leaves it: a member of a kind the query
// cannot read gives the result of an absent member, and the error goes to the log. Text is
// multibyte (code page 949) both ways: the styled output keeps its bytes as they are.
class CjsonCtrl {
public:
    CjsonCtrl() = default;
    ~CjsonCtrl() = default;
    CjsonCtrl(const CjsonCtrl&) = delete;
    CjsonCtrl& operator=(const CjsonCtrl&) = delete;

    // Parses text into the received root; FALSE (and the root unusable) when it does not parse.
    BOOL SetRecvDataLocal(const char* text, int log, int removeCRLF);
    BOOL JsonReadData(const char* text, int log, int removeCRLF);

    CString JsonValue(const char* json_Tree, const char* json_Value, int type, int valType);
    // Appends the texts of the last list query to out.
    void GetRecvArray(CStringArray& out) const;

    void SetSendData(const char* key, const char* value, int setType);
    void SetSendSubData(const char* key, const char* value, int setType);
    // Appends the parsed jsonText to the array member key of the send sub-object.
    void AppendSendSubData(const char* key, const char* jsonText);
    // Appends the send sub-object to the array member key of the send document and empties it,
    // ready for the next element.
    void AppendSendSubToSendData(const char* key);
    // Styled text of the send document; then the send document, the sub-object and the received
    // root are emptied, so the object can build the next document at once.
    CString GetSendData();

private:
    CString ReadValue(const Json::Value& container, const char* key, int valType) const;
    void FillList(const Json::Value& container);

    Json::Value m_sendData;
    Json::Value m_sendSubData;
    Json::Value m_recvRoot;
    Json::Reader m_reader;
    CStringArray m_list;
};

// The texts that parse, as one styled JSON array; "null" and a line break when none does.
CString MakeJsonArrayString(const CStringArray& texts);
