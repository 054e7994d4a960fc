// CCrashText: characters put one by one into the caller's buffer.
#include "CrashText.h"

void CCrashText::Put(char c)
{
    // One place is kept for the terminator: with a size of 4, three characters go in and the
    // fourth sets m_cut.
    if (m_size == 0 || m_length + 1 >= m_size) {
        m_cut = true;
        return;
    }
    m_buffer[m_length++] = c;
    m_buffer[m_length] = '\0';
}

CCrashText& CCrashText::Add(const char* text)
{
    for (const char* p = text ? text : ""; *p; ++p) Put(*p);
    return *this;
}

CCrashText& CCrashText::Number(unsigned long value, int digits)
{
    char reversed[24];
    int n = 0;
    // The lowest digit comes first, so 120 is stored as 0, 2, 1 and put out backwards; 0 still
    // gives one digit.
    do {
        reversed[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < (int)sizeof reversed);
    while (n < digits && n < (int)sizeof reversed) reversed[n++] = '0';
    while (n > 0) Put(reversed[--n]);
    return *this;
}
