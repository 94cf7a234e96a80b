// The key loop's rules: cursor movement over headings, record lines and
// fields, numeric entry on a record line, Ins and Del, undo and redo, the
// save, Esc to leave.
#include "editor/editor.h"

#include <cstdio>
#include <cstring>

#include "console/keycodes.h"
#include "model/fields.h"

void editor_reset(EditorState& e, int height)
{
    memset(&e, 0, sizeof e);
    e.cur_row = 2;
    e.cur_col = 1;
    e.want_col = 1;
    e.top = 1;
    e.height = (int16_t)height;
}

static int cursor_kind(const EditorState& e, const RowMap& map) { return line_kind(map, e.cur_row); }

// The cursor on the field cur_field of its record line; that column is the
// one it wants from now on.
static void show_field(EditorState& e, const RowMap& map)
{
    e.cur_col = line_layout(cursor_kind(e, map)).fields[e.cur_field].column;
    e.want_col = e.cur_col;
}

// On the line the cursor has just reached up or down: the field at the
// column it wants, or the nearest one to its left, so that moving between
// the kinds keeps to one column (a plane's Normal y, a sphere's Radius, the
// next plane's Normal y). A heading keeps the wish for the next record line.
static void land_on_wanted_column(EditorState& e, const RowMap& map)
{
    int kind = cursor_kind(e, map);
    if (kind != ROW_PLANE && kind != ROW_SPHERE) {
        e.cur_col = 1;
        return;
    }
    const LineLayout& layout = line_layout(kind);
    int field = 0;
    while (field + 1 < layout.count && layout.fields[field + 1].column <= e.want_col) field++;
    e.cur_field = (int16_t)field;
    e.cur_col = layout.fields[field].column;
}

static void move_up(EditorState& e, const RowMap& map)
{
    e.cur_row--;
    if (cursor_kind(e, map) == ROW_NONE) e.cur_row--;  // skip a border or the separator
    if (e.cur_row < 2) e.cur_row = 2;
    land_on_wanted_column(e, map);
}

static void move_down(EditorState& e, const RowMap& map)
{
    e.cur_row++;
    if (e.cur_row > map.line_count) e.cur_row = map.line_count;
    if (cursor_kind(e, map) == ROW_NONE) e.cur_row++;  // skip the separator
    land_on_wanted_column(e, map);
}

// Left and right stay on the line; on a heading they change nothing.
static void move_field(EditorState& e, const RowMap& map, int step)
{
    int kind = cursor_kind(e, map);
    if (kind != ROW_PLANE && kind != ROW_SPHERE) return;
    int last = line_layout(kind).count - 1;
    int field = e.cur_field + step;
    if (field < 0) field = 0;
    if (field > last) field = last;
    e.cur_field = (int16_t)field;
    show_field(e, map);
}

static bool document_fits(const EditorState& e, const RowMap& map) { return map.line_count + 1 <= e.height; }

// The first and the last record line; the PLANE heading and the lowest line
// (the SPHERE heading) when the table shows no record.
static int first_record_line(const RowMap& map)
{
    for (int line = 2; line <= map.line_count; line++)
        if (is_record_line(map, line)) return line;
    return 2;
}

static int last_record_line(const RowMap& map)
{
    for (int line = map.line_count; line > 2; line--)
        if (is_record_line(map, line)) return line;
    return map.line_count;
}

static void go_to_line(EditorState& e, const RowMap& map, int line)
{
    e.cur_row = (int16_t)line;
    land_on_wanted_column(e, map);
}

// Home and End go to the first and the last record, a second Home in a row
// on to the PLANE heading; PgUp and PgDn do as they do when the whole table
// is in view, else they are presses of Up or Down, shown as one frame.
static void move_far(EditorState& e, const RowMap& map, int scan)
{
    if (scan == SCAN_HOME) return go_to_line(e, map, e.home_last ? 2 : first_record_line(map));
    if (scan == SCAN_END) return go_to_line(e, map, last_record_line(map));
    if (document_fits(e, map)) return go_to_line(e, map, scan == SCAN_PGUP ? first_record_line(map) : last_record_line(map));
    for (int i = 0; i < e.height - 2; i++) scan == SCAN_PGUP ? move_up(e, map) : move_down(e, map);
}

