// Text for the crash path, made without the C runtime.
#pragma once

#include <cstddef>

// Text made in a caller's buffer without the C runtime, whose formatting may allocate (a thread's
// first call into it makes that thread's runtime data) while the crashed thread holds the heap. What
// does not fit is cut; the text always ends in a terminator.
class CCrashText {
public:
    CCrashText(char* buffer, size_t size) : m_buffer(buffer), m_size(size), m_length(0)
    {
        if (m_size) m_buffer[0] = '\0';
    }
    CCrashText& Add(const char* text);
    // value in decimal, with leading zeros up to digits.
    CCrashText& Number(unsigned long value, int digits = 0);
    size_t Length() const { return m_length; }
    // Nothing was cut.
    bool IsWhole() const { return m_size > 0 && !m_cut; }

private:
    void Put(char c);
    char* m_buffer;
    size_t m_size;
    size_t m_length;
    bool m_cut = false;
};
