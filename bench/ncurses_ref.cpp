// The reference: puts the same screens on the terminal through ncurses
// (wide-character build, the same colours). Reads screens from a file: for
// each, 25 x 80 cells of (code page 437 byte, PC attribute), then the cursor
// column and row; waits for a byte on standard input before showing each.
#define _XOPEN_SOURCE_EXTENDED 1
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// Before curses.h: its KEY_BACKSPACE and KEY_ENTER are macros, which would
// turn the console's own key names into numbers.
#include "console/render.h"

#include <ncursesw/curses.h>
#undef KEY_BACKSPACE
#undef KEY_ENTER

static short pair_of[256];
static short pairs_used;

// PC colour order is ANSI order with the red and blue bits swapped.
static short ansi(int pc) { return (short)(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8)); }

static short pair_for(int attr)
{
    attr &= 0x7F;
    if (!pair_of[attr]) {
        init_pair(++pairs_used, ansi(attr & 15), ansi((attr >> 4) & 7));
        pair_of[attr] = pairs_used;
    }
    return pair_of[attr];
}

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    FILE* f = fopen(argv[1], "rb");
    if (!f) return 1;
    setlocale(LC_ALL, "C.UTF-8");
    initscr();
    raw();
    noecho();
    start_color();
    static unsigned char screen[SCREEN_ROWS * SCREEN_COLS * 2 + 2];
    while (fread(screen, 1, sizeof screen, f) == sizeof screen) {
        char go;
        if (read(0, &go, 1) != 1) break;
        for (int y = 0; y < SCREEN_ROWS; y++)
            for (int x = 0; x < SCREEN_COLS; x++) {
                const unsigned char* cell = screen + 2 * (y * SCREEN_COLS + x);
                char utf8[4] = {};
                cp437_utf8(cell[0], utf8);
                wchar_t wide[2] = {0, 0};
                mbstowcs(wide, utf8, 1);
                cchar_t c;
                setcchar(&c, wide, 0, pair_for(cell[1]), nullptr);
                // The last cell of the last row, written through mvadd_wch, would scroll.
                if (y == SCREEN_ROWS - 1 && x == SCREEN_COLS - 1)
                    mvins_wch(y, x, &c);
                else
                    mvadd_wch(y, x, &c);
            }
        move(screen[sizeof screen - 1] - 1, screen[sizeof screen - 2] - 1);
        refresh();
    }
    endwin();
    return 0;
}
