// The editing phase: keys in, one at a time, to the editor; what they
// changed out, to the screen, and the status line after every key.
#include <stdlib.h>

#include "app/session.h"
#include "console/console.h"
#include "console/terminal.h"
#include "ui/table_view.h"

// What a key changed, the status line, and the picture beside the table,
// traced again when the table may have changed (a line or more redrawn).
static void show(Session& s, Redraw redraw)
{
    show_change(s.editor, s.map, s.table, redraw);
    if (redraw != REDRAW_NONE) side_picture(s, redraw);
    draw_table_status(s.editor, s.map, s.table, s.status);
}

// A mode of its own, over the table, that a key opens; none during an
// entry, whose keys they are.
using Mode = int (*)(Session&);

static Mode mode_of(const Session& s, int key)
{
    if (s.editor.entry.family) return nullptr;
    if (key == 'p' || key == 'P') return picture_mode;
    if (key == '?' || key == extended_key(SCAN_F1)) return help_mode;
    if (key == 'w' || key == 'W') return write_to_mode;
    if (key == 'g' || key == 'G') return go_to_mode;
    return nullptr;
}

void lay_out_view(Session& s)
{
    set_view_height(s.editor, s.map, con.rows - 1);
    show(s, REDRAW_ALL);
}

int prompt_key(Session& s)
{
    if (!con_input_waiting()) con_present();
    int k = con_getkey();
    if (k == KEY_RESIZED) lay_out_view(s);
    return k;
}

int run_editor(Session& s)
{
    for (;;) {
        if (!con_input_waiting()) con_present();
        int k = con_getkey_or_woken(s.picture.tracer.threads ? s.picture.tracer.wake[0] : -1);
        if (is_stop(k)) return k;
        if (k == KEY_WOKEN) {
            side_picture_traced(s);  // no key: what was refused stays said
            continue;
        }
        s.status.refused = REFUSED_NONE;
        if (k == KEY_RESIZED) {
            lay_out_view(s);  // a new size is no key: what a save said stays
            continue;
        }
        s.status.message[0] = '\0';
        if (Mode mode = mode_of(s, k)) {
            s.editor.nudged = false;  // a key between nudges parts them
            // Said now, for the screen that shows no mode (no terminal):
            // the refusal of the key before is gone.
            draw_table_status(s.editor, s.map, s.table, s.status);
            if (int stop = mode(s)) return stop;
            lay_out_view(s);  // the table as it was, the status line saying what came of it
            continue;
        }
        KeyResult r = editor_key(s.editor, s.map, s.table, k);
        if (r.leave) return 0;
        s.status.refused = r.refused;
        if (r.stepped) say_history_step(s.status, *r.stepped, r.undone);
        s.status.refused_key = k;
        if (r.many) say_many(s.status, r.many, r.many_count);
        if (r.save) save_in_editor(s);
        show(s, r.redraw);
    }
}

int edit_table(Session& s)
{
    editor_reset(s.editor, con.rows - 1);
    build_row_map(s.map, s.table);
    status_line_reset(s.status, s.file.path, s.file.read_only);
    picture_reset(s.picture, colour_depth(getenv("COLORTERM"), getenv("TERM")));
    show(s, REDRAW_ALL);
    return run_editor(s);
}

int resume_editing(Session& s)
{
    lay_out_view(s);  // the status line the dialog left says what its keys did
    return run_editor(s);
}