// The keys that move the cursor, an entry under way or not: Tab, and the
// extended keys of this table.
static const int move_scans[] = {SCAN_UP,   SCAN_DOWN, SCAN_LEFT, SCAN_RIGHT, SCAN_SHIFT_TAB,
                                 SCAN_PGUP, SCAN_PGDN, SCAN_HOME, SCAN_END};

static bool is_move_key(int key)
{
    if (key == '\t') return true;
    if (!is_extended(key)) return false;
    for (int scan : move_scans)
        if (scan_code(key) == scan) return true;
    return false;
}

// Tab and Enter (outside an entry) go on to the next field as the move after
// an entry does, Shift-Tab back to the one before.
static void make_move(EditorState& e, const RowMap& map, int key)
{
    if (key == '\t' || key == KEY_ENTER) return move_field(e, map, +1);
    switch (scan_code(key)) {
    case SCAN_UP: move_up(e, map); break;
    case SCAN_DOWN: move_down(e, map); break;
    case SCAN_LEFT:
    case SCAN_SHIFT_TAB: move_field(e, map, -1); break;
    case SCAN_RIGHT: move_field(e, map, +1); break;
    default: move_far(e, map, scan_code(key)); break;
    }
}

static bool on_marked(const EditorState& e, const RowMap& map, const RecordTable& t)
{
    return is_record_line(map, e.cur_row) && t.marked[line_record(map, e.cur_row)];
}

// The first line, in the document's order, of a marked record of this
// kind (ROW_NONE: of either); 0 when there is none.
static int first_marked_line(const RowMap& map, const RecordTable& t, int kind)
{
    for (int line = 2; line <= map.line_count; line++)
        if (is_record_line(map, line) && t.marked[line_record(map, line)] && (kind == ROW_NONE || line_kind(map, line) == kind))
            return line;
    return 0;
}

static void leave_line(EditorState& e, const RowMap& map, int line);

// Del on a marked record: every marked record goes, of both kinds, as one
// change; the cursor on the line that takes the first one's place.
static Redraw delete_marked(EditorState& e, RowMap& map, RecordTable& t, KeyResult& r)
{
    int line = first_marked_line(map, t, ROW_NONE), n = 0;
    for (int i = 0; i < t.record_count;)
        if (t.marked[i])
            delete_record_at(t, i, n++ > 0);  // the next record comes to i
        else
            i++;
    e.modified = 1;
    build_row_map(map, t);
    leave_line(e, map, line);
    r.many = MANY_DELETED;
    r.many_count = (int16_t)n;
    return REDRAW_ALL;
}

// d on a marked record: a copy of every marked record right after it, the
// copies marked and the originals not, as one change; the cursor on the
// first copy's line. Refused whole when the copies would pass the limit.
static Refusal duplicate_marked(EditorState& e, RowMap& map, RecordTable& t, KeyResult& r)
{
    int n = marked_count(t);
    if (t.record_count + n > INSERT_LIMIT) return REFUSED_TABLE_FULL;
    for (int i = 0, k = 0; i < t.record_count; i++) {
        if (!t.marked[i]) continue;
        insert_record_at(t, i + 1, t.records[i], k++ > 0);
        t.marked[i] = false;
        t.marked[++i] = true;  // the copy, passed over
    }
    e.modified = 1;
    build_row_map(map, t);
    e.cur_row = (int16_t)first_marked_line(map, t, ROW_NONE);
    land_on_wanted_column(e, map);
    r.many = MANY_DUPLICATED;
    r.many_count = (int16_t)n;
    return REFUSED_NONE;
}

static Redraw extended(EditorState& e, RowMap& map, RecordTable& t, int scan, KeyResult& r)
{
    switch (scan) {
    case SCAN_INS:
        if (insert_record(e, map, t)) return REDRAW_ALL;
        r.refused = REFUSED_TABLE_FULL;
        return REDRAW_CURSOR;
    case SCAN_DEL:
        if (on_marked(e, map, t)) return delete_marked(e, map, t, r);
        if (delete_record(e, map, t)) return REDRAW_ALL;
        r.refused = REFUSED_DELETE_HEADING;
        return REDRAW_CURSOR;
    }
    return REDRAW_CURSOR;
}

