// Everything one run works on: the file, its table, the document's lines
// and the editor's state. The run owns one; tests and fuzzers make their own.
#pragma once

#include "editor/editor.h"
#include "file/object_file.h"
#include "ui/status_line.h"

struct Session {
    ObjectFile file;
    RecordTable table;
    RowMap map;
    EditorState editor;
    KeptCopy kept;  // where the edits went when they could not go into the file
    StatusLine status;
    bool outcome_said;  // standard output has had the line end that closes the help page's line
};

// The editing phase: the table drawn, the cursor on the PLANE heading, then
// keys until Esc. Returns 0 after Esc, or the stop that ended it instead.
int edit_table(Session& s);
// The key loop alone, from the state as it is.
int run_editor(Session& s);
// Back to the table as it was left (after Esc in the save dialog): its
// cursor, view and touched state; then keys until Esc, as edit_table.
int resume_editing(Session& s);
// The table laid out for the screen as it is now (its size may have
// changed), drawn whole with its status line.
void lay_out_view(Session& s);

// Returns the exit status.
int kelmo_main(int argc, char** argv);
