// The keys' help: the lines the opening prints before the table, the same
// that the help page shows inside the editor.
#pragma once

// Each line as printed, with its line ends; tabs stop every 8 columns.
extern const char* const help_lines[];
extern const int help_line_count;

// The help page over the view's rows (all but the last), the whole width,
// and the status line that says what a key does there.
void draw_help_page();
