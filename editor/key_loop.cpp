// The key loop: cursor movement over headings, record lines and fields,
// numeric entry on a record line, Ins and Del, and Esc to leave.
#include <cstddef>

#include "console/console.h"
#include "editor/editor.h"

// Shared with Ins and Del in records.cpp. cur_row and cur_col count from 1 as on the screen;
// cur_field counts from 0 and indexes the column and target tables.
EditorState editor;

enum : uint8_t {
    KEY_ESC = 27,
    SCAN_UP = 72,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_DOWN = 80,
    SCAN_INS = 82,
    SCAN_DEL = 83,
};

// Entry i must stand for the same field as entry i of plane_targets, since cur_field indexes both.
const int16_t plane_columns[PLANE_FIELDS] = {1, 9, 17, 26, 32, 38, 45, 49, 53, 57, 61, 65, 69, 73, 77};
const int16_t sphere_columns[SPHERE_FIELDS] = {1, 9, 17, 26, 45, 49, 53, 57, 61, 65, 69, 73, 77};

// Byte offsets in steps of 8-byte reals and 2-byte integers: REAL(3) lies 24 bytes past the start
// of reals.
#define REAL(i) (int16_t)(offsetof(ObjectRecord, reals) + 8 * (i))
#define INTEGER(field, i) (int16_t)(offsetof(ObjectRecord, field) + 2 * (i))

// A PLANE line shows its point location (reals 3-5) before its normal (0-2).
const FieldTarget plane_targets[PLANE_FIELDS] = {
    {REAL(3), enter_position},         {REAL(4), enter_position},         {REAL(5), enter_position},
    {REAL(0), enter_normal},           {REAL(1), enter_normal},           {REAL(2), enter_normal},
    {INTEGER(reflectance, 0), enter_percent}, {INTEGER(reflectance, 1), enter_percent},
    {INTEGER(reflectance, 2), enter_percent}, {INTEGER(diffusion, 0), enter_percent},
    {INTEGER(diffusion, 1), enter_percent},   {INTEGER(diffusion, 2), enter_percent},
    {INTEGER(luminance, 0), enter_level},     {INTEGER(luminance, 1), enter_level},
    {INTEGER(luminance, 2), enter_level},
};

// Reals 4 and 5 of a sphere have no entry here, so no key reaches them; fill_blank gives them
// their value in a new record.
const FieldTarget sphere_targets[SPHERE_FIELDS] = {
    {REAL(0), enter_position},         {REAL(1), enter_position},         {REAL(2), enter_position},
    {REAL(3), enter_radius},
    {INTEGER(reflectance, 0), enter_percent}, {INTEGER(reflectance, 1), enter_percent},
    {INTEGER(reflectance, 2), enter_percent}, {INTEGER(diffusion, 0), enter_percent},
    {INTEGER(diffusion, 1), enter_percent},   {INTEGER(diffusion, 2), enter_percent},
    {INTEGER(luminance, 0), enter_level},     {INTEGER(luminance, 1), enter_level},
    {INTEGER(luminance, 2), enter_level},
};

static int cursor_kind() { return row_kind_at(editor.cur_row); }

// Column and field on the line the cursor has just reached.
static void settle_field()
{
    int kind = cursor_kind();
    if (kind == ROW_PLANE) {
        if (editor.cur_field > PLANE_FIELDS - 1) editor.cur_field = PLANE_FIELDS - 1;
        editor.cur_col = plane_columns[editor.cur_field];
    } else if (kind == ROW_SPHERE) {
        // cur_field carries over from line to line and may be too high for this one: field 14 of a
        // PLANE becomes field 12 here, column 77 in both.
        if (editor.cur_field > SPHERE_FIELDS - 1) editor.cur_field = SPHERE_FIELDS - 1;
        editor.cur_col = sphere_columns[editor.cur_field];
    } else {
        // cur_field is left alone, so the field is remembered while the cursor crosses a heading.
        editor.cur_col = 1;
    }
}

static void move_up()
{
    editor.cur_row--;
    if (cursor_kind() == ROW_NONE) editor.cur_row--;  // skip a border or the separator
    if (editor.cur_row < 2) editor.cur_row = 2;
    settle_field();
}

static void move_down()
{
    editor.cur_row++;
    // This limit comes before the skip: line_count is the last line above the bottom border, so
    // the skip can meet only the separator, which has the SPHERE heading right below it.
    if (editor.cur_row > row_map.line_count) editor.cur_row = row_map.line_count;
    if (cursor_kind() == ROW_NONE) editor.cur_row++;  // skip the separator
    settle_field();
}

// Left and right stay on the line; on a heading they change nothing.
static void move_field(int step)
{
    int kind = cursor_kind();
    if (kind != ROW_PLANE && kind != ROW_SPHERE) return;
    int last = kind == ROW_PLANE ? PLANE_FIELDS - 1 : SPHERE_FIELDS - 1;
    int field = editor.cur_field + step;
    if (field < 0) field = 0;
    if (field > last) field = last;
    editor.cur_field = (int16_t)field;
    settle_field();
}

static void move_left() { move_field(-1); }
static void move_right() { move_field(+1); }

struct ExtendedKey {
    uint8_t scan;
    void (*action)();
};

static const ExtendedKey extended_keys[] = {
    {SCAN_UP, move_up},       {SCAN_DOWN, move_down},     {SCAN_LEFT, move_left},
    {SCAN_RIGHT, move_right}, {SCAN_INS, insert_record},  {SCAN_DEL, delete_record},
};

static void act_on_extended(int scan)
{
    for (const ExtendedKey& k : extended_keys)
        if (k.scan == scan) k.action();
    con_goto(editor.cur_col, editor.cur_row);
}

static bool starts_entry(int k) { return (k >= '0' && k <= '9') || k == '-' || k == '.'; }

static void numeric_entry(int k)
{
    int kind = cursor_kind();
    // The loop has already taken the first key from the console, so it is put back for the field's
    // entry routine to read.
    con_ungetkey(k);
    editor.modified = 1;
    ObjectRecord* record = &table.records[row_record_at(editor.cur_row)];
    const FieldTarget& target = kind == ROW_PLANE ? plane_targets[editor.cur_field] : sphere_targets[editor.cur_field];
    if (kind == ROW_PLANE)
        cur_plane = record;
    else
        cur_sphere = record;
    con_fg(15);
    con_bg(4);
    target.enter(reinterpret_cast<uint8_t*>(record) + target.offset);
    con_bg(1);
    con_fg(15);
    if (kind == ROW_PLANE)
        draw_plane_line();
    else
        draw_sphere_line();
    // Goes on to the next field, ready for its value; on the last field of the line the cursor
    // stays there.
    move_right();
    con_goto(editor.cur_col, editor.cur_row);
}

void run_editor()
{
    for (;;) {
        int k = con_getkey();
        if (k == KEY_ESC) return;
        if (is_extended(k)) {
            act_on_extended(scan_code(k));
        } else if (starts_entry(k)) {
            // The check belongs here because numeric_entry takes whatever is not a PLANE for a
            // SPHERE, and a heading has no record to edit.
            int kind = cursor_kind();
            if (kind == ROW_PLANE || kind == ROW_SPHERE) numeric_entry(k);
        }
    }
}

void edit_table()
{
    editor.modified = 0;
    build_row_map();
    draw_screen();
    editor.cur_col = 1;
    editor.cur_row = 2;
    editor.cur_field = 0;
    con_goto(editor.cur_col, editor.cur_row);
    run_editor();
}
