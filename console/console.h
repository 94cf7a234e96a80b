// Text console: a PC colour text screen held in memory, as large as the
// terminal that shows it (80x25 when none does). Everything the editor draws
// goes through these calls; the terminal backend (terminal.h) only ever
// reads the model. Keys, bells and time belong to the backend.
#pragma once

#include <cstdint>

// The screen of a run without a terminal, and the least a terminal must show.
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_ROWS_MIN = 24;
// The largest screen held; a larger terminal shows it in its top-left part.
constexpr int CON_COLS_MAX = 400;
constexpr int CON_ROWS_MAX = 200;

struct Cell {
    uint8_t ch;    // code page 437
    uint8_t attr;  // bits 0-3 text colour, 4-6 background, 7 blink
};

// A colour beyond the PC attribute (a picture's): its kind in bits 24-25,
// its value below. 0 is none: the cell's attribute holds its colours.
enum : uint32_t {
    COLOUR_PC16 = 1u << 24,   // one of the 16 PC colours, in PC order (0-15)
    COLOUR_XTERM = 2u << 24,  // an index of the xterm 256-colour palette
    COLOUR_RGB = 3u << 24,    // 24-bit: red << 16 | green << 8 | blue
    COLOUR_KIND = 3u << 24,
};

struct Console {
    Cell cell[CON_ROWS_MAX][CON_COLS_MAX];
    bool owned[CON_ROWS_MAX][CON_COLS_MAX];  // written by the program at least once
    // A cell's own foreground and background, both set or both 0 (the
    // attribute's colours then).
    uint32_t fg[CON_ROWS_MAX][CON_COLS_MAX], bg[CON_ROWS_MAX][CON_COLS_MAX];
    int cols, rows;                          // the screen's size
    int left, top, right, bottom;            // window, screen coordinates, 1-based
    int x, y;                                // cursor, screen coordinates, 1-based
    uint8_t attr;
    bool touched;                            // anything written at all
};

extern Console con;

// Back to the state of a fresh run: a blank 80x25 screen, whole-screen
// window, light grey on black, cursor at (1,1), nothing owned.
void con_reset();
// A new size, within 80x24 and the largest held: what the two sizes share
// stays, the rest is blank and not owned; the window is the whole screen
// again and the cursor at its top left.
void con_resize(int cols, int rows);

void con_window(int left, int top, int right, int bottom);
void con_clear();
void con_clear_eol();
void con_goto(int x, int y);
int con_col();
int con_row();
void con_fg(int c);
void con_bg(int c);
// A character at the cursor; the bell (7) leaves no mark on the screen.
void con_putc(int c);
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes each character as con_putc, however long the text.
void con_puts(const char* text);
void con_save_rect(int left, int top, int right, int bottom, uint8_t* buffer);
void con_restore_rect(int left, int top, int right, int bottom, const uint8_t* buffer);
// Only the attribute of the cells from (x, y) on, n of them on that row.
void con_paint(int x, int y, int n, uint8_t attr);
// One cell with colours of its own (a picture's), the cursor left where it
// is; outside the screen, nothing.
void con_put_coloured(int x, int y, uint8_t ch, uint32_t fg, uint32_t bg);
