#include "ui/table_view.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "model/fields.h"
#include "ui/glyphs.h"
#include "ui/palette.h"

constexpr int TABLE_WIDTH = 80;
constexpr uint8_t LIT_ATTR = LIT_BG << 4 | LIT_FG;

// Formats as printf and writes at the cursor, but never into column 80:
// a value too wide for its field (only a file brings them) must not wrap
// into the next row.
static void draw_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void draw_text(const char* format, ...)
{
    static char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (const char* p = text; *p && con_col() < TABLE_WIDTH; p++) con_putc((unsigned char)*p);
}

// A group opens at its column, after the bar that parts it from the last.
static void open_group(const Field& f, int row)
{
    if (f.column == 1) {
        con_goto(1, row);
        return;
    }
    con_goto(f.column - 1, row);
    con_putc(BOX_VERTICAL);
}

// The table's 80 columns of the row blank in the current colours; a wider
// screen keeps its own colour to their right.
static void start_line(int row)
{
    con_goto(1, row);
    for (int col = 1; col < TABLE_WIDTH; col++) con_putc(' ');
    const uint8_t cell[2] = {' ', con.attr};
    con_restore_rect(TABLE_WIDTH, row, TABLE_WIDTH, row, cell);
    con_goto(1, row);
}

constexpr int VALUE_TEXT_MAX = 32;

