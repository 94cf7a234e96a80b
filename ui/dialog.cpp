#include "ui/dialog.h"

#include <cstdint>

#include "console/console.h"
#include "console/terminal.h"
#include "ui/glyphs.h"
#include "ui/palette.h"

constexpr int DIALOG_LEFT = 20, DIALOG_TOP = 10, DIALOG_RIGHT = 60, DIALOG_BOTTOM = 14;
constexpr int DIALOG_WIDTH = DIALOG_RIGHT - DIALOG_LEFT + 1;
constexpr int DIALOG_HEIGHT = DIALOG_BOTTOM - DIALOG_TOP + 1;

static const uint8_t dialog_corner_cell[2] = {BOX_BOTTOM_RIGHT, DIALOG_BG << 4 | DIALOG_FG};

static void draw_line(uint8_t first, int count)
{
    con_putc(first);
    for (int i = 0; i < count; i++) con_putc(BOX_HORIZONTAL);
}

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
    draw_line(BOX_BOTTOM_LEFT, DIALOG_WIDTH - 2);
    // Writing the window's last cell would scroll the window: place it instead.
    con_restore_rect(DIALOG_RIGHT, DIALOG_BOTTOM, DIALOG_RIGHT, DIALOG_BOTTOM, dialog_corner_cell);
}

// Anything but Y, N or Esc, an extended key whole included, is refused
// with one tone, and the status line says so. Esc answers nothing: it goes
// back to the table; a new size of the terminal asks again, laid out anew.
static int answer(const EditorState& e, const StatusLine& s)
{
    draw_dialog_status(e, s, false);
    for (;;) {
        if (!con_input_waiting()) con_present();
        int k = con_getkey();
        if (is_stop(k) || k == KEY_ESC || k == KEY_RESIZED) return k;
        k = to_upper(k);
        if (k == 'Y' || k == 'N') {
            con_putc(k);
            return k;
        }
        draw_dialog_status(e, s, true);
        con_tone(880);
        con_delay(70);
        con_tone_off();
    }
}

int save_dialog(const EditorState& e, const StatusLine& s)
{
    uint8_t under[DIALOG_WIDTH * DIALOG_HEIGHT * 2];  // the table's cells the box covers
    con_save_rect(DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM, under);
    con_bg(DIALOG_BG);
    con_fg(DIALOG_FG);
    con_window(DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM);
    con_clear();
    draw_dialog_box();
    con_goto(4, 3);
    con_printf("Save file before exit ? (Y or N): ");
    int k = answer(e, s);
    con_restore_rect(DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM, under);
    con_window(1, 1, con.cols, con.rows);
    return k;
}
