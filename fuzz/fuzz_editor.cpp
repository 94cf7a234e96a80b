// The whole editor, headless: a random object file and a random key stream,
// with the invariants checked between every two keys, and the saved file
// checked against the original afterwards.
//
// Input: two bytes whose value modulo 7001 is the file's length, the file,
// then the script. A script byte below 0x80 goes to the terminal as it is
// (the decoder's whole grammar: sequences, halves of them, a 0 and its scan
// code); a byte from 0x80 on names one whole key of the alphabet below, so
// that one mutation reaches any key, or says that the terminal changes
// between 25 and 24 rows there.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "app/session.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "editor/editor.h"
#include "fuzz/scratch.h"
#include "model/fields.h"
#include "ui/dialog.h"
#include "ui/palette.h"
#include "ui/status_line.h"
#include "ui/table_view.h"

// The harness's own branches are no coverage for the fuzzer to chase, and
// its checks of every cell between every two keys would cost most of a run.
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)

#define CHECK(x) \
    do {         \
        if (!(x)) abort(); \
    } while (0)

static const char* const alphabet[] = {
    "\x1b[A",  "\x1b[B",  "\x1b[C", "\x1b[D",  // Up, Down, Right, Left
    "\x1b[5~", "\x1b[6~", "\x1b[H", "\x1b[F",  // PgUp, PgDn, Home, End
    "\x1b[2~", "\x1b[3~", "\r",     "\x1b",    // Ins, Del, Enter, Esc
    "\x7f",    "7",       "-",      ".",       // Backspace, the start of an entry
    nullptr,                                   // the terminal's height changes here
    "u",       "r",       "p",                 // undo, redo, the picture
    // A terminal's answers, which are no keys: a version string (DCS), a
    // colour (OSC), device attributes with and without '?', 8-bit too,
    // the protocol's question echoed back, a cursor report.
    "\x1bP>|kitty(0.26.5)\x1b\\", "\x1b]11;rgb:0000/0000/0000\x07", "\x9b?62;22c", "\x1b[1;2c",
    "\x1b[?u", "\x1b[1;1R",
};
constexpr int ALPHABET = sizeof alphabet / sizeof alphabet[0];

constexpr int TABLE_ATTR = TABLE_BG << 4 | TABLE_FG;
constexpr int ENTRY_ATTR = ENTRY_BG << 4 | ENTRY_FG;
constexpr int LIT_ATTR = LIT_BG << 4 | LIT_FG;
constexpr int STATUS_ATTR = STATUS_BG << 4 | STATUS_FG;

static Session s;
static std::vector<uint8_t> original;
static int remainder_at_load;

// What the harness knows of each slot: the original record it holds (-1 for
// an inserted one), and whether an entry has stored into it.
static std::vector<int> identity;
static std::vector<bool> touched;
static uint8_t last_bytes[TABLE_SLOTS * RECORD_SIZE];
static int last_count;
static EditorState last_editor;
static RowMap last_map;

// The table after each change the history still holds, the loaded one (or
// the one before the oldest change kept) first, with what the harness knew
// of its slots then; `at` is the one in effect.
struct Snapshot {
    std::vector<uint8_t> bytes;
    std::vector<int> identity;
    std::vector<bool> touched;
};
static std::deque<Snapshot> states;
static int at;
// Whether the last key was a nudge that stored, or one refused after such
// a nudge: the next one then joins its change.
static bool nudge_run;
// The history as the last key left it: a store shows in its counts, or,
// joined to the latest change, in that change's bytes.
static int16_t last_history[3];
static ObjectRecord last_latest;

enum Phase { OUTSIDE, EDITING, DIALOG };
static Phase phase;
static int keys_read;                // con_getkey calls so far: the hook before key n sees n
static std::vector<int> keys_given;  // the keys con_getkey returns, in order
static std::vector<int> resizes_at;  // the key counts at which the height changes, in order
static size_t next_resize;
static int rows;                     // what the harness's terminal has
static int dialog_keys;              // con_getkey calls since the dialog asked
static bool resized;                 // it changed since the last key was followed
static bool picturing;               // p was typed: the keys move the picture's eye, the next other one returns
static bool helping;                 // ? or F1 was typed: the next key returns, and does nothing else

static const uint8_t* slot(const uint8_t* bytes, int i) { return bytes + i * RECORD_SIZE; }
static bool same(const uint8_t* a, const uint8_t* b, size_t n) { return n == 0 || memcmp(a, b, n) == 0; }
static int bg(const Cell& c) { return c.attr >> 4 & 7; }
static bool blank_black(const Cell& c) { return c.ch == ' ' && bg(c) == SCREEN_BG; }

// ------------------------------------------------------------ the lines

