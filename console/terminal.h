// The console's link to the outside: keys from an input descriptor, frames
// to a terminal on the output descriptor (none when it is not a terminal),
// signals, and every way out of the process.
#pragma once

// Start the console on these descriptors. The output is painted only when it
// is a terminal; the input gets raw mode, at its first read, only when it is one.
void con_open(int in_fd, int out_fd);

// Called, from the main loop, when input ends while a key is awaited
// (signal 0) or when a signal whose default action ends the process arrived
// from outside (its number). It must end the process through con_exit. A
// signal that arrives while the program does not wait (during a save) is
// acted on at the next wait, or at con_exit.
void con_set_exit_handler(void (*handler)(int signal));

// True when standard output is not a terminal: the screen lives in memory only.
bool con_headless();

// Text written on the terminal below the screen once it has been restored
// at the exit (the line that says where the edits went after a signal).
void con_say_after_exit(const char* text);

// Shows the last frame, gives the terminal back as it was found (the cursor
// below the screen, colours reset) and ends the process; with 128 + signal
// instead of status when a signal asked the run to end.
[[noreturn]] void con_exit(int status);

// Gives the terminal back without ending; safe to call again.
void con_restore();
