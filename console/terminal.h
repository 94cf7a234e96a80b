// The console's link to the outside: keys from an input descriptor, frames
// to a terminal on the output descriptor (none when it is not a terminal),
// signals, and every way out of the process.
#pragma once

// Start the console on these descriptors. The output is painted only when it
// is a terminal; the input gets raw mode, at its first read, only when it is one.
void con_open(int in_fd, int out_fd);

// Start the console on the standard descriptors. When standard input is a
// terminal and standard output is not (a pipe, a file), the screen and the
// keys are on the controlling terminal, and standard output gets text alone,
// as when there is no screen; without a controlling terminal, no screen.
void con_open_standard();

// Text of the run (the title, a prompt, the help page) for standard output.
// When the screen is on another terminal, that terminal shows it too, unless
// standard output is a pipe, whose reader may show it already (tee).
void con_text(const char* text);

// Whether con_getkey gives KEY_RESIZED when the view's height changes
// (only the editor lays itself out again; everyone else waits on).
void con_report_resizes(bool on);
// The rows the program may use: 25, or 24 on a terminal of exactly 24 rows.
int con_view_rows();

// True when standard output does not show the screen (it is not a terminal,
// or the screen is on the controlling terminal): what the run has to say
// reaches it as text.
bool con_headless();

// True when a terminal shows the screen: standard output, or the
// controlling terminal while standard output goes elsewhere.
bool con_shows_screen();

// Text written on the terminal below the screen once it has been restored
// at the exit (the line that says where the edits went after a signal).
void con_say_after_exit(const char* text);

// Shows the last frame, gives the terminal back as it was found (the cursor
// below the screen, colours reset) and ends the process; with 128 + signal
// instead of status when a signal asked the run to end (one that came during
// a save is acted on here).
[[noreturn]] void con_exit(int status);

// Gives the terminal back without ending; safe to call again.
void con_restore();
