// G: the cursor to a record by its number (from 1, as the status line and
// the listing count), typed on the status line.
#include <stdio.h>

#include "app/session.h"
#include "console/console.h"
#include "console/terminal.h"

constexpr int NUMBER_DIGITS = 2;  // 90 records at most

// The number typed, and Enter: the cursor on its line, or why not.
static void go_to_number(Session& s, int number)
{
    char* said = s.status.message;
    int n = s.table.record_count;
    if (number == 0)
        snprintf(said, sizeof s.status.message, "No record 0");
    else if (number > n)
        snprintf(said, sizeof s.status.message, "No record %d: the file has %d record%s", number, n, n == 1 ? "" : "s");
    else if (!go_to_record(s.editor, s.map, number - 1))
        snprintf(said, sizeof s.status.message, "Record %d is of another kind: not shown", number);
}

int go_to_mode(Session& s)
{
    char digits[NUMBER_DIGITS + 1] = "";
    int typed = 0;
    for (;;) {
        draw_go_to_status(s.editor, s.status, digits);
        int k = prompt_key(s);
        if (is_stop(k)) return k;
        if (k == KEY_ESC) return 0;
        if (k == KEY_ENTER) {
            int number = 0;
            for (int i = 0; i < typed; i++) number = number * 10 + (digits[i] - '0');
            if (typed > 0) go_to_number(s, number);
            return 0;
        }
        if (k == KEY_BACKSPACE && typed > 0) digits[--typed] = '\0';
        if (k >= '0' && k <= '9' && typed < NUMBER_DIGITS) {
            digits[typed++] = (char)k;
            digits[typed] = '\0';
        }
    }
}
