// Rendering: from what the terminal shows and what the screen model holds
// to the bytes that make the terminal show the model. Pure: no I/O.
#pragma once

#include <cstdint>

#include "console/console.h"

// A terminal cell whose content we do not know (start, resume, resize).
constexpr uint32_t SHOWN_UNKNOWN = 0x10000;
constexpr int PEN_OWN = -2;

struct Terminal {
    uint32_t shown[CON_ROWS_MAX][CON_COLS_MAX];  // ch | attr << 8, or SHOWN_UNKNOWN
    uint32_t shown_fg[CON_ROWS_MAX][CON_COLS_MAX], shown_bg[CON_ROWS_MAX][CON_COLS_MAX];  // a cell's own colours, or 0
    int x, y;        // terminal cursor, 1-based; 0 = unknown
    int attr;        // last attribute sent; -1 = unknown, PEN_OWN: the colours below
    uint32_t pen_fg, pen_bg;  // the last colours of a cell's own sent
    bool cursor_on;  // cursor visible
    bool newline_returns;  // the terminal driver turns "\n" into "\r\n" (OPOST and ONLCR)
    int rows;        // the terminal's own rows; 0 = unknown
};

// A full frame of the largest screen, of the worst glyphs and colours, fits:
// a cell of 24-bit colours of its own takes 41 bytes, a move more.
constexpr int OUT_MAX = CON_ROWS_MAX * CON_COLS_MAX * 56 + 4096;

struct Output {
    char data[OUT_MAX];
    int len;
};

void out_add(Output& out, const char* bytes, int n);
void out_str(Output& out, const char* s);

// Forget what the terminal shows: every owned cell is painted again.
void render_invalidate(Terminal& t);
// Append to out what brings the terminal from t to the model c, and
// update t. Writes nothing when nothing changed.
void render_frame(Terminal& t, const Console& c, Output& out);

// UTF-8 for a code page 437 byte; returns its length (1 to 3).
int cp437_utf8(uint8_t ch, char* utf8);
