// The framed question asked before leaving when the table was touched.
#pragma once

#include "ui/status_line.h"

// 'Y' or 'N', KEY_ESC (back to the table, nothing saved), KEY_RESIZED (the
// terminal's size changed: the table is to be laid out and the question
// asked again), or the stop (end of input, a signal) that came instead of
// an answer. The table under the dialog is shown again in every case; the
// status line says what the keys do.
int save_dialog(const EditorState& e, const StatusLine& s);
void draw_dialog_box();

inline int to_upper(int k) { return k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k; }
