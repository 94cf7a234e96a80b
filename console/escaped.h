// A name in a message (a file's, as the user typed it): the bytes a
// terminal would act on written as text, as ls -b writes them, so that
// printing a name can never move the cursor, clear the screen or start a
// sequence. ESC is \e, a line end \n, a tab \t, a backslash \\ (so that the
// text reads back to one name only); every other byte below 0x20, 0x7F and
// a C1 byte 0x80-0x9F is \xHH (lower-case hex). A C1 byte inside a valid
// UTF-8 character passes as it is, unless the character is itself a C1
// control (U+0080-U+009F, which a UTF-8 terminal acts on once decoded):
// then both its bytes are \xHH. Every other byte passes as it is.
#pragma once

#include <cstdio>

// A piece of the escaped text; a name of any length takes as many as it needs.
constexpr int ESCAPED_CHUNK = 256;

// The next piece of the escaped form of *rest into chunk, ended by a NUL,
// and *rest moved past the bytes it covers (never into a character); false
// when nothing is left. Nothing is allocated.
bool escaped_chunk(const char** rest, char (&chunk)[ESCAPED_CHUNK]);

// Each piece of the escaped form of text, in turn, to put(const char*).
template <class Put>
void put_escaped(const char* text, Put put)
{
    char chunk[ESCAPED_CHUNK];
    for (const char* rest = text; escaped_chunk(&rest, chunk);) put(chunk);
}

// The escaped form of text, whole, on out.
void fputs_escaped(const char* text, FILE* out);
