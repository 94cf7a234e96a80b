// The editor: the state of the cursor over the document's lines, and the
// one function that takes a whole key and changes the state and the table.
#pragma once

#include <cstdint>

#include "editor/entry.h"
#include "editor/lines.h"
#include "model/table.h"

struct EditorState {
    int16_t cur_row;    // the document line of the cursor
    int16_t cur_col;    // the screen column of the cursor
    int16_t cur_field;  // the field on a record line
    int16_t want_col;   // the column Up and Down look for on a record line: set by Left,
                        // Right, Tab, Shift-Tab, Enter, the move after an entry, and where Ins, Del, undo and redo put the cursor
    int16_t top;        // the document line on the screen's first row
    int16_t height;     // the rows the view has: the screen's less the status line
    uint16_t modified;  // touched since the opening or the last save: set by an entry, an insertion,
                        // a deletion, undo and redo; cleared by a save alone
    Entry entry;        // a numeric entry under way
    bool home_last;     // the key before was Home: a second Home goes on to the PLANE heading
    bool nudged;        // the last key was a nudge: the next one joins its change
};

// The cursor on the PLANE heading, the view at the top, nothing touched.
void editor_reset(EditorState& e, int height);

// What a key changed on the screen: nothing, the cursor, the field of an
// entry under way (its text), the cursor's line, or the whole view.
enum Redraw : uint8_t { REDRAW_NONE, REDRAW_CURSOR, REDRAW_ENTRY, REDRAW_LINE, REDRAW_ALL };

// Why a key changed nothing: the keys that are refused rather than ignored.
enum Refusal : uint8_t {
    REFUSED_NONE,
    REFUSED_TABLE_FULL,
    REFUSED_DELETE_HEADING,
    REFUSED_NO_UNDO,
    REFUSED_NO_REDO,
    REFUSED_RESULT_BREAKS_RULE,  // a relative entry's result: the entry stays open
    REFUSED_NOT_A_NUMBER,        // '+', '*' or a nudge on a value that is not finite
    REFUSED_NUDGE_BREAKS_RULE,   // said as the rule of the cursor's field
    // Keys of an entry that do not fit its text, by the reasons of EntryReason.
    REFUSED_ENTRY_RULE,
    REFUSED_NO_SIGN,
    REFUSED_MINUS_FIRST,
    REFUSED_DIGITS_BEFORE_POINT,
    REFUSED_TOO_LONG,
    REFUSED_ONE_POINT,
    REFUSED_IN_ENTRY,     // a key that means nothing in an entry
    REFUSED_UNBOUND_KEY,  // a key bound to nothing in the table
    REFUSED_DUPLICATE_HEADING,
};

// What a key did to the marked records, said on the status line with their count.
enum Many : uint8_t { MANY_NONE, MANY_CHANGED, MANY_DELETED, MANY_DUPLICATED };

struct KeyResult {
    Redraw redraw;
    bool leave;       // Esc or q outside an entry: the editing is over
    bool save;        // Ctrl-S or F2: the table is to be saved now, an entry's value stored first
    Refusal refused;  // said on the status line until the next key
    const TableChange* stepped;  // u or r: the change undone or made again, until the next change
    bool undone;                 // it was undone
    Many many;                   // the cursor was on a marked record: what came of it, in many_count records
    int16_t many_count;
};

KeyResult editor_key(EditorState& e, RowMap& map, RecordTable& t, int key);

// The view follows the cursor: the lines above and below it stay in view.
// True when the view moved.
bool keep_cursor_in_view(EditorState& e, const RowMap& map);
// A new height (the terminal was resized): the view follows the rule again.
void set_view_height(EditorState& e, const RowMap& map, int height);

// Ins and Del on the cursor line; false when refused.
bool insert_record(EditorState& e, RowMap& map, RecordTable& t);
bool delete_record(EditorState& e, RowMap& map, RecordTable& t);
// d: a copy of the record under the cursor right after it, the cursor on the
// copy's line at the same field; REFUSED_NONE, or why not.
Refusal duplicate_record(EditorState& e, RowMap& map, RecordTable& t);
// a: a blank record of the line's kind right after the line's record (on a
// heading, after the last of its kind, or the file's last), the cursor on
// it at the column it wants; REFUSED_NONE, or why not.
Refusal add_record_after(EditorState& e, RowMap& map, RecordTable& t);
// The cursor on the line of record i, at the column it wants; false when no
// line shows that record.
bool go_to_record(EditorState& e, const RowMap& map, int i);
// u and r: the table's last change undone, the last undone one made again,
// the cursor on the place it changed; the change, or nullptr when there is none.
const TableChange* undo_last(EditorState& e, RowMap& map, RecordTable& t);
const TableChange* redo_last(EditorState& e, RowMap& map, RecordTable& t);