// Top border, PLANE heading, every PLANE in table order, separator, SPHERE
// heading, every SPHERE in table order, bottom border on line_count + 1,
// nothing after.
static void check_map()
{
    const RowMap& m = s.map;
    const RecordTable& t = s.table;
    int line = 1;
    CHECK(line_kind(m, line++) == ROW_NONE);
    CHECK(line_kind(m, line++) == ROW_HEADING);
    for (int kind : {PLANE, SPHERE}) {
        if (kind == SPHERE) {
            CHECK(line_kind(m, line++) == ROW_NONE);
            CHECK(line_kind(m, line++) == ROW_HEADING);
        }
        for (int i = 0; i < t.record_count; i++) {
            if (record_kind(t, i) != kind) continue;
            CHECK(line_kind(m, line) == kind && line_record(m, line) == i);
            line++;
        }
    }
    CHECK(m.line_count + 1 == line && line_kind(m, line) == ROW_NONE);
    for (int l = 1; l <= MAP_ENTRIES; l++) {
        if (!is_record_line(m, l)) CHECK(line_record(m, l) == 0);
        if (l > line) CHECK(line_kind(m, l) == ROW_NONE);
    }
}

// ------------------------------------------------------------ the cursor

static void check_cursor()
{
    const EditorState& e = s.editor;
    const RowMap& m = s.map;
    CHECK(e.cur_row >= 2 && e.cur_row <= m.line_count);
    int kind = line_kind(m, e.cur_row);
    CHECK(kind != ROW_NONE);
    if (is_record_line(m, e.cur_row)) {
        const LineLayout& layout = line_layout(kind);
        CHECK(e.cur_field >= 0 && e.cur_field < layout.count && e.cur_col == layout.fields[e.cur_field].column);
    } else {
        CHECK(e.cur_col == 1 && e.cur_field >= 0 && e.cur_field < PLANE_FIELDS);
    }
    // The view: its height, the lines above and below the cursor in it, and
    // never more of it below the bottom border than the document leaves.
    // The screen is the terminal's; the view is all of it but the status line.
    CHECK(con.rows == rows && con.cols == SCREEN_COLS);
    CHECK(e.height == rows - 1);
    int highest = m.line_count + 2 - e.height;
    if (highest < 1) highest = 1;
    CHECK(e.top >= 1 && e.top <= highest);
    CHECK(e.top <= e.cur_row - 1 && e.cur_row + 1 <= e.top + e.height - 1);
    // An entry edits the field under the cursor, of the record on its line.
    if (e.entry.family) {
        CHECK(phase == EDITING && is_record_line(m, e.cur_row));
        const Field& f = line_layout(kind).fields[e.cur_field];
        CHECK(e.entry.family == f.family && e.entry.offset == f.offset && e.entry.field_col == f.column);
        CHECK(e.entry.line == e.cur_row && e.entry.record == line_record(m, e.cur_row));
        CHECK(e.entry.text_len >= 0 && e.entry.text_len <= f.family->width);
        CHECK((int)strlen(e.entry.text) == e.entry.text_len);
    }
}

// ------------------------------------------------------------ the screen

static void check_border(const Cell* c, int line)
{
    int junction = line == 1 ? 203 : line == s.map.line_count + 1 ? 202 : 206;
    int bar = 0;
    for (int col = 1; col <= SCREEN_COLS; col++) {
        bool at_bar = bar < 4 && col == BAR_COLUMNS[bar];
        CHECK(c[col - 1].ch == (at_bar ? junction : 205));
        if (at_bar) bar++;
    }
}

// Each group's heading at its field's column, after its bar.
static void check_heading(const Cell* c, int line)
{
    const LineLayout& layout = line_layout(line == 2 ? PLANE : SPHERE);
    for (int i = 0; i < layout.count; i++) {
        const Field& f = layout.fields[i];
        if (!f.heading) continue;
        if (f.column > 1) CHECK(c[f.column - 2].ch == 186);
        for (int k = 0; f.heading[k]; k++) CHECK(c[f.column - 1 + k].ch == (uint8_t)f.heading[k]);
    }
    CHECK(c[SCREEN_COLS - 1].ch == ' ');
}

static void check_record_line(const Cell* c)
{
    for (int col : BAR_COLUMNS) CHECK(c[col - 1].ch == 186);
    CHECK(c[SCREEN_COLS - 1].ch == ' ');
}

// The field of an entry under way: blank in red but for the text typed so far.
static bool in_entry_field(int row, int col)
{
    const Entry& en = s.editor.entry;
    return en.family && row == screen_row(s.editor, s.editor.cur_row) && col >= en.field_col &&
           col < en.field_col + en.family->width;
}

static void check_entry_field(const Cell* c)
{
    const Entry& en = s.editor.entry;
    // A relative entry's sign goes first, its amount after it; the field
    // shows the end of what does not fit.
    char typed[sizeof en.text + 1];
    int len = 0;
    if (en.relative) typed[len++] = en.relative;
    for (int k = 0; k < en.text_len; k++) typed[len++] = en.text[k];
    int skip = len > en.family->width ? len - en.family->width : 0;
    for (int k = 0; k < en.family->width; k++) {
        const Cell& cell = c[en.field_col - 1 + k];
        CHECK(cell.attr == ENTRY_ATTR);
        CHECK(cell.ch == (skip + k < len ? (uint8_t)typed[skip + k] : ' '));
    }
}

static bool under_dialog(int row) { return phase == DIALOG && row >= 10 && row <= 14; }

