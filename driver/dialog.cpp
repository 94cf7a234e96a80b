// The framed question asked before leaving when the table was touched.
#include <cstdint>

#include "console/console.h"
#include "driver/driver.h"
#include "driver/table.h"

// Asks a yes-or-no question in a box over the screen and calls save_table on Y. save_dialog copies
// the cells beneath into a static buffer, opens a window on that rectangle, draws the box and
// reads keys until Y or N. close_dialog then puts the cells back; the buffer holds one copy, so
// opens must not nest.
enum : uint8_t {
    BOX_TOP_LEFT = 201,
    BOX_TOP_RIGHT = 187,
    BOX_BOTTOM_LEFT = 200,
    BOX_BOTTOM_RIGHT = 188,
    BOX_HORIZONTAL = 205,
    BOX_VERTICAL = 186,
};

constexpr int DIALOG_LEFT = 20, DIALOG_TOP = 10, DIALOG_RIGHT = 60, DIALOG_BOTTOM = 14;
constexpr int DIALOG_WIDTH = DIALOG_RIGHT - DIALOG_LEFT + 1;
constexpr int DIALOG_HEIGHT = DIALOG_BOTTOM - DIALOG_TOP + 1;

// 41 columns by 5 rows, two bytes a cell: 410 bytes.
static uint8_t dialog_save[DIALOG_WIDTH * DIALOG_HEIGHT * 2];
// Background 4 in the high half and foreground 14 in the low make 0x4E, the colours save_dialog
// sets.
static const uint8_t dialog_corner_cell[2] = {BOX_BOTTOM_RIGHT, 0x4E};

bool dialog_open;

static void draw_line(uint8_t first, int count)
{
    con_putc(first);
    for (int i = 0; i < count; i++) con_putc(BOX_HORIZONTAL);
}

// Positions count from the window's corner, so the caller sets window and colours first.
void draw_dialog_box()
{
    con_goto(1, 1);
    draw_line(BOX_TOP_LEFT, DIALOG_WIDTH - 2);
    con_putc(BOX_TOP_RIGHT);
    for (int row = 2; row < DIALOG_HEIGHT; row++) {
        con_goto(1, row);
        con_putc(BOX_VERTICAL);
        con_goto(DIALOG_WIDTH, row);
        con_putc(BOX_VERTICAL);
    }
    con_goto(1, DIALOG_HEIGHT);
    // The corner and 39 bars end at column 40 of 41.
    draw_line(BOX_BOTTOM_LEFT, DIALOG_WIDTH - 2);
    // Writing the window's last cell would scroll the window: place it instead.
    con_restore_rect(DIALOG_RIGHT, DIALOG_BOTTOM, DIALOG_RIGHT, DIALOG_BOTTOM, dialog_corner_cell);
}

void close_dialog()
{
    con_restore_rect(DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM, dialog_save);
    con_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
    dialog_open = false;
}

bool save_dialog()
{
    bool saved = false;
    con_save_rect(DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM, dialog_save);
    dialog_open = true;
    con_bg(4);
    con_fg(14);
    con_window(DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM);
    con_clear();
    draw_dialog_box();
    con_goto(4, 3);
    con_printf("Save file before exit ? (Y or N): ");
    for (;;) {
        int k = to_upper(con_getkey());  // a whole key: an extended key is no letter
        if (k == 'Y') {
            con_putc('Y');
            save_table();
            saved = true;
            break;
        }
        if (k == 'N') {
            con_putc('N');
            break;
        }
        // Anything else is refused with one tone; the dialog keeps waiting.
        con_tone(880);
        // Presents the frame, which sends the bell just counted; a typed key cuts the 70 ms short.
        con_delay(70);
        con_tone_off();
    }
    close_dialog();
    return saved;
}
