// The editing phase: keys in, one at a time, to the editor; what they
// changed out, to the screen.
#include "app/session.h"
#include "console/console.h"
#include "console/terminal.h"
#include "ui/table_view.h"

// The view laid out for the terminal as it is now, and drawn whole.
static void lay_out_view(Session& s)
{
    set_view_height(s.editor, s.map, con_view_rows());
    show_change(s.editor, s.map, s.table, REDRAW_ALL);
}

int run_editor(Session& s)
{
    con_report_resizes(true);
    int stop = 0;
    for (;;) {
        int k = con_getkey();
        if (is_stop(k)) {
            stop = k;
            break;
        }
        if (k == KEY_RESIZED) {
            lay_out_view(s);
            continue;
        }
        KeyResult r = editor_key(s.editor, s.map, s.table, k);
        if (r.leave) break;
        show_change(s.editor, s.map, s.table, r.redraw);
    }
    con_report_resizes(false);
    return stop;
}

int edit_table(Session& s)
{
    editor_reset(s.editor, con_view_rows());
    build_row_map(s.map, s.table);
    show_change(s.editor, s.map, s.table, REDRAW_ALL);
    return run_editor(s);
}

int resume_editing(Session& s)
{
    lay_out_view(s);  // the dialog saw no resize
    return run_editor(s);
}