// The field under the cursor, lit on its row from column `from` up to `to`:
// on a record line when no entry is under way (the entry's red field marks
// it then); row 0 when nothing is lit.
struct Lit {
    int row, from, to;
};

static Lit lit_field()
{
    const EditorState& e = s.editor;
    if (e.entry.family || !is_record_line(s.map, e.cur_row)) return {0, 0, 0};
    const Field& f = line_layout(line_kind(s.map, e.cur_row)).fields[e.cur_field];
    return {screen_row(e, e.cur_row), f.column, f.column + f.family->width};
}

static bool in_lit(const Lit& lit, int row, int col) { return row == lit.row && col >= lit.from && col < lit.to; }

// Every row of the view shows its document line, white on blue but for the
// lit field, and nothing but black below the bottom border; the screen's last
// row is the status line, black on light grey across the whole width; the
// rows a smaller terminal lost stay blank and unwritten.
static void check_rows()
{
    const EditorState& e = s.editor;
    Lit lit = lit_field();
    CHECK(lit.to <= SCREEN_COLS + 1);
    for (int row = 1; row < con.rows; row++) {
        if (under_dialog(row)) continue;
        const Cell* c = con.cell[row - 1];
        int line = e.top + row - 1;
        if (row > e.height || line > s.map.line_count + 1) {
            for (int x = 0; x < SCREEN_COLS; x++) CHECK(blank_black(c[x]));
            continue;
        }
        switch (line_kind(s.map, line)) {
        case ROW_NONE: check_border(c, line); break;
        case ROW_HEADING: check_heading(c, line); break;
        default: check_record_line(c);
        }
        for (int col = 1; col <= SCREEN_COLS; col++)
            if (!in_entry_field(row, col)) CHECK(c[col - 1].attr == (in_lit(lit, row, col) ? LIT_ATTR : TABLE_ATTR));
        if (e.entry.family && row == screen_row(e, e.cur_row)) check_entry_field(c);
    }
    for (int x = 0; x < con.cols; x++) CHECK(con.cell[con.rows - 1][x].attr == STATUS_ATTR);
    for (int row = con.rows + 1; row <= SCREEN_ROWS; row++)
        for (int x = 0; x < SCREEN_COLS; x++) {
            const Cell& c = con.cell[row - 1][x];
            CHECK(c.ch == ' ' && c.attr == 0x07 && !con.owned[row - 1][x]);
        }
}

// The model holds a screen of up to CON_ROWS_MAX rows; the harness's terminal
// has no more than SCREEN_ROWS, and copying the whole model twice a key would
// cost most of a run. A copy keeps those rows and everything after the cells.
struct Shot {
    Cell cell[SCREEN_ROWS][CON_COLS_MAX];
    bool owned[SCREEN_ROWS][CON_COLS_MAX];
    unsigned char rest[sizeof(Console) - offsetof(Console, cols)];
};

static void take(Shot& shot)
{
    memcpy(shot.cell, con.cell, sizeof shot.cell);
    memcpy(shot.owned, con.owned, sizeof shot.owned);
    memcpy(shot.rest, reinterpret_cast<const unsigned char*>(&con) + offsetof(Console, cols), sizeof shot.rest);
}

static void put_back(const Shot& shot)
{
    memcpy(con.cell, shot.cell, sizeof shot.cell);
    memcpy(con.owned, shot.owned, sizeof shot.owned);
    memcpy(reinterpret_cast<unsigned char*>(&con) + offsetof(Console, cols), shot.rest, sizeof shot.rest);
}

// What the last key redrew (nothing, the cursor, its line, or all) is what
// drawing the whole view from the state shows: no row of the view is left
// stale. The blanks behind the table may differ in their unseen text colour.
// The status line is not the view's: it is checked on its own.
static bool agrees(const Cell (*shown)[CON_COLS_MAX], const Cell (*drawn)[CON_COLS_MAX])
{
    for (int row = 1; row < con.rows; row++) {
        if (under_dialog(row)) continue;
        const Cell* a = shown[row - 1];
        const Cell* b = drawn[row - 1];
        if (memcmp(a, b, SCREEN_COLS * sizeof(Cell)) == 0) continue;
        for (int x = 0; x < SCREEN_COLS; x++)
            if (a[x].ch != b[x].ch || (blank_black(b[x]) ? bg(a[x]) != SCREEN_BG : a[x].attr != b[x].attr)) return false;
    }
    return true;
}

// The view is drawn from these and the cursor, which only moves the lit
// field. While they stay as they were, the screen must stay as it was when
// last found right, the lit field moved with the cursor, and is compared with
// that instead of being checked and drawn again: that costs most of a run.
struct DrawnFrom {
    int16_t top, height, byte_count;
    RowMap map;
    Entry entry;
    uint8_t bytes[TABLE_SLOTS * RECORD_SIZE];
};
static DrawnFrom drawn_from, now_from;
static Shot found_right;
static Lit found_lit;
static bool found_right_valid;