static bool starts_entry(int k) { return (k >= '0' && k <= '9') || k == '-' || k == '.'; }

// What the status line says of a key the entry did not take, by its reason.
static const Refusal entry_refusals[] = {
    REFUSED_NONE,      REFUSED_ENTRY_RULE, REFUSED_NO_SIGN,   REFUSED_MINUS_FIRST, REFUSED_DIGITS_BEFORE_POINT,
    REFUSED_TOO_LONG,  REFUSED_ONE_POINT,  REFUSED_IN_ENTRY,
};
static_assert(sizeof entry_refusals / sizeof *entry_refusals == ENTRY_NO_MEANING + 1, "a refusal for each reason");

// A value just stored: into the marked records of its kind when its own is
// one of them, and then the cursor goes to the first of their lines, at
// the same field.
static Redraw stored(EditorState& e, const RowMap& map, const RecordTable& t, KeyResult& r)
{
    if (!t.marked[e.entry.record]) return REDRAW_LINE;
    r.many = MANY_CHANGED;
    r.many_count = e.entry.stored_in;
    e.cur_row = (int16_t)first_marked_line(map, t, line_kind(map, e.cur_row));
    return REDRAW_ALL;
}

static Redraw go_on_with_entry(EditorState& e, const RowMap& map, RecordTable& t, int key, KeyResult& r)
{
    EntryReason why;
    EntryStep step = entry_key(e.entry, t, key, &why);
    r.refused = entry_refusals[why];
    if (step == ENTRY_BREAKS_RULE) r.refused = REFUSED_RESULT_BREAKS_RULE;
    if (step == ENTRY_GOES_ON || step == ENTRY_BREAKS_RULE) return REDRAW_ENTRY;
    if (step == ENTRY_STORED && e.entry.relative) e.modified = 1;
    e.entry.family = nullptr;
    // The value stored, or the old one again.
    Redraw redraw = step == ENTRY_STORED ? stored(e, map, t, r) : REDRAW_LINE;
    move_field(e, map, +1);  // after Enter and Esc alike
    return redraw;
}

// A move during an entry: what is typed stored as Enter would store it (or
// the entry left open when Enter would keep it open), then the key's own
// move from that field.
static Redraw store_and_move(EditorState& e, const RowMap& map, RecordTable& t, int key, KeyResult& r)
{
    EntryStep step = entry_key(e.entry, t, KEY_ENTER);
    if (step == ENTRY_BREAKS_RULE) r.refused = REFUSED_RESULT_BREAKS_RULE;
    if (step == ENTRY_GOES_ON || step == ENTRY_BREAKS_RULE) return REDRAW_ENTRY;
    if (step == ENTRY_STORED && e.entry.relative) e.modified = 1;
    e.entry.family = nullptr;
    Redraw redraw = stored(e, map, t, r);
    int row = e.cur_row;
    make_move(e, map, key);
    return e.cur_row == row ? redraw : REDRAW_ALL;  // the stored value's line too
}

// Space: the record under the cursor marked, or no longer, then Down.
static Redraw toggle_mark(EditorState& e, const RowMap& map, RecordTable& t)
{
    if (!is_record_line(map, e.cur_row)) return REDRAW_NONE;
    bool& mark = t.marked[line_record(map, e.cur_row)];
    mark = !mark;
    move_down(e, map);
    return REDRAW_ALL;  // the line left and the line reached
}

static Redraw clear_every_mark(RecordTable& t)
{
    if (marked_count(t) == 0) return REDRAW_NONE;
    clear_marks(t);
    return REDRAW_ALL;
}

static bool on_record_line(const EditorState& e, const RowMap& map)
{
    return cursor_kind(e, map) == ROW_PLANE || cursor_kind(e, map) == ROW_SPHERE;
}

static const Field& cursor_field(const EditorState& e, const RowMap& map)
{
    return line_layout(cursor_kind(e, map)).fields[e.cur_field];
}

