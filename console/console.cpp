// The in-memory screen model. It makes no system calls: the terminal backend
// paints from it, and tests read it.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Keeps the screen as one global grid of cells that text calls write at a cursor inside a window.
// Text goes from con_printf or con_puts through con_putc, which acts on control codes and wraps or
// scrolls at the window's edges. Cell writes after a reset end in put_cell, so ownership, the
// touched flag and a cell's own colours stay in step. Window and cursor are kept in 1-based screen
// coordinates, while the arrays count from 0.
Console con;

static void whole_screen_window()
{
    con.left = 1;
    con.top = 1;
    con.right = con.cols;
    con.bottom = con.rows;
    con.x = 1;
    con.y = 1;
}

void con_reset()
{
    // Clears owned, touched and the cells' own colours too; the size must be set before
    // whole_screen_window reads it.
    memset(&con, 0, sizeof con);
    for (auto& row : con.cell)
        for (Cell& c : row) c = Cell{' ', 0x07};
    con.cols = SCREEN_COLS;
    con.rows = SCREEN_ROWS;
    whole_screen_window();
    con.attr = 0x07;
}

void con_resize(int cols, int rows)
{
    cols = cols < SCREEN_COLS ? SCREEN_COLS : cols > CON_COLS_MAX ? CON_COLS_MAX : cols;
    rows = rows < SCREEN_ROWS_MIN ? SCREEN_ROWS_MIN : rows > CON_ROWS_MAX ? CON_ROWS_MAX : rows;
    // Only what either size covers can differ from a blank that is not owned.
    int last_row = rows > con.rows ? rows : con.rows, last_col = cols > con.cols ? cols : con.cols;
    // Cells dropped by a shrink are blanked as well, so a later growth does not bring old text
    // back.
    for (int y = 0; y < last_row; y++)
        for (int x = 0; x < last_col; x++)
            if (y >= rows || x >= cols || y >= con.rows || x >= con.cols) {
                con.cell[y][x] = Cell{' ', 0x07};
                con.owned[y][x] = false;
                con.fg[y][x] = con.bg[y][x] = 0;
            }
    con.cols = cols;
    con.rows = rows;
    whole_screen_window();
}

static void put_cell(int x, int y, uint8_t ch, uint8_t attr)
{
    // No bounds check here: callers clip to the screen or stay within the window.
    con.cell[y - 1][x - 1] = Cell{ch, attr};
    con.owned[y - 1][x - 1] = true;
    con.fg[y - 1][x - 1] = con.bg[y - 1][x - 1] = 0;
    con.touched = true;
}

static void blank_row(int y)
{
    for (int x = con.left; x <= con.right; x++) put_cell(x, y, ' ', con.attr);
}

static void scroll_window()
{
    // Index y is the row below 1-based row y, so going downwards reads a row before it is
    // overwritten. put_cell zeroes a cell's own colours, hence they are put back after it. A
    // one-row window is just blanked.
    for (int y = con.top; y < con.bottom; y++)
        for (int x = con.left; x <= con.right; x++) {
            uint32_t fg = con.fg[y][x - 1], bg = con.bg[y][x - 1];
            put_cell(x, y, con.cell[y][x - 1].ch, con.cell[y][x - 1].attr);
            con.fg[y - 1][x - 1] = fg;
            con.bg[y - 1][x - 1] = bg;
        }
    blank_row(con.bottom);
}

// The cursor has gone past the right edge: start the next row, scrolling
// when that row would fall below the window.
static void next_line()
{
    con.x = con.left;
    if (con.y < con.bottom)
        con.y++;
    else
        scroll_window();
}

void con_window(int left, int top, int right, int bottom)
{
    // A bad rectangle leaves the old window and cursor in place.
    if (left < 1 || top < 1 || right > con.cols || bottom > con.rows || left > right || top > bottom) return;
    con.left = left;
    con.top = top;
    con.right = right;
    con.bottom = bottom;
    con.x = left;
    con.y = top;
}

void con_clear()
{
    for (int y = con.top; y <= con.bottom; y++) blank_row(y);
    con.x = con.left;
    con.y = con.top;
}

void con_clear_eol()
{
    for (int x = con.x; x <= con.right; x++) put_cell(x, con.y, ' ', con.attr);
}

void con_goto(int x, int y)
{
    // x and y count from the window's corner: with left at 10, column 5 is screen column 14.
    int sx = con.left + x - 1, sy = con.top + y - 1;
    if (x < 1 || y < 1 || sx > con.right || sy > con.bottom) return;
    con.x = sx;
    con.y = sy;
}

int con_col() { return con.x - con.left + 1; }
int con_row() { return con.y - con.top + 1; }

// Setting the text colour also sets or clears blink from bit 7 of c, while con_bg keeps blink.
// From 0x07, con_bg(1) gives 0x17, then con_fg(14) gives 0x1E.
void con_fg(int c) { con.attr = (uint8_t)((con.attr & 0x70) | (c & 0x8F)); }
void con_bg(int c) { con.attr = (uint8_t)((con.attr & 0x8F) | ((c & 7) << 4)); }

void con_putc(int c)
{
    switch (c & 0xFF) {
    case 7:
        return;
    case 8:
        if (con.x > con.left) con.x--;
        return;
    case 13:
        con.x = con.left;
        return;
    case 10:
        next_line();
        return;
    }
    put_cell(con.x, con.y, (uint8_t)c, con.attr);
    // Wrapping happens at once, so filling the window's bottom right cell scrolls it.
    if (++con.x > con.right) next_line();
}

void con_printf(const char* format, ...)
{
    // Wide enough for any double printed with "%8.2lf" (DBL_MAX has 309 digits).
    static char text[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 characters.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (const char* p = text; *p; p++) con_putc((unsigned char)*p);
}

void con_puts(const char* text)
{
    for (const char* p = text; *p; p++) con_putc((unsigned char)*p);
}

void con_save_rect(int left, int top, int right, int bottom, uint8_t* buffer)
{
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++, buffer += 2) {
            // Takes screen coordinates, two bytes a cell; a cell's own colours are not saved.
            bool on_screen = x >= 1 && x <= con.cols && y >= 1 && y <= con.rows;
            buffer[0] = on_screen ? con.cell[y - 1][x - 1].ch : ' ';
            buffer[1] = on_screen ? con.cell[y - 1][x - 1].attr : 0;
        }
}

void con_restore_rect(int left, int top, int right, int bottom, const uint8_t* buffer)
{
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++, buffer += 2)
            if (x >= 1 && x <= con.cols && y >= 1 && y <= con.rows) put_cell(x, y, buffer[0], buffer[1]);
}

void con_put_coloured(int x, int y, uint8_t ch, uint32_t fg, uint32_t bg)
{
    if (x < 1 || y < 1 || x > con.cols || y > con.rows) return;
    put_cell(x, y, ch, 0x07);
    con.fg[y - 1][x - 1] = fg;
    con.bg[y - 1][x - 1] = bg;
}

void con_paint(int x, int y, int n, uint8_t attr)
{
    if (y < 1 || y > con.rows) return;
    // Clipping on the left does not shift the end: x = -1, n = 5 paints columns 1 to 3.
    for (int i = x < 1 ? 1 : x; i < x + n && i <= con.cols; i++) put_cell(i, y, con.cell[y - 1][i - 1].ch, attr);
}
