// The help page in the editor, on F1 or ?: the keys' help over the table
// until a key, which only returns to it.
#include "app/session.h"
#include "console/console.h"
#include "console/terminal.h"
#include "ui/help_page.h"

static void show_page()
{
    if (con_shows_screen()) draw_help_page();  // nothing to see: the key returns all the same
}

int help_mode(Session&)
{
    show_page();
    for (;;) {
        if (!con_input_waiting()) con_present();
        int k = con_getkey();
        if (is_stop(k)) return k;
        if (k != KEY_RESIZED) return 0;  // any key: back to the table, and nothing more
        show_page();  // at the new size
    }
}