// '+' or '*' opens an entry of the amount, unless the value is not finite:
// no amount changes that.
static Redraw start_relative(EditorState& e, const RowMap& map, const RecordTable& t, char sign, Refusal& refused)
{
    const Field& field = cursor_field(e, map);
    int record = line_record(map, e.cur_row);
    if (changed_value(t, record, field.offset, *field.family, '+', "0").outcome == CHANGE_NOT_A_NUMBER) {
        refused = REFUSED_NOT_A_NUMBER;
        return REDRAW_CURSOR;
    }
    start_relative_entry(e.entry, field, record, e.cur_row, sign);
    return REDRAW_ENTRY;
}

// Every key the table acts on, or will act on where there is something to
// act on, or that the key loop takes before the editor (p, w, ?, F1): a key
// not among them is said to do nothing.
static const char table_characters[] = "0123456789-.+*[]{}uUrRpPwW?dDiIaAqQgGcC yYnN\t\r\x08\x13\x1b";
static const uint8_t table_scans[] = {SCAN_UP,  SCAN_DOWN, SCAN_LEFT, SCAN_RIGHT, SCAN_PGUP, SCAN_PGDN, SCAN_HOME,
                                      SCAN_END, SCAN_INS,  SCAN_DEL,  SCAN_F1,    SCAN_F2,   SCAN_SHIFT_TAB};

static bool bound_in_table(int key)
{
    if (is_alt(key)) return false;
    if (!is_extended(key)) return key != 0 && strchr(table_characters, key) != nullptr;
    return memchr(table_scans, scan_code(key), sizeof table_scans) != nullptr;
}

static bool is_nudge_key(int k) { return k == ']' || k == '[' || k == '}' || k == '{'; }

// ']' and '[' add and take one step, '}' and '{' ten: a tenth for a normal
// component, else 1. The cursor stays; nudges in a row are one change.
static Redraw nudge(EditorState& e, const RowMap& map, RecordTable& t, int key, bool join, KeyResult& r)
{
    Refusal& refused = r.refused;
    const Field& field = cursor_field(e, map);
    bool tenth = field.family->real && field.family->before_point == 1;
    bool ten = key == '}' || key == '{', down = key == '[' || key == '{';
    const char* steps[2][2] = {{"1", "10"}, {"0.1", "1"}};
    char amount[8];
    snprintf(amount, sizeof amount, "%s%s", down ? "-" : "", steps[tenth][ten]);
    int record = line_record(map, e.cur_row);
    ChangedValue c = changed_value(t, record, field.offset, *field.family, '+', amount);
    e.nudged = true;
    if (c.outcome != CHANGE_GIVES) {
        refused = c.outcome == CHANGE_NOT_A_NUMBER ? REFUSED_NOT_A_NUMBER : REFUSED_NUDGE_BREAKS_RULE;
        return REDRAW_CURSOR;
    }
    // On a marked record the marked ones of its kind move each by the step,
    // or none does; nudges in a row are one change there too.
    if (t.marked[record]) {
        StoreResult s = store_changed(t, record, field.offset, *field.family, '+', amount, join);
        if (s.refused >= 0) {
            refused = REFUSED_NUDGE_BREAKS_RULE;
            return REDRAW_CURSOR;
        }
        e.modified = 1;
        r.many = MANY_CHANGED;
        r.many_count = s.count;
        return REDRAW_ALL;
    }
    store_result(t, record, field.offset, *field.family, c.value, join);
    e.modified = 1;
    return REDRAW_LINE;
}

static bool is_save_key(int k) { return k == KEY_CTRL_S || k == extended_key(SCAN_F2); }

