// Text console: an 80x25 PC colour text screen held in memory, with keys,
// bell and delay. Everything the editor draws goes through these calls;
// the terminal backend (terminal.cpp) only ever reads the model.
#pragma once

#include <cstdint>

#include "console/keycodes.h"

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

struct Cell {
    uint8_t ch;    // code page 437
    uint8_t attr;  // bits 0-3 text colour, 4-6 background, 7 blink
};

struct Console {
    Cell cell[SCREEN_ROWS][SCREEN_COLS];
    bool owned[SCREEN_ROWS][SCREEN_COLS];  // written by the program at least once
    int left, top, right, bottom;          // window, screen coordinates, 1-based
    int x, y;                              // cursor, screen coordinates, 1-based
    uint8_t attr;
    uint16_t pushed_key;                   // a whole key; 0 = empty
    int bells;                             // bells sounded since the last frame
    bool touched;                          // anything written at all
};

extern Console con;

// Back to the state of a fresh run: blank screen, whole-screen window,
// light grey on black, cursor at (1,1), nothing owned.
void con_reset();

void con_window(int left, int top, int right, int bottom);
void con_clear();
void con_clear_eol();
void con_goto(int x, int y);
int con_col();
int con_row();
void con_fg(int c);
void con_bg(int c);
void con_putc(int c);
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes each character as con_putc, however long the text.
void con_puts(const char* text);
void con_save_rect(int left, int top, int right, int bottom, uint8_t* buffer);
void con_restore_rect(int left, int top, int right, int bottom, const uint8_t* buffer);

// The next whole key, or a stop (terminal.cpp).
int con_getkey();
// Called at the start of every con_getkey, when set: the one place where
// the whole program is between two keys (the fuzzer checks its invariants there).
extern void (*con_key_hook)();
// Gives one whole key back to be read again; -1 when one is back already.
int con_ungetkey(int c);
// A key is typed and waiting (on a terminal only: a script has no timing).
int con_key_pending();

// Speaker and time (terminal.cpp).
void con_tone(int hz);
void con_delay(int ms);
void con_tone_off();
