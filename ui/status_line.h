// The status line on the screen's last row: where the cursor is and what
// it stands on, on the left; the help key, whether the table was touched,
// whether the file may be written, and the file's name, on the right.
#pragma once

#include <limits.h>

#include "editor/editor.h"

// Room for a message that names a file: "Saved ", a path of up to PATH_MAX
// bytes, ": 90 records", with bytes to spare.
constexpr int STATUS_MESSAGE_MAX = PATH_MAX + 64;

struct StatusLine {
    const char* name;  // the file as it was named
    bool read_only;    // the file cannot be written
    Refusal refused;   // why the last key was refused, said until the next key
    int refused_key;   // that key, for a refusal that names it
    // What the last key did (a save), said instead of where the cursor is
    // or a refusal until the next key; or "".
    char message[STATUS_MESSAGE_MAX];
    char note[40];  // what the picture beside the table has to say, or ""
    bool drawing;   // the picture beside the table is not yet of the last change
};

// What a status line may say; a part with nothing to say is "" (or false).
// When the line is too narrow the parts give way in this order: the help,
// the note, the hint, the name (cut from its start behind '<' first), the
// flags; last the left text is cut at its end.
struct StatusParts {
    const char* left;  // a message, a refusal, where the cursor is, a dialog's keys
    const char* hint;  // after the left text: what an entry's keys do
    const char* note;  // after that: the picture's
    bool help;         // "F1 help", first on the right
    bool drawing, modified, read_only;
    const char* name;  // last on the right
    const char* marked = "";  // "N marked", before the flags and given way with them
};

// The status line's cols characters (no end byte) into row: a blank at
// each edge, the left text from the second cell, the right text ending one
// cell short of the last, two blanks between them at the least; a byte
// that is not printable ASCII as '?'.
void lay_out_status(int cols, const StatusParts& p, char* row);

void status_line_reset(StatusLine& s, const char* name, bool read_only);

// The message that says what undo took back, or redo brought again: a
// stored value with its field and both values, or the record that came or went.
void say_history_step(StatusLine& s, const TableChange& c, bool undone);
// What a key did to the marked records: "Changed in 4 records", "Deleted 1 record".
void say_many(StatusLine& s, Many many, int count);

// Under the table: the cursor's line, field and stored value; an entry's
// keys; a refusal; a message.
void draw_table_status(const EditorState& e, const RowMap& map, const RecordTable& t, const StatusLine& s);
// While the save dialog asks: what its keys do, or that a key was not one.
void draw_dialog_status(const EditorState& e, const StatusLine& s, bool refused);
// While a record's number is typed for g: "Go to record: " and the digits,
// with the cursor after them, and what the keys do; the flags and the name.
void draw_go_to_status(const EditorState& e, const StatusLine& s, const char* digits);
// A question that takes a line of text (a name to save under): a blank,
// the prompt and what is typed so far, its end when it does not fit (its
// start cut behind '<'), with the cursor on the cell after it; a byte that
// is not printable ASCII as '?'.
void draw_prompt_status(const char* prompt, const char* typed);
// Any text from the left edge, cut at the right one (the picture's line).
void draw_plain_status(const char* text);
// A question about a name: the name, then the words that say which key does
// what, which stay whole while the line has room for them (the name cut
// from its start behind '<' first, or gone); a byte that is not printable
// ASCII as '?'.
void draw_question_status(const char* name, const char* words);