KeyResult editor_key(EditorState& e, RowMap& map, RecordTable& t, int key)
{
    KeyResult r = {REDRAW_NONE, false, false, REFUSED_NONE, nullptr, false, MANY_NONE, 0};
    bool after_nudge = e.nudged;
    e.nudged = false;
    if (e.entry.family) {
        // A save takes the typed value as Enter does; a value Enter would
        // not take leaves the entry open, and nothing is saved.
        bool save = is_save_key(key);
        if (!save && is_move_key(key)) {
            r.redraw = store_and_move(e, map, t, key, r);
        } else {
            r.redraw = go_on_with_entry(e, map, t, save ? KEY_ENTER : key, r);
            r.save = save && !e.entry.family;
        }
    } else if (key == KEY_ESC || key == 'q' || key == 'Q') {
        r.leave = true;
    } else if (is_save_key(key)) {
        r.save = true;
    } else if (!bound_in_table(key)) {
        r.refused = REFUSED_UNBOUND_KEY;
    } else if (is_move_key(key) || key == KEY_ENTER) {
        make_move(e, map, key);
        r.redraw = REDRAW_CURSOR;
    } else if (is_extended(key)) {
        r.redraw = extended(e, map, t, scan_code(key), r);
    } else if (starts_entry(key) && (cursor_kind(e, map) == ROW_PLANE || cursor_kind(e, map) == ROW_SPHERE)) {
        // An entry abandoned with Esc still counts as a change.
        e.modified = 1;
        const Field& field = line_layout(cursor_kind(e, map)).fields[e.cur_field];
        start_entry(e.entry, field, line_record(map, e.cur_row), e.cur_row);
        r.redraw = go_on_with_entry(e, map, t, key, r);
    } else if (is_nudge_key(key) && on_record_line(e, map)) {
        r.redraw = nudge(e, map, t, key, after_nudge, r);
    } else if ((key == '+' || key == '*') && on_record_line(e, map)) {
        r.redraw = start_relative(e, map, t, (char)key, r.refused);
    } else if (key == 'u' || key == 'U') {
        r.stepped = undo_last(e, map, t);
        r.undone = true;
        r.redraw = r.stepped ? REDRAW_ALL : REDRAW_NONE;
        if (!r.stepped) r.refused = REFUSED_NO_UNDO;
    } else if (key == 'r' || key == 'R') {
        r.stepped = redo_last(e, map, t);
        r.redraw = r.stepped ? REDRAW_ALL : REDRAW_NONE;
        if (!r.stepped) r.refused = REFUSED_NO_REDO;
    } else if (key == 'i' || key == 'I') {
        r.redraw = extended(e, map, t, SCAN_INS, r);
    } else if (key == 'd' || key == 'D' || key == 'a' || key == 'A') {
        bool copies = key == 'd' || key == 'D';
        r.refused = copies && on_marked(e, map, t) ? duplicate_marked(e, map, t, r)
                    : copies                       ? duplicate_record(e, map, t)
                                                   : add_record_after(e, map, t);
        r.redraw = r.refused == REFUSED_NONE ? REDRAW_ALL : REDRAW_CURSOR;
    } else if (key == ' ') {
        r.redraw = toggle_mark(e, map, t);
    } else if (key == 'c' || key == 'C') {
        r.redraw = clear_every_mark(t);
    }
    e.home_last = key == extended_key(SCAN_HOME);
    if (keep_cursor_in_view(e, map)) r.redraw = REDRAW_ALL;
    return r;
}

bool keep_cursor_in_view(EditorState& e, const RowMap& map)
{
    int top = e.top;
    if (e.cur_row - 1 < top) top = e.cur_row - 1;
    if (e.cur_row + 1 > top + e.height - 1) top = e.cur_row + 1 - e.height + 1;
    int highest = map.line_count + 2 - e.height;  // the view stays full
    if (top > highest) top = highest;
    if (top < 1) top = 1;
    bool moved = top != e.top;
    e.top = (int16_t)top;
    return moved;
}

void set_view_height(EditorState& e, const RowMap& map, int height)
{
    e.height = (int16_t)height;
    keep_cursor_in_view(e, map);
}

// ------------------------------------------------ insertion and deletion

static void place_cursor(EditorState& e, int line)
{
    e.cur_row = (int16_t)line;
    e.cur_col = 1;
    e.want_col = 1;
    e.cur_field = 0;
}

// The cursor on the line a record has just left: the record that took its
// place, or the line above when the section's last line went. When many
// went, the line may lie past the document's end, or on the separator once
// the section's last lines went.
static void leave_line(EditorState& e, const RowMap& map, int line)
{
    if (line > map.line_count + 1) line = map.line_count + 1;
    if (!is_record_line(map, line)) line--;
    if (line_kind(map, line) == ROW_NONE) line--;
    place_cursor(e, line);
}

