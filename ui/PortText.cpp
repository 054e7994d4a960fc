// Port and list texts to record values.
#include "PortText.h"
#include <climits>
#include <cstdlib>

int PortNumberOfText(const char* text)
{
    CString digits(text);
    digits.Replace("COM", "");
    digits.Replace("LPT", "");
    return LeadingNumber(digits);
}

bool IsSerialPortText(const char* text)
{
    CString upper(text);
    upper.MakeUpper();
    return upper.Find("COM") >= 0 || upper.Find("LPT") >= 0;
}

// strtol, not atoi: a long run of digits gives the largest number rather than undefined behaviour.
int LeadingNumber(const char* text)
{
    if (!text) return 0;
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return (int)value;
}

CString FirstLine(const CString& text)
{
    int end = 0;
    while (end < text.GetLength() && text[end] != '\r' && text[end] != '\n') ++end;
    return text.Left(end);
}