static void capture(DrawnFrom& d)
{
    d.top = s.editor.top;
    d.height = s.editor.height;
    d.byte_count = s.table.byte_count;
    d.map = s.map;
    memcpy(&d.entry, &s.editor.entry, sizeof d.entry);
    memcpy(d.bytes, table_bytes(s.table), (size_t)s.table.byte_count);
}

static bool same_source(const DrawnFrom& a, const DrawnFrom& b)
{
    return a.top == b.top && a.height == b.height && a.byte_count == b.byte_count &&
           memcmp(&a.map, &b.map, sizeof a.map) == 0 && memcmp(&a.entry, &b.entry, sizeof a.entry) == 0 &&
           memcmp(a.bytes, b.bytes, (size_t)a.byte_count) == 0;
}

// The screen found right, with the field lit before unlit and this one lit.
static void relight(Shot& shot, const Lit& was, const Lit& now)
{
    for (int col = was.from; was.row && col < was.to; col++) shot.cell[was.row - 1][col - 1].attr = TABLE_ATTR;
    for (int col = now.from; now.row && col < now.to; col++) shot.cell[now.row - 1][col - 1].attr = LIT_ATTR;
}

static void check_redraw_agrees()
{
    static Shot shown;
    take(shown);
    con_window(1, 1, con.cols, con.rows);
    draw_screen(s.editor, s.map, s.table);
    CHECK(agrees(shown.cell, con.cell));
    put_back(shown);
}

// The screen, and in the editing phase the cursor where the editor has it
// (once it has been placed); in the dialog, the rows the box leaves.
static void check_screen(bool cursor_placed)
{
    capture(now_from);
    Lit lit = lit_field();
    if (found_right_valid && same_source(now_from, drawn_from)) {
        relight(found_right, found_lit, lit);
        found_lit = lit;
        CHECK(agrees(con.cell, found_right.cell));
    } else {
        check_rows();
        check_redraw_agrees();
        // Under the dialog the screen is not the view's alone.
        found_right_valid = phase == EDITING;
        if (found_right_valid) {
            take(found_right);
            found_lit = lit;
            memcpy(&drawn_from, &now_from, sizeof drawn_from);
        }
    }
    const EditorState& e = s.editor;
    if (phase == EDITING) {
        CHECK(con.left == 1 && con.top == 1 && con.right == con.cols && con.bottom == con.rows);
        if (cursor_placed)
            CHECK(con.x == (e.entry.family ? echo_col(e.entry) : e.cur_col) && con.y == screen_row(e, e.cur_row));
    } else {
        CHECK(con.left == 20 && con.top == 10 && con.right == 60 && con.bottom == 14);
    }
}

// The status line is what drawing it from the state shows: the key loops
// draw it after every key, so no key may leave it stale. While the dialog
// asks it says what the dialog's keys do, after a refused one that it was.
enum StatusSays { SAYS_TABLE, SAYS_DIALOG };

static void check_status_line(StatusSays says)
{
    static Cell shown[CON_COLS_MAX];
    static bool owned[CON_COLS_MAX];
    Cell* row = con.cell[con.rows - 1];
    for (int x = 0; x < con.cols; x++) CHECK(row[x].attr == STATUS_ATTR);
    memcpy(shown, row, sizeof shown);
    memcpy(owned, con.owned[con.rows - 1], sizeof owned);
    int x = con.x, y = con.y;
    if (says == SAYS_TABLE)
        draw_table_status(s.editor, s.map, s.table, s.status);
    else
        draw_dialog_status(s.editor, s.status, dialog_keys > 1);
    CHECK(memcmp(shown, row, sizeof shown) == 0);
    CHECK(con.x == x && con.y == y);  // drawing it leaves the cursor where the editor has it
    memcpy(con.owned[con.rows - 1], owned, sizeof owned);
}

// ------------------------------------------------------------ the table

// What Ins puts in on a line: a PLANE on the PLANE heading, a SPHERE on the
// SPHERE heading, else one of the line's kind.
static int kind_inserted_at(const RowMap& m, int line)
{
    if (is_record_line(m, line)) return line_kind(m, line);
    return line == 2 ? PLANE : SPHERE;
}

// The keys that put a record in, and what they put where.
enum Insertion { INSERTS_BEFORE, DUPLICATES, ADDS_AFTER };

static Insertion insertion_of(int key)
{
    if (key == 'd' || key == 'D') return DUPLICATES;
    if (key == 'a' || key == 'A') return ADDS_AFTER;
    return INSERTS_BEFORE;  // Ins, i, I
}

static bool inserts(int key)
{
    return key == extended_key(SCAN_INS) || key == 'i' || key == 'I' || key == 'd' || key == 'D' || key == 'a' ||
           key == 'A';
}

// Where a record went in, by the key and the line the cursor was on: Ins in
// front of the record (first of its kind, from a heading); d a copy right
// after it; a a blank right after it, or from a heading after the last of
// its kind (the file's last record when there is none).
static int inserted_at(Insertion how)
{
    int line = last_editor.cur_row;
    if (is_record_line(last_map, line)) return line_record(last_map, line) + (how == INSERTS_BEFORE ? 0 : 1);
    CHECK(how != DUPLICATES);
    int kind = kind_inserted_at(last_map, line);
    if (how == INSERTS_BEFORE) {
        if (kind == PLANE) return 0;
        return line_kind(last_map, line + 1) == ROW_SPHERE ? line_record(last_map, line + 1) : last_count;
    }
    for (int i = last_count - 1; i >= 0; i--)
        if (slot(last_bytes, i)[0] == kind) return i + 1;
    return last_count;
}

