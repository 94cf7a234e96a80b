#include "ui/status_line.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "model/fields.h"
#include "model/real_text.h"
#include "ui/palette.h"

constexpr uint8_t STATUS_ATTR = STATUS_BG << 4 | STATUS_FG;
constexpr int STATUS_TEXT_MAX = 128;

void status_line_reset(StatusLine& s, const char* name, bool read_only)
{
    s.name = name ? name : "";
    s.read_only = read_only;
    s.refused = REFUSED_NONE;
    s.note[0] = '\0';
    s.message[0] = '\0';
}

static const char* refusal_text(Refusal r)
{
    switch (r) {
    case REFUSED_TABLE_FULL: return "The table is full: 90 records";
    case REFUSED_DELETE_HEADING: return "Del deletes a record: this line is a heading";
    case REFUSED_NO_UNDO: return "Nothing to undo";
    case REFUSED_NO_REDO: return "Nothing to redo";
    case REFUSED_NONE: break;
    }
    return "";
}

// The field's value as the listing spells it: every bit told.
static void stored_value(const Field& f, const ObjectRecord& r, char text[REAL_TEXT_MAX])
{
    if (f.family->real)
        real_text(field_real(r, f), text);
    else
        snprintf(text, REAL_TEXT_MAX, "%d", field_integer(r, f));
}

static const char* kind_name(int kind) { return kind == ROW_PLANE ? "PLANE" : "SPHERE"; }

// The lines of one kind, and the place of this one among them (from 1).
static int lines_of_kind(const RowMap& map, int kind, int line, int* place)
{
    int count = 0;
    for (int l = 1; l <= map.line_count; l++)
        if (line_kind(map, l) == kind) {
            count++;
            if (l == line) *place = count;
        }
    return count;
}

static void cursor_text(const EditorState& e, const RowMap& map, const RecordTable& t, char text[STATUS_TEXT_MAX])
{
    int kind = line_kind(map, e.cur_row);
    if (kind != ROW_PLANE && kind != ROW_SPHERE) {
        int shows = e.cur_row == 2 ? ROW_PLANE : ROW_SPHERE;
        int place = 0, count = lines_of_kind(map, shows, 0, &place);
        snprintf(text, STATUS_TEXT_MAX, "%s section: %d record%s", kind_name(shows), count, count == 1 ? "" : "s");
        return;
    }
    const Field& f = line_layout(kind).fields[e.cur_field];
    int record = line_record(map, e.cur_row);
    char value[REAL_TEXT_MAX];
    stored_value(f, t.records[record], value);
    if (e.entry.family) {
        snprintf(text, STATUS_TEXT_MAX, "%s  stored %s  Enter stores, Esc abandons", f.name, value);
        return;
    }
    int place = 0, count = lines_of_kind(map, kind, e.cur_row, &place);
    snprintf(text, STATUS_TEXT_MAX, "%s %d/%d  record %d  %s  %s", kind_name(kind), place, count, record + 1, f.name,
             value);
}

// The status row's cells (character, attribute), all blank, to be written
// into and put on the screen whole.
static uint8_t* blank_status_row()
{
    static uint8_t cells[CON_COLS_MAX * 2];
    for (int x = 0; x < con.cols; x++) cells[2 * x] = ' ', cells[2 * x + 1] = STATUS_ATTR;
    return cells;
}

// Left text from the left edge, right text to the right edge, each with a
// blank before it and two between them. The left text is never cut (the
// longest fits 80 columns); the name gives way first, cut from its start
// behind '<', then the flags.
static void draw_status(const char* left, const EditorState& e, const StatusLine& s)
{
    static char flags[STATUS_TEXT_MAX];
    int cols = con.cols, left_len = (int)strlen(left);
    snprintf(flags, sizeof flags, "%s%s", e.modified ? "modified  " : "", s.read_only ? "read-only  " : "");
    int room = cols - 1 - left_len - 2 - 1;  // for the right text
    const char* name = s.name ? s.name : "";
    int flags_len = (int)strlen(flags), name_len = (int)strlen(name);
    if (flags_len > room) flags_len = 0;
    int name_room = room - flags_len;
    bool cut = name_len > name_room && name_room > 1;
    int shown_len = name_len <= name_room ? name_len : cut ? name_room - 1 : 0;
    if (shown_len == 0 && flags_len > 0) flags_len -= 2;  // no name after them: no blanks either
    uint8_t* cells = blank_status_row();
    for (int i = 0; i < left_len && 1 + i < cols; i++) cells[2 * (1 + i)] = (uint8_t)left[i];
    int x = cols - 1 - (flags_len + cut + shown_len);
    for (int i = 0; i < flags_len; i++) cells[2 * x++] = (uint8_t)flags[i];
    if (cut) cells[2 * x++] = '<';
    // A byte that is not printable ASCII would show as another glyph.
    for (const char* p = name + name_len - shown_len; *p; p++)
        cells[2 * x++] = *p >= ' ' && *p <= '~' ? (uint8_t)*p : '?';
    con_restore_rect(1, con.rows, cols, con.rows, cells);
}

void draw_table_status(const EditorState& e, const RowMap& map, const RecordTable& t, const StatusLine& s)
{
    static char left[sizeof s.message + STATUS_TEXT_MAX];
    if (s.message[0])
        snprintf(left, sizeof left, "%s", s.message);
    else if (s.refused != REFUSED_NONE)
        snprintf(left, sizeof left, "%s", refusal_text(s.refused));
    else
        cursor_text(e, map, t, left);
    if (s.note[0]) {
        size_t n = strlen(left);
        snprintf(left + n, sizeof left - n, "  %s", s.note);
    }
    draw_status(left, e, s);
}

void draw_dialog_status(const EditorState& e, const StatusLine& s, bool refused)
{
    draw_status(refused ? "Only Y, N or Esc answer the question" : "Y saves, N leaves unsaved, Esc returns to the table",
                e, s);
}

void draw_plain_status(const char* text)
{
    uint8_t* cells = blank_status_row();
    for (int i = 0; text[i] && 1 + i < con.cols - 1; i++) cells[2 * (1 + i)] = (uint8_t)text[i];
    con_restore_rect(1, con.rows, con.cols, con.rows, cells);
}
