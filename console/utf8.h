// What UTF-8 a byte starts: the one table of lead bytes, for the key decoder
// and for the escape of names, so that both take the same bytes for a
// character (and a C1 byte inside one for no control).
#pragma once

#include <cstdint>

struct Utf8Lead {
    int left;              // continuation bytes to come
    uint8_t low, high;     // the range of the first of them
};

// The lead byte's character, with the range of its first continuation that
// rules out overlong forms, surrogates and code points past U+10FFFF; false
// for a byte that starts none. The later continuations are 0x80-0xBF.
inline bool utf8_lead(uint8_t b, Utf8Lead* lead)
{
    static const struct {
        uint8_t first, last;
        Utf8Lead lead;
    } leads[] = {
        {0xC2, 0xDF, {1, 0x80, 0xBF}}, {0xE0, 0xE0, {2, 0xA0, 0xBF}}, {0xE1, 0xEC, {2, 0x80, 0xBF}},
        {0xED, 0xED, {2, 0x80, 0x9F}}, {0xEE, 0xEF, {2, 0x80, 0xBF}}, {0xF0, 0xF0, {3, 0x90, 0xBF}},
        {0xF1, 0xF3, {3, 0x80, 0xBF}}, {0xF4, 0xF4, {3, 0x80, 0x8F}},
    };
    for (const auto& l : leads)
        if (b >= l.first && b <= l.last) {
            *lead = l.lead;
            return true;
        }
    return false;
}