// The field at the column the cursor wanted, or the nearest to its left.
static int wanted_field(const LineLayout& layout)
{
    int field = 0;
    while (field + 1 < layout.count && layout.fields[field + 1].column <= last_editor.want_col) field++;
    return field;
}

// A record put in at its place, the records before it as they were, those
// after it one slot up; the cursor on its line: at the first field after
// Ins, at the same field after d, at the wanted column after a.
static void inserted(int key)
{
    const uint8_t* now = table_bytes(s.table);
    const EditorState& e = s.editor;
    Insertion how = insertion_of(key);
    CHECK(last_count < INSERT_LIMIT && !last_editor.entry.family);
    int p = inserted_at(how);
    CHECK(is_record_line(s.map, e.cur_row) && line_record(s.map, e.cur_row) == p);
    CHECK(line_kind(s.map, e.cur_row) == kind_inserted_at(last_map, last_editor.cur_row));
    for (int i = 0; i < p; i++) CHECK(memcmp(slot(now, i), slot(last_bytes, i), RECORD_SIZE) == 0);
    for (int i = p + 1; i < s.table.record_count; i++)
        CHECK(memcmp(slot(now, i), slot(last_bytes, i - 1), RECORD_SIZE) == 0);
    int field = how == INSERTS_BEFORE ? 0
                : how == DUPLICATES   ? last_editor.cur_field
                                      : wanted_field(line_layout(line_kind(s.map, e.cur_row)));
    CHECK(e.cur_field == field && e.cur_col == line_layout(line_kind(s.map, e.cur_row)).fields[field].column);
    if (how == DUPLICATES) {
        CHECK(memcmp(slot(now, p), slot(last_bytes, p - 1), RECORD_SIZE) == 0);
        identity.insert(identity.begin() + p, identity[(size_t)p - 1]);
        touched.insert(touched.begin() + p, touched[(size_t)p - 1]);
        return;
    }
    identity.insert(identity.begin() + p, -1);
    touched.insert(touched.begin() + p, false);
}

// Del: the record the cursor was on goes, the later ones one slot down.
static void deleted()
{
    const uint8_t* now = table_bytes(s.table);
    CHECK(!last_editor.entry.family && is_record_line(last_map, last_editor.cur_row));
    int d = line_record(last_map, last_editor.cur_row);
    for (int i = 0; i < d; i++) CHECK(memcmp(slot(now, i), slot(last_bytes, i), RECORD_SIZE) == 0);
    for (int i = d; i < s.table.record_count; i++)
        CHECK(memcmp(slot(now, i), slot(last_bytes, i + 1), RECORD_SIZE) == 0);
    identity.erase(identity.begin() + d);
    touched.erase(touched.begin() + d);
}

// A nudge: ] [ } {, which store without an entry.
static bool is_nudge(int key) { return key == ']' || key == '[' || key == '}' || key == '{'; }

// Only the field the cursor was on, of the record under it, when an entry
// ended or a nudge stored.
static void stored(int i, bool nudged)
{
    const uint8_t* now = table_bytes(s.table);
    int line = last_editor.cur_row;
    CHECK((last_editor.entry.family || nudged) && !s.editor.entry.family);
    CHECK(is_record_line(last_map, line) && line_record(last_map, line) == i);
    const Field& f = line_layout(line_kind(last_map, line)).fields[last_editor.cur_field];
    int width = f.family->real ? 8 : 2;
    for (int b = 0; b < RECORD_SIZE; b++)
        if (b < f.offset || b >= f.offset + width) CHECK(slot(now, i)[b] == slot(last_bytes, i)[b]);
    touched[i] = true;
}

static Snapshot snapshot()
{
    const uint8_t* now = table_bytes(s.table);
    return {std::vector<uint8_t>(now, now + s.table.byte_count), identity, touched};
}

// A new change: what could have been redone goes, and the oldest change
// once the history holds as many as it keeps.
static void remember_change()
{
    states.resize((size_t)at + 1);
    states.push_back(snapshot());
    at++;
    if (states.size() > (size_t)HISTORY_SLOTS + 1) {
        states.pop_front();
        at--;
    }
}

// u or r: the table as it was after the change before, or after the next
// one, byte for byte; with nothing to undo or redo, nothing moves at all
// (the view only when the terminal's height changed before the key).
// False when there was nothing to undo or redo.
static bool stepped(bool back)
{
    int to = back ? at - 1 : at + 1;
    if (to < 0 || to >= (int)states.size()) {
        CHECK(s.table.byte_count == (int)states[at].bytes.size());
        CHECK(same(table_bytes(s.table), last_bytes, (size_t)s.table.byte_count));
        const EditorState& e = s.editor;
        CHECK(e.cur_row == last_editor.cur_row && e.cur_col == last_editor.cur_col &&
              e.cur_field == last_editor.cur_field);
        CHECK(e.top == last_editor.top || resized);
        return false;
    }
    at = to;
    const Snapshot& want = states[at];
    CHECK(s.table.byte_count == (int)want.bytes.size());
    CHECK(same(table_bytes(s.table), want.bytes.data(), want.bytes.size()));
    identity = want.identity;
    touched = want.touched;
    return true;
}

