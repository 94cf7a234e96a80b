// The console's link to the outside: keys from an input descriptor, frames
// to a terminal on the output descriptor (none when it is not a terminal),
// signals, and every way out of the process.
#pragma once

// Start the console on these descriptors. The output is painted only when it
// is a terminal; the input gets raw mode, at its first read, only when it is one.
void con_open(int in_fd, int out_fd);

// Called, from the main loop, when input ends while a key is awaited
// (signal 0) or when SIGTERM, SIGHUP, SIGINT or SIGQUIT arrived (its number).
// It must end the process through con_exit.
void con_set_exit_handler(void (*handler)(int signal));

// Shows the last frame, gives the terminal back as it was found (the cursor
// at the model's place, colours reset) and ends the process.
[[noreturn]] void con_exit(int status);

// Gives the terminal back without ending; safe to call again.
void con_restore();
