// The console's link to the outside: keys from an input descriptor, frames
// to a terminal on the output descriptor (none when it is not a terminal),
// signals, and every way out of the process.
#pragma once

#include "console/keycodes.h"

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
// Text for standard output alone: the run's outcome, where the screen is not.
void con_tell(const char* text);
// Standard output written out and closed, once the run has said its last
// word there: 0, or the errno of the first write to it that failed, at the
// close (where a file system may report it) or at any time before. The exit
// writes nothing more to it.
int con_close_stdout();

// The next whole key, or a stop.
int con_getkey();
// Called at the start of every con_getkey, when set: the one place where
// the whole program is between two keys (the fuzzer checks its invariants there).
extern void (*con_key_hook)();
// Throws away the keys typed so far, on a terminal (a script's keys are
// all kept): what was typed before a question was shown answers nothing.
// The keys typed after it are the next con_getkey's, in order, however long
// the terminal's own answers take.
void con_drop_typed_ahead();
// Gives one whole key back to be read again; -1 when one is back already.
int con_ungetkey(int c);
// As con_getkey, or KEY_WOKEN when nothing is typed and WAKE_FD (-1: none)
// has bytes to read, which are taken: another thread has something to show.
int con_getkey_or_woken(int wake_fd);
// The keys come from a terminal, typed (not from a script).
bool con_keys_typed();
// A key is typed and waiting (on a terminal only: a script has no timing).
int con_key_pending();
// Anything waits to be read, from a terminal or a script: a key given back
// or decoded, bytes read and not decoded, bytes in the input or its end.
bool con_input_waiting();
// Shows the model on the terminal: what changed since the last frame, and
// the bells rung since. The key loops call it when no input waits, so that
// keys typed ahead make one frame.
void con_present();

// Speaker and time. A terminal has one bell, of its own pitch.
void con_tone(int hz);
void con_delay(int ms);
void con_tone_off();
// Bells rung since the console was opened (tests count them).
int con_bells_rung();

// Whether con_getkey gives KEY_RESIZED when the terminal's size changes (the
// console has taken the new size and only the table and its dialog lay
// themselves out again; everyone else waits on).
void con_report_resizes(bool on);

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