// Undoing every change the history holds gives the table as it was before
// the oldest of them, and making them all again the table as it is: done on
// a copy, so the run goes on from where it was.
static void check_undo_all()
{
    static RecordTable copy;
    copy = s.table;
    int undone = 0;
    while (undo_change(copy)) undone++;
    CHECK(undone == at);
    CHECK(copy.byte_count == (int)states.front().bytes.size());
    CHECK(same(table_bytes(copy), states.front().bytes.data(), states.front().bytes.size()));
    int redone = 0;
    while (redo_change(copy)) redone++;
    CHECK(redone == (int)states.size() - 1);
    CHECK(copy.byte_count == (int)states.back().bytes.size());
    CHECK(same(table_bytes(copy), states.back().bytes.data(), states.back().bytes.size()));
}

// Why the key changed nothing, said on the status line until the next key,
// for the keys that say so: Ins, i, d or a on a full table, d or Del on a
// heading, u and r with nothing to undo or redo; an entry's key that does
// not fit. A new size of the terminal after the key is a key of its own,
// which nothing refuses.
static void check_refusal(int key, bool in_table, bool nothing_stepped, int count)
{
    if (phase != EDITING) return;
    Refusal want = REFUSED_NONE;
    if (nothing_stepped) want = key == 'u' || key == 'U' ? REFUSED_NO_UNDO : REFUSED_NO_REDO;
    bool on_heading = !is_record_line(last_map, last_editor.cur_row);
    if (in_table && inserts(key) && count == last_count) {
        want = insertion_of(key) == DUPLICATES && on_heading ? REFUSED_DUPLICATE_HEADING : REFUSED_TABLE_FULL;
        if (want == REFUSED_TABLE_FULL) CHECK(last_count >= INSERT_LIMIT);
    }
    if (in_table && key == extended_key(SCAN_DEL) && count == last_count) {
        CHECK(on_heading);
        want = REFUSED_DELETE_HEADING;
    }
    // The reasons of an entry's keys (a digit too many, a minus after the
    // start), of '+', '*' and the nudges, and of a key bound to nothing, are
    // checked by the unit tests; here a key that refuses nothing of the
    // above may say one of them, and nothing else.
    bool entry_reason = !resized && want == REFUSED_NONE && s.status.refused >= REFUSED_RESULT_BREAKS_RULE &&
                        s.status.refused <= REFUSED_UNBOUND_KEY;
    CHECK(entry_reason || s.status.refused == (resized ? REFUSED_NONE : want));
}

static bool moves_eye(int key)
{
    if (!is_extended(key)) return false;
    int scan = scan_code(key);
    return scan == SCAN_LEFT || scan == SCAN_RIGHT || scan == SCAN_UP || scan == SCAN_DOWN || scan == SCAN_PGUP ||
           scan == SCAN_PGDN || scan == SCAN_HOME;
}

