/*
 * Keeps the lines of the keys' help and paints them as a page inside the editor. The page is built
 * one row at a time in a single shared buffer, two bytes a cell (character, then attribute), and
 * each row goes to the screen whole. Text past the right edge and rows that would reach the status
 * line are dropped, so a small terminal shows the top left part.
 */
#include "ui/help_page.h"

#include <cstdint>

#include "console/console.h"
#include "ui/palette.h"
#include "ui/status_line.h"

constexpr uint8_t HELP_ATTR = HELP_BG << 4 | HELP_FG;
constexpr int TAB_COLUMNS = 8;

const char* const help_lines[] = {
    "\tCOMMANDS:\n",
    "\t   Use  cursor keys for  positioning to  record\n",
    "\t   Enter numeric value<CR> to change parameters\n",
    "\t   ESC aborts num. entry,  recovers prev. value\n",
    "\t   INS inserts a blank record at current cursor\n",
    "\t   DEL deletes the record at the current cursor\n",
    "\t   ESC exits the editor with the option to save\n",
    "\t   U undoes the last change, R redoes it\n",
    "\t   P shows the scene, its arrows turn the eye\n",
    "\t   Ctrl-S or F2 saves and goes on editing\n",
    "\t   D duplicates, I inserts, G goes to a record\n",
    "\t   + or * changes by, [ ] { } nudge, SPACE marks\n",
    "\t   W writes to another file, F1 or ? shows this\n",
    "\n\tNOTE:\n",
    "\t   Plane normals are relative: Enter values <10\n\n",
};
const int help_line_count = sizeof help_lines / sizeof help_lines[0];

// One row of the page, blank from the start to the right edge.
static uint8_t* blank_row()
{
    // Static, so each call wipes the row handed out before: put a row on the screen before asking
    // for the next.
    static uint8_t cells[CON_COLS_MAX * 2];
    for (int x = 0; x < con.cols; x++) cells[2 * x] = ' ', cells[2 * x + 1] = HELP_ATTR;
    return cells;
}

// Rows below the view's last are not drawn: the status line is there.
static void put_row(int y, const uint8_t* cells)
{
    if (y <= con.rows - 1) con_restore_rect(1, y, con.cols, y, cells);
}

void draw_help_page()
{
    uint8_t* cells = blank_row();
    int y = 1, x = 0;
    for (int i = 0; i < help_line_count; i++)
        for (const char* p = help_lines[i]; *p; p++)
            if (*p == '\n') {
                put_row(y++, cells);
                cells = blank_row();
                x = 0;
            } else if (*p == '\t') {
                // On to the next multiple of 8: x = 0 goes to 8, and x = 8 to 16, not 8 again.
                x = (x / TAB_COLUMNS + 1) * TAB_COLUMNS;
            } else {
                if (x < con.cols) cells[2 * x] = (uint8_t)*p;
                x++;
            }
    put_row(y++, cells);  // what follows the last line end, if anything
    for (cells = blank_row(); y <= con.rows - 1; y++) put_row(y, cells);
    draw_plain_status("Any key returns to the table");
    con_goto(1, con.rows);  // the cursor off the page
}
