#include "console/escaped.h"

#include <cstring>

#include "console/utf8.h"

static bool is_c1(unsigned char b) { return b >= 0x80 && b <= 0x9F; }

// The length of the valid UTF-8 character at p that is no C1 control, or 0.
// The bytes after a mismatch are not looked at: the text's NUL ends it.
static int character_length(const unsigned char* p)
{
    Utf8Lead lead;
    if (!utf8_lead(p[0], &lead)) return 0;
    // U+0080-U+009F, C2 80-9F, are the C1 controls once decoded.
    if (p[0] == 0xC2) lead.low = 0xA0;
    if (p[1] < lead.low || p[1] > lead.high) return 0;
    for (int i = 2; i <= lead.left; i++)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return lead.left + 1;
}

// Whether the byte at p is written as \xHH; p[1] is looked at only for a
// lead byte, and p[0] is no NUL.
static bool needs_hex(const unsigned char* p)
{
    return p[0] < 0x20 || p[0] == 0x7F || is_c1(p[0]) || (p[0] == 0xC2 && is_c1(p[1]));
}

// One byte as it is written: itself, or its escape; the bytes written.
static int escape_byte(const unsigned char* p, char* out)
{
    static const char hex[] = "0123456789abcdef";
    const char* named = p[0] == 0x1B ? "\\e" : p[0] == '\n' ? "\\n" : p[0] == '\t' ? "\\t" : p[0] == '\\' ? "\\\\" : nullptr;
    if (named) {
        memcpy(out, named, 2);
        return 2;
    }
    if (!needs_hex(p)) {
        out[0] = (char)p[0];
        return 1;
    }
    out[0] = '\\';
    out[1] = 'x';
    out[2] = hex[p[0] >> 4];
    out[3] = hex[p[0] & 15];
    return 4;
}

bool escaped_chunk(const char** rest, char (&chunk)[ESCAPED_CHUNK])
{
    const unsigned char* p = (const unsigned char*)*rest;
    int n = 0;
    // Room is left for the longest step: a character of 4 bytes, an escape of 4, and the NUL.
    while (*p && n <= ESCAPED_CHUNK - 5) {
        if (int len = character_length(p)) {
            memcpy(chunk + n, p, (size_t)len);
            n += len;
            p += len;
        } else {
            n += escape_byte(p++, chunk + n);
        }
    }
    chunk[n] = '\0';
    *rest = (const char*)p;
    return n > 0;
}

void fputs_escaped(const char* text, FILE* out)
{
    put_escaped(text, [out](const char* piece) { fputs(piece, out); });
}