// Between two keys at most one thing happened: one record inserted, one
// deleted, or one field of the record under the cursor stored; or, on u and
// r, one change undone or made again.
static void follow_table()
{
    const uint8_t* now = table_bytes(s.table);
    int count = s.table.record_count;
    // keys_read already counts the key about to be read.
    int key = keys_read > 1 ? keys_given[keys_read - 2] : 0;
    // The picture takes p, the eye's keys and the key that returns from it;
    // the help page ? or F1 and the key after it: none of them does
    // anything to the table.
    bool to_picture = picturing || helping;
    bool opens = phase == EDITING && !last_editor.entry.family;
    if (helping)
        helping = false;
    else if (picturing)
        picturing = moves_eye(key);
    else if (opens && (key == 'p' || key == 'P'))
        picturing = to_picture = true;
    else if (opens && (key == '?' || key == extended_key(SCAN_F1)))
        helping = to_picture = true;
    bool in_table = phase == EDITING && !last_editor.entry.family && !to_picture;
    // Opening one parts a run of nudges, and changes nothing else.
    if (to_picture) {
        static EditorState parted;
        memcpy(&parted, &last_editor, sizeof parted);
        parted.nudged = false;
        CHECK(memcmp(&s.editor, &parted, sizeof s.editor) == 0 || resized);
    }
    bool changed = count != last_count;
    // An entry's store stores even the value that was there; a relative entry only
    // an amount with a digit. A nudge stores when it is not refused, and
    // joins the change of the nudge before it, with no other key between.
    const Entry& was = last_editor.entry;
    bool amount = !was.relative || strpbrk(was.text, "0123456789") != nullptr;
    History& h = s.table.history;
    TableChange* latest = history_latest(h);
    int16_t counts[3] = {h.first, h.kept, h.done};
    bool history_moved = memcmp(counts, last_history, sizeof counts) != 0 ||
                         (latest && memcmp(&latest->after, &last_latest, sizeof last_latest) != 0);
    memcpy(last_history, counts, sizeof counts);
    if (latest) last_latest = latest->after;
    bool nudged = in_table && is_nudge(key) && is_record_line(last_map, last_editor.cur_row) && history_moved;
    bool joins = nudged && nudge_run;
    nudge_run = in_table && is_nudge(key) && (nudged || nudge_run);
    // Every key that ends an entry but Esc stores: Enter, and the moves,
    // which store before they move.
    bool new_change = changed || (was.family && !s.editor.entry.family && key != KEY_ESC && amount) || nudged;
    bool undo = key == 'u' || key == 'U';
    bool undo_or_redo = in_table && (undo || key == 'r' || key == 'R');
    bool stepped_any = false;
    if (undo_or_redo) {
        stepped_any = stepped(undo);
        new_change = false;
    } else if (count == last_count + 1) {
        CHECK(in_table && inserts(key));
        inserted(key);
    } else if (count == last_count - 1) {
        CHECK(in_table && key == extended_key(SCAN_DEL));
        deleted();
    } else {
        CHECK(count == last_count);
        int stores = 0;
        for (int i = 0; i < count; i++) {
            if (memcmp(slot(now, i), slot(last_bytes, i), RECORD_SIZE) == 0) continue;
            stored(i, nudged);
            stores++;
            changed = true;
        }
        CHECK(stores <= 1);
    }
    check_refusal(key, in_table, undo_or_redo && !stepped_any, count);
    if (joins)
        states[(size_t)at] = snapshot();
    else if (new_change)
        remember_change();
    if (changed) CHECK(s.editor.modified);
    CHECK(s.editor.modified || !last_editor.modified);  // never cleared
    // The remainder rides behind the last record.
    CHECK(s.table.byte_count == RECORD_SIZE * count + remainder_at_load);
    size_t loaded = original.size() < LOAD_MAX ? original.size() : LOAD_MAX;
    CHECK(same(now + RECORD_SIZE * count, original.data() + loaded - remainder_at_load, (size_t)remainder_at_load));
    memcpy(last_bytes, now, (size_t)s.table.byte_count);
    last_count = count;
    last_editor = s.editor;
    last_map = s.map;
    resized = false;
}

// ------------------------------------------------------------ between keys

// A terminal that changes its height: the console takes the new size, as
// the backend does, and then the key loop does what it does on KEY_RESIZED,
// which a headless console never reports.
static void resize_when_due()
{
    while (next_resize < resizes_at.size() && resizes_at[next_resize] <= keys_read) {
        next_resize++;
        if (phase != EDITING) continue;
        rows = rows == SCREEN_ROWS ? SCREEN_ROWS_MIN : SCREEN_ROWS;
        resized = true;
        con_resize(SCREEN_COLS, rows);
        s.status.refused = REFUSED_NONE;
        lay_out_view(s);
    }
}

static void check_all()
{
    check_map();
    check_cursor();
    check_screen(true);
    check_status_line(phase == DIALOG ? SAYS_DIALOG : SAYS_TABLE);
    follow_table();
}

static void between_keys()
{
    if (phase == OUTSIDE) return;
    if (phase == DIALOG) dialog_keys++;
    if (keys_read == 0) {  // the table was just drawn: nothing has happened yet
        last_editor = s.editor;
        last_map = s.map;
    }
    resize_when_due();
    keys_read++;
    check_all();
}

// ------------------------------------------------------------ the input

// The bytes the terminal sends, and the key counts where the height changes:
// the decoder is run over the bytes here, as the console will run it.
static uint8_t stream[60000];
static size_t stream_len;
static KeyDecoder decoder;

// The keys that write a file are left to the save tests: a save in the
// middle of the run would make the file at the end no longer the one
// checked, and W writes wherever the typed path leads. g opens a prompt of
// its own, whose digits and Enter would need a model of their own to
// follow; Space, c and C are to mark records, which changes what every
// other key acts on, and are left out until that model is written. A
// script with one of them is no input.
static bool left_out(int key)
{
    return key == KEY_CTRL_S || key == extended_key(SCAN_F2) || key == 'w' || key == 'W' || key == 'g' ||
           key == 'G' || key == ' ' || key == 'c' || key == 'C';
}

static bool send(const char* bytes, size_t n, int* keys_decoded)
{
    if (stream_len + n > sizeof stream) return false;
    for (size_t i = 0; i < n; i++) {
        stream[stream_len++] = (uint8_t)bytes[i];
        key_feed(decoder, (uint8_t)bytes[i]);
        while (key_queued(decoder)) {
            int key = key_take(decoder);
            if (left_out(key)) return false;
            keys_given.push_back(key);
            (*keys_decoded)++;
        }
    }
    return true;
}

