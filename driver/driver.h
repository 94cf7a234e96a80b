// One run of the program, from the title to the closing message.
#pragma once

// Returns the exit status.
int kelmo_main(int argc, char** argv);

// The save dialog; true when the user answered Y (the table was then saved).
bool save_dialog();
void draw_dialog_box();
// Takes the dialog off the screen, the table under it shown again.
void close_dialog();
extern bool dialog_open;

inline int to_upper(int k) { return k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k; }
