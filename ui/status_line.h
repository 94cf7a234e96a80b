// The status line on the screen's last row: where the cursor is and what
// it stands on, on the left; whether the table was touched, whether the
// file may be written, and the file's name, on the right.
#pragma once

#include <limits.h>

#include "editor/editor.h"

struct StatusLine {
    const char* name;  // the file as it was named
    bool read_only;    // the file cannot be written
    Refusal refused;   // why the last key was refused, said until the next key
    char note[40];     // what the picture beside the table has to say, or ""
    char message[PATH_MAX + 64];  // said instead of the cursor's text until the next key, or ""
};

void status_line_reset(StatusLine& s, const char* name, bool read_only);

// Under the table: the cursor's line, field and stored value; an entry's
// keys; a refusal.
void draw_table_status(const EditorState& e, const RowMap& map, const RecordTable& t, const StatusLine& s);
// While the save dialog asks: what its keys do, or that a key was not one.
void draw_dialog_status(const EditorState& e, const StatusLine& s, bool refused);
// Any text from the left edge, cut at the right one (the picture's line).
void draw_plain_status(const char* text);