static bool make_stream(const uint8_t* script, size_t script_len)
{
    // The keys, then enough to leave whatever state they left: an entry, a
    // half sequence, a 0 waiting for its scan code, the loop, the dialog.
    static const char way_out[] = "\r\x1b\r\x1b\r\x1b\r\x1b\r\x1by";
    stream_len = 0;
    resizes_at.clear();
    keys_given.clear();
    key_reset(decoder, KEYS_FROM_SCRIPT);
    int decoded = 0;
    for (size_t i = 0; i < script_len; i++) {
        const char* b = (const char*)&script[i];
        const char* key = script[i] < 0x80 ? b : alphabet[(script[i] - 0x80) % ALPHABET];
        if (!key)
            resizes_at.push_back(decoded);
        else if (!send(key, key == b ? 1 : strlen(key), &decoded))
            return false;
    }
    return send(way_out, sizeof way_out - 1, &decoded);
}

static int devnull;

// The console's signal handlers go in first and are taken out again:
// libFuzzer installs its own, which report the crashes, only where it finds none.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    devnull = open("/dev/null", O_WRONLY);
    con_open(devnull, devnull);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGTERM, SIGQUIT, SIGHUP}) signal(sig, SIG_DFL);
    con_key_hook = between_keys;
    return 0;
}

static void load(const uint8_t* file, size_t file_len)
{
    const char* path = scratch_path();
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    CHECK(fd >= 0 && write(fd, file, file_len) == (ssize_t)file_len);
    lseek(fd, 0, SEEK_SET);
    object_file_reset(s.file, path);
    s.file.handle = fd;
    CHECK(load_table(s.file, s.table) == 0);
    original.assign(file, file + file_len);
    remainder_at_load = s.table.byte_count % RECORD_SIZE;
    identity.clear();
    touched.clear();
    for (int i = 0; i < s.table.record_count; i++) {
        identity.push_back(i);
        touched.push_back(false);
    }
    memcpy(last_bytes, table_bytes(s.table), (size_t)s.table.byte_count);
    last_count = s.table.record_count;
    picturing = helping = false;
    states.clear();
    states.push_back(snapshot());
    at = 0;
    nudge_run = false;
    memset(last_history, 0, sizeof last_history);
    memset(&last_latest, 0, sizeof last_latest);
}

// The run as the program makes it: the editing phase, the dialog when the
// table was touched, the save on Y; a stop ends it where it came. True when saved.
static bool run()
{
    keys_read = 0;
    next_resize = 0;
    resized = false;
    found_right_valid = false;
    rows = SCREEN_ROWS;
    phase = EDITING;
    int stop = edit_table(s);
    phase = OUTSIDE;
    check_undo_all();
    if (stop || !s.editor.modified) return false;
    phase = DIALOG;
    dialog_keys = 0;
    int answer = save_dialog(s.editor, s.status);
    phase = OUTSIDE;
    CHECK(answer != KEY_RESIZED);  // only a terminal's size changes
    if (is_stop(answer)) return false;
    // The dialog gives back the table as it was under it, and leaves the
    // status line saying what its keys did.
    phase = EDITING;
    check_screen(false);
    check_status_line(SAYS_DIALOG);
    phase = OUTSIDE;
    if (answer != 'Y') return false;
    SaveResult r = save_table(s.file, s.table, s.kept);
    CHECK(r.error == 0 && !s.kept.kept);
    return true;
}

// The file afterwards: the original when not saved; else the table, with
// every record that no entry stored into equal to its original, then the
// bytes beyond the first 6120 as they were.
static void check_file(bool saved)
{
    CHECK(close_object_file(s.file) == 0);
    int fd = open(s.file.path, O_RDONLY);  // a save replaced the file
    CHECK(fd >= 0);
    std::vector<uint8_t> after(lseek(fd, 0, SEEK_END));
    CHECK(pread(fd, after.data(), after.size(), 0) == (ssize_t)after.size());
    close(fd);
    if (!saved) {
        CHECK(after == original);
        return;
    }
    const uint8_t* table = table_bytes(s.table);
    size_t tail = original.size() > LOAD_MAX ? original.size() - LOAD_MAX : 0;
    CHECK(after.size() == (size_t)s.table.byte_count + tail);
    CHECK(same(after.data(), table, (size_t)s.table.byte_count));
    CHECK(same(after.data() + s.table.byte_count, original.data() + (original.size() - tail), tail));
    for (int i = 0; i < s.table.record_count; i++) {
        if (touched[i]) continue;
        if (identity[i] >= 0)
            CHECK(memcmp(after.data() + RECORD_SIZE * i, original.data() + RECORD_SIZE * identity[i], RECORD_SIZE) == 0);
        else
            CHECK(after[RECORD_SIZE * i] == PLANE || after[RECORD_SIZE * i] == SPHERE);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    size_t file_len = (data[0] | data[1] << 8) % 7001;
    if (file_len > size - 2) file_len = size - 2;
    const uint8_t* file = data + 2;
    if (!make_stream(file + file_len, size - 2 - file_len)) return 0;

    load(file, file_len);
    int keys[2];
    CHECK(pipe(keys) == 0);
    CHECK(write(keys[1], stream, stream_len) == (ssize_t)stream_len);
    close(keys[1]);
    con_open(keys[0], devnull);
    bool saved = run();
    close(keys[0]);
    check_file(saved);
    return 0;
}

#pragma clang attribute pop