// A real in its field's width exactly, as its format spells it when that
// fits; a file's value that does not (only a file brings them) loses
// decimals, down to none, then goes to the exponent form with the most
// digits that fit, else fills the field with '*': it never runs into the
// next field. Infinities and NaNs read as such.
static void fit_real(const Field& f, double v, char text[VALUE_TEXT_MAX])
{
    int width = f.family->width;
    if (!std::isfinite(v)) {
        snprintf(text, VALUE_TEXT_MAX, "%*s", width, std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf");
        return;
    }
    for (int decimals = atoi(strchr(f.format, '.') + 1); decimals >= 0; decimals--)
        if (snprintf(text, VALUE_TEXT_MAX, "%*.*f", width, decimals, v) <= width) return;
    for (int digits = width; digits >= 0; digits--)
        if (snprintf(text, VALUE_TEXT_MAX, "%*.*e", width, digits, v) <= width) return;
    memset(text, '*', (size_t)width);
    text[width] = 0;
}

// An integer in its format (its blank before it, inside a group, and 3
// columns); one wider fills them with '*'.
static void fit_integer(const Field& f, int16_t v, char text[VALUE_TEXT_MAX])
{
    int width = (f.format[0] == ' ') + f.family->width;
    if (snprintf(text, VALUE_TEXT_MAX, f.format, v) <= width) return;
    snprintf(text, VALUE_TEXT_MAX, "%s%.*s", f.format[0] == ' ' ? " " : "", (int)f.family->width, "******");
}

// A record line: every field's value in its format, the values of a group
// one after another, each group at its column.
static void draw_record_line(const ObjectRecord& r, int row, int kind)
{
    const LineLayout& layout = line_layout(kind);
    start_line(row);
    for (int i = 0; i < layout.count; i++) {
        const Field& f = layout.fields[i];
        if (f.heading) open_group(f, row);
        char text[VALUE_TEXT_MAX];
        if (f.family->real)
            fit_real(f, field_real(r, f), text);
        else
            fit_integer(f, field_integer(r, f), text);
        draw_text("%s", text);
    }
}

void draw_plane_line(const ObjectRecord& r, int row) { draw_record_line(r, row, PLANE); }
void draw_sphere_line(const ObjectRecord& r, int row) { draw_record_line(r, row, SPHERE); }

static void draw_heading(int kind, int row)
{
    const LineLayout& layout = line_layout(kind);
    start_line(row);
    for (int i = 0; i < layout.count; i++) {
        const Field& f = layout.fields[i];
        if (!f.heading) continue;
        open_group(f, row);
        draw_text("%s", f.heading);
    }
}

// The 80th cell is placed, not written: on the screen's last row, writing it
// would scroll the screen and part the rows from the lines.
static void draw_border(uint8_t junction, int row)
{
    start_line(row);
    int bar = 0;
    for (int col = 1; col < TABLE_WIDTH; col++) {
        bool at_bar = bar < 4 && col == BAR_COLUMNS[bar];
        con_putc(at_bar ? junction : (uint8_t)BOX_HORIZONTAL);
        if (at_bar) bar++;
    }
    const uint8_t cell[2] = {BOX_HORIZONTAL, con.attr};
    con_restore_rect(TABLE_WIDTH, row, TABLE_WIDTH, row, cell);
}

// A marked record's line in its own colours, bars and all; the colours
// are the table's again after it.
static void draw_line(const RowMap& map, const RecordTable& t, int line, int row)
{
    int kind = line_kind(map, line);
    if (is_record_line(map, line) && t.marked[line_record(map, line)]) {
        con_bg(MARKED_BG);
        con_fg(MARKED_FG);
        draw_record_line(t.records[line_record(map, line)], row, kind == ROW_PLANE ? PLANE : SPHERE);
        con_bg(TABLE_BG);
        con_fg(TABLE_FG);
        return;
    }
    if (kind == ROW_PLANE) draw_plane_line(t.records[line_record(map, line)], row);
    if (kind == ROW_SPHERE) draw_sphere_line(t.records[line_record(map, line)], row);
    if (kind == ROW_HEADING) draw_heading(line == 2 ? PLANE : SPHERE, row);
    if (kind == ROW_NONE) draw_border(line == 1 ? BOX_DOWN : line == map.line_count + 1 ? BOX_UP : BOX_CROSS, row);
}

// An entry under way: its field blank in red, the text typed so far. A
// relative entry's sign comes first; when the sign and the amount are wider
// than the field, the field shows their end, so that nothing spills onto a
// bar or the next field.
static void draw_entry(const Entry& entry, int row)
{
    con_fg(ENTRY_FG);
    con_bg(ENTRY_BG);
    con_goto(entry.field_col, row);
    for (int i = 0; i < entry.family->width; i++) con_putc(' ');
    con_goto(entry.field_col, row);
    char shown[sizeof entry.text + 1];
    int len = 0;
    if (entry.relative) shown[len++] = entry.relative;
    for (int i = 0; i < entry.text_len; i++) shown[len++] = entry.text[i];
    for (int i = len > entry.family->width ? len - entry.family->width : 0; i < len; i++)
        con_putc((unsigned char)shown[i]);
    con_bg(TABLE_BG);
    con_fg(TABLE_FG);
}

// The field under the cursor lit, in its printed width; the one lit before
// (wherever it was) no longer: it takes again the colours of its line,
// which the line's last cell, never lit, keeps. Nothing is lit on a heading
// or during an entry, whose red field marks it.
static void light_cursor_field(const EditorState& e, const RowMap& map)
{
    for (int row = 1; row <= e.height; row++)
        for (int x = 1; x <= TABLE_WIDTH; x++)
            if (con.cell[row - 1][x - 1].attr == LIT_ATTR) con_paint(x, row, 1, con.cell[row - 1][TABLE_WIDTH - 1].attr);
    if (e.entry.family || !is_record_line(map, e.cur_row)) return;
    const Field& f = line_layout(line_kind(map, e.cur_row)).fields[e.cur_field];
    con_paint(f.column, screen_row(e, e.cur_row), f.family->width, LIT_ATTR);
}

static void place_cursor(const EditorState& e)
{
    int col = e.entry.family ? echo_col(e.entry) : e.cur_col;
    con_goto(col, screen_row(e, e.cur_row));
}

static void draw_cursor_line(const EditorState& e, const RowMap& map, const RecordTable& t)
{
    int row = screen_row(e, e.cur_row);
    con_bg(TABLE_BG);
    con_fg(TABLE_FG);
    draw_line(map, t, e.cur_row, row);
    if (e.entry.family) draw_entry(e.entry, row);
}

void draw_screen(const EditorState& e, const RowMap& map, const RecordTable& t)
{
    con_bg(SCREEN_BG);
    con_clear();
    con_bg(TABLE_BG);
    con_fg(TABLE_FG);
    int last = map.line_count + 1;
    for (int row = 1; row <= e.height && e.top + row - 1 <= last; row++) draw_line(map, t, e.top + row - 1, row);
    if (e.entry.family) draw_entry(e.entry, screen_row(e, e.cur_row));
    light_cursor_field(e, map);
}

void show_change(const EditorState& e, const RowMap& map, const RecordTable& t, Redraw redraw)
{
    if (redraw == REDRAW_NONE) return;
    if (redraw == REDRAW_ALL) draw_screen(e, map, t);
    if (redraw == REDRAW_LINE) draw_cursor_line(e, map, t);
    // The rest of the line shows its record already: only the field changes.
    if (redraw == REDRAW_ENTRY) draw_entry(e.entry, screen_row(e, e.cur_row));
    if (redraw != REDRAW_ALL) light_cursor_field(e, map);
    place_cursor(e);
}