bool insert_record(EditorState& e, RowMap& map, RecordTable& t)
{
    int r = e.cur_row;
    int kind = cursor_kind(e, map), p;
    if (kind == ROW_HEADING && e.cur_row == 2) {
        kind = PLANE;
        p = 0;
        r++;
    } else if (kind == ROW_HEADING) {
        kind = SPHERE;
        p = line_kind(map, e.cur_row + 1) == ROW_SPHERE ? line_record(map, e.cur_row + 1) : t.record_count;
        r++;
    } else {
        p = line_record(map, e.cur_row);
    }
    if (!insert_blank_record(t, p, kind)) return false;
    e.modified = 1;
    build_row_map(map, t);
    place_cursor(e, r);
    return true;
}

// The record just put at index p: the table touched, the cursor on its line.
static void onto_new_record(EditorState& e, RowMap& map, const RecordTable& t, int p)
{
    e.modified = 1;
    build_row_map(map, t);
    e.cur_row = (int16_t)record_line(map, p);
}

Refusal duplicate_record(EditorState& e, RowMap& map, RecordTable& t)
{
    if (!is_record_line(map, e.cur_row)) return REFUSED_DUPLICATE_HEADING;
    int i = line_record(map, e.cur_row);
    if (!insert_record_at(t, i + 1, t.records[i])) return REFUSED_TABLE_FULL;
    onto_new_record(e, map, t, i + 1);  // the copy's line is the next one: same field, same column
    return REFUSED_NONE;
}

// After the last record of this kind, or the file's last record.
static int after_last_of_kind(const RecordTable& t, int kind)
{
    for (int i = t.record_count - 1; i >= 0; i--)
        if (record_kind(t, i) == kind) return i + 1;
    return t.record_count;
}

Refusal add_record_after(EditorState& e, RowMap& map, RecordTable& t)
{
    int kind, p;
    if (is_record_line(map, e.cur_row)) {
        kind = cursor_kind(e, map) == ROW_PLANE ? PLANE : SPHERE;
        p = line_record(map, e.cur_row) + 1;
    } else {
        kind = e.cur_row == 2 ? PLANE : SPHERE;
        p = after_last_of_kind(t, kind);
    }
    if (!insert_blank_record(t, p, kind)) return REFUSED_TABLE_FULL;
    onto_new_record(e, map, t, p);
    land_on_wanted_column(e, map);
    return REFUSED_NONE;
}

bool go_to_record(EditorState& e, const RowMap& map, int i)
{
    int line = record_line(map, i);
    if (line == 0) return false;
    e.cur_row = (int16_t)line;
    land_on_wanted_column(e, map);
    keep_cursor_in_view(e, map);
    return true;
}

bool delete_record(EditorState& e, RowMap& map, RecordTable& t)
{
    if (!is_record_line(map, e.cur_row)) return false;
    e.modified = 1;
    int r = e.cur_row;
    delete_record_at(t, line_record(map, e.cur_row));
    build_row_map(map, t);
    leave_line(e, map, r);
    return true;
}

// ------------------------------------------------------ undo and redo

// The change has just been undone (back) or made again; the map still shows
// the table as it was before. The cursor goes to the field of a store, to
// the line of a record that came back, or, for a record that went, by the
// rules of Del.
static void follow_change(EditorState& e, RowMap& map, const RecordTable& t, const TableChange& c, bool back)
{
    int line_left = record_line(map, c.record);
    build_row_map(map, t);
    if (c.kind == CHANGE_STORE) {
        e.cur_row = (int16_t)record_line(map, c.record);
        e.cur_field = (int16_t)field_at_offset(cursor_kind(e, map), c.offset);
        show_field(e, map);
    } else if (c.kind == (back ? CHANGE_INSERT : CHANGE_DELETE)) {
        leave_line(e, map, line_left);
    } else {
        place_cursor(e, record_line(map, c.record));
    }
}

// A step through the history, if there was one: the bytes changed once more,
// and are touched since the last save whatever they are now.
static const TableChange* stepped(EditorState& e, RowMap& map, const RecordTable& t, const TableChange* c, bool back)
{
    if (!c) return nullptr;
    e.modified = 1;
    follow_change(e, map, t, *c, back);
    return c;
}

const TableChange* undo_last(EditorState& e, RowMap& map, RecordTable& t)
{
    return stepped(e, map, t, undo_change(t), true);
}
const TableChange* redo_last(EditorState& e, RowMap& map, RecordTable& t)
{
    return stepped(e, map, t, redo_change(t), false);
}
