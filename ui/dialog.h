// The framed question asked before leaving when the table was touched.
#pragma once

// 'Y' or 'N', KEY_ESC (back to the table, nothing saved), or the stop (end
// of input, a signal) that came instead of an answer. The table under the
// dialog is shown again in every case.
int save_dialog();
void draw_dialog_box();

inline int to_upper(int k) { return k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k; }
