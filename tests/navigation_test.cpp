// The key loop: where each key sequence leaves the cursor.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"

// Rows: 1 top, 2 PLANE heading, 3-4 planes, 5 separator, 6 SPHERE heading,
// 7-8 spheres, 9 bottom border.
static const std::string two_and_two = plane(1) + plane(2) + sphere(3) + sphere(4);

struct NavCase {
    const char* name;
    std::string table;
    std::string keys;
    int row, col, field;
};

static const NavCase nav_cases[] = {
    {"start on the PLANE heading", two_and_two, "", 2, 1, 0},
    {"Up on the PLANE heading", two_and_two, UP UP, 2, 1, 0},
    {"Down to the first plane", two_and_two, DOWN, 3, 1, 0},
    {"Down skips the separator", two_and_two, DOWN DOWN DOWN, 6, 1, 0},
    {"Up skips the separator", two_and_two, DOWN DOWN DOWN UP, 4, 1, 0},
    {"Down stops on the lowest line", two_and_two, repeat(DOWN, 12), 8, 1, 0},
    {"the column is kept: a plane's Normal y to a sphere's Radius", two_and_two, DOWN DOWN RIGHT RIGHT RIGHT RIGHT DOWN DOWN, 7,
     26, 3},
    {"field 14 to a sphere line is 12", two_and_two, DOWN DOWN + repeat(RIGHT, 14) + DOWN DOWN, 7, 77, 12},
    {"and back on a plane's field 14", two_and_two, DOWN DOWN + repeat(RIGHT, 14) + DOWN DOWN UP UP, 4, 77, 14},
    {"a heading keeps the field", two_and_two, DOWN DOWN + repeat(RIGHT, 14) + DOWN, 6, 1, 14},
    {"Up to the heading and back", two_and_two, DOWN + repeat(RIGHT, 9) + UP, 2, 1, 9},
    {"back to field 9", two_and_two, DOWN + repeat(RIGHT, 9) + UP DOWN, 3, 57, 9},
    {"Right stops on the last field", two_and_two, DOWN + repeat(RIGHT, 20), 3, 77, 14},
    {"Right stops on a sphere's last field", two_and_two, repeat(DOWN, 4) + repeat(RIGHT, 20), 7, 77, 12},
    {"Left stops on field 0", two_and_two, DOWN LEFT LEFT, 3, 1, 0},
    {"Left and Right on a heading change nothing", two_and_two, DOWN RIGHT RIGHT RIGHT UP LEFT LEFT RIGHT DOWN, 3,
     26, 3},
    {"other extended keys do nothing", two_and_two, DOWN RIGHT "\x1bOP\x1b[24~", 3, 9, 1},
    {"other bytes are dropped", two_and_two, DOWN RIGHT "~z,\x08\x7f\xff\x01", 3, 9, 1},
    {"a digit on a heading does nothing", two_and_two, "5-.", 2, 1, 0},
    {"empty table: Down to the SPHERE heading", "", DOWN, 4, 1, 0},
    {"empty table: Down stays there", "", DOWN DOWN, 4, 1, 0},
    {"empty table: Up returns", "", DOWN DOWN UP, 2, 1, 0},
    {"no planes: Up from the SPHERE heading", sphere(1), DOWN UP, 2, 1, 0},
    {"no spheres: the SPHERE heading is lowest", plane(1), repeat(DOWN, 5), 5, 1, 0},
    {"an entry advances the field", two_and_two, DOWN "5\r", 3, 9, 1},
    {"an abandoned entry advances too", two_and_two, DOWN "5" ESC, 3, 9, 1},
    {"an entry on the last field stays", two_and_two, DOWN + repeat(RIGHT, 14) + "7\r", 3, 77, 14},
    {"scan codes spelled as 0 and a byte", two_and_two, std::string("\0P\0P\0M", 6), 4, 9, 1},
};

TEST(Navigation, Table)
{
    for (const NavCase& c : nav_cases) {
        edit(c.table, c.keys + ESC);
        EXPECT_EQ(ts().editor.cur_row, c.row) << c.name;
        EXPECT_EQ(ts().editor.cur_col, c.col) << c.name;
        EXPECT_EQ(ts().editor.cur_field, c.field) << c.name;
        EXPECT_EQ(con_col(), c.col) << c.name;  // the console cursor is where the editor says
        EXPECT_EQ(con_row(), c.row) << c.name;
    }
}

TEST(Navigation, ModifiedOnlyByAnEntry)
{
    edit(two_and_two, "5" DOWN DOWN DOWN "7" ESC);
    EXPECT_EQ(ts().editor.modified, 0);
    edit(two_and_two, DOWN "7" ESC ESC);  // abandoned, still touched
    EXPECT_EQ(ts().editor.modified, 1);
    edit(two_and_two, ESC);
    EXPECT_EQ(ts().editor.modified, 0);
}

// Up and Down keep the column, not the field's number: every field of a
// plane down to a sphere and back, and of a sphere up to a plane and back.
// A sphere's line has no Normal: under a plane's normal components it lands
// on the Radius, the nearest field to their left, and the plane's field
// comes back on the way up again.
TEST(Navigation, ColumnKeptAcrossKinds)
{
    const LineLayout& planes = line_layout(ROW_PLANE);
    const LineLayout& spheres = line_layout(ROW_SPHERE);
    auto nearest_left = [](const LineLayout& layout, int col) {
        int field = 0;
        while (field + 1 < layout.count && layout.fields[field + 1].column <= col) field++;
        return field;
    };
    for (int f = 0; f < planes.count; f++) {
        // The second plane (row 4), its field f, down past the SPHERE heading to the first sphere (row 7).
        edit(two_and_two, DOWN DOWN + repeat(RIGHT, f) + DOWN DOWN + ESC);
        int s_field = nearest_left(spheres, planes.fields[f].column);
        EXPECT_EQ(ts().editor.cur_row, 7) << "plane field " << f;
        EXPECT_EQ(ts().editor.cur_field, s_field) << "plane field " << f;
        EXPECT_EQ(ts().editor.cur_col, spheres.fields[s_field].column) << "plane field " << f;
        edit(two_and_two, DOWN DOWN + repeat(RIGHT, f) + DOWN DOWN UP UP + ESC);
        EXPECT_EQ(ts().editor.cur_row, 4) << "plane field " << f << " and back";
        EXPECT_EQ(ts().editor.cur_field, f) << "plane field " << f << " and back";
        EXPECT_EQ(con_col(), planes.fields[f].column) << "plane field " << f << " and back";
    }
    for (int f = 0; f < spheres.count; f++) {
        edit(two_and_two, repeat(DOWN, 4) + repeat(RIGHT, f) + UP UP + ESC);
        int p_field = nearest_left(planes, spheres.fields[f].column);
        EXPECT_EQ(ts().editor.cur_row, 4) << "sphere field " << f;
        EXPECT_EQ(ts().editor.cur_field, p_field) << "sphere field " << f;
        EXPECT_EQ(planes.fields[p_field].column, spheres.fields[f].column) << "a sphere's column is a plane's too";
        edit(two_and_two, repeat(DOWN, 4) + repeat(RIGHT, f) + UP UP DOWN DOWN + ESC);
        EXPECT_EQ(ts().editor.cur_row, 7) << "sphere field " << f << " and back";
        EXPECT_EQ(ts().editor.cur_field, f) << "sphere field " << f << " and back";
    }
    // Where an entry left the cursor, and where Ins put it, is the column wanted.
    edit(two_and_two, DOWN + repeat(RIGHT, 5) + "1\r" DOWN DOWN DOWN + ESC);  // Normal z stored: on to Reflectance red
    EXPECT_EQ(ts().editor.cur_row, 7);
    EXPECT_EQ(ts().editor.cur_col, 45);
    edit(two_and_two, DOWN + repeat(RIGHT, 5) + INS DOWN + ESC);  // Ins: column 1 of the new line
    EXPECT_EQ(ts().editor.cur_col, 1);
}

// A value typed after the moves shows where they went. Keys from a pipe, the
// file saved, its listing against the listing of the bytes expected.
#define TAB "\t"
#define SHIFT_TAB "\x1b[Z"

struct Stored {
    int record, field;  // record index in the file, field of its line
    int value;
};

// The bytes with these values stored, each as its field's family holds it.
static std::string stored_into(std::string bytes, std::initializer_list<Stored> values)
{
    for (const Stored& s : values) {
        int kind = (uint8_t)bytes[RECORD_SIZE * s.record];
        const Field& f = line_layout(kind).fields[s.field];
        char* at = &bytes[RECORD_SIZE * s.record + f.offset];
        if (f.family->real) {
            double v = s.value;
            memcpy(at, &v, sizeof v);
        } else {
            int16_t v = (int16_t)s.value;
            memcpy(at, &v, sizeof v);
        }
    }
    return bytes;
}

TEST(Navigation, MovesFromAPipeAgainstTheListing)
{
    // Lines: 3-5 planes (records 0-2), 6 separator, 7 SPHERE heading, 8-9 spheres (3-4).
    const std::string three_and_two = plane(1) + plane(2) + plane(3) + sphere(4) + sphere(5);
    const std::string planes = plane(1) + plane(2), spheres = sphere(1) + sphere(2);
    const std::string blank_plane = record_bytes({2, {0, 0, 0, 0, 0, 0}, {}});
    const std::string blank_sphere = record_bytes({1, {0, 0, 0, 0, 63, 63}, {}});
    struct Case {
        const char* name;
        std::string table, keys, expected;
    } cases[] = {
        {"Tab goes to the next field", three_and_two, DOWN TAB "5\r", stored_into(three_and_two, {{0, 1, 5}})},
        {"Enter outside an entry goes to the next field", three_and_two, DOWN "\r\r5\r",
         stored_into(three_and_two, {{0, 2, 5}})},
        {"Shift-Tab goes back", three_and_two, DOWN TAB TAB SHIFT_TAB "5\r", stored_into(three_and_two, {{0, 1, 5}})},
        {"Shift-Tab on the first field stays", three_and_two, DOWN SHIFT_TAB "5\r",
         stored_into(three_and_two, {{0, 0, 5}})},
        {"Tab on the last field stays", three_and_two, DOWN + repeat(TAB, 15) + "5\r",
         stored_into(three_and_two, {{0, 14, 5}})},
        {"Down in an entry stores, then moves down", three_and_two, DOWN "5" DOWN "6\r",
         stored_into(three_and_two, {{0, 0, 5}, {1, 0, 6}})},
        {"Up in an entry", three_and_two, DOWN DOWN "5" UP "6\r", stored_into(three_and_two, {{1, 0, 5}, {0, 0, 6}})},
        {"Left in an entry: no move after the store", three_and_two, DOWN RIGHT "5" LEFT "6\r",
         stored_into(three_and_two, {{0, 1, 5}, {0, 0, 6}})},
        {"Right in an entry", three_and_two, DOWN "5" RIGHT "6\r", stored_into(three_and_two, {{0, 0, 5}, {0, 1, 6}})},
        {"Tab in an entry moves one field", three_and_two, DOWN "5" TAB "6\r",
         stored_into(three_and_two, {{0, 0, 5}, {0, 1, 6}})},
        {"Shift-Tab in an entry", three_and_two, DOWN RIGHT "5" SHIFT_TAB "6\r",
         stored_into(three_and_two, {{0, 1, 5}, {0, 0, 6}})},
        {"Home in an entry", three_and_two, DOWN DOWN "5" HOME "6\r", stored_into(three_and_two, {{1, 0, 5}, {0, 0, 6}})},
        {"End in an entry", three_and_two, DOWN "5" END "6\r", stored_into(three_and_two, {{0, 0, 5}, {4, 0, 6}})},
        {"PgUp in an entry", three_and_two, END "5" PGUP "6\r", stored_into(three_and_two, {{4, 0, 5}, {0, 0, 6}})},
        {"PgDn in an entry", three_and_two, DOWN "5" PGDN "6\r", stored_into(three_and_two, {{0, 0, 5}, {4, 0, 6}})},
        // Home, End, PgUp and PgDn on a table in view: the first and the last record, at the wanted column.
        {"Home from a sphere", three_and_two, END RIGHT HOME "7\r", stored_into(three_and_two, {{0, 1, 7}})},
        {"End from the PLANE heading", three_and_two, END "7\r", stored_into(three_and_two, {{4, 0, 7}})},
        {"End keeps the column", three_and_two, DOWN RIGHT RIGHT RIGHT END "7\r", stored_into(three_and_two, {{4, 3, 7}})},
        {"a second Home: the PLANE heading", three_and_two, END HOME HOME DOWN "7\r",
         stored_into(three_and_two, {{0, 0, 7}})},
        {"Home, a key, Home: the first record again", three_and_two, END HOME RIGHT HOME DOWN "7\r",
         stored_into(three_and_two, {{1, 1, 7}})},
        {"PgDn from the PLANE heading", three_and_two, PGDN "7\r", stored_into(three_and_two, {{4, 0, 7}})},
        {"PgUp from a sphere", three_and_two, END PGUP "7\r", stored_into(three_and_two, {{0, 0, 7}})},
        {"no spheres: End to the last plane", planes, END "7\r", stored_into(planes, {{1, 0, 7}})},
        {"no planes: Home to the first sphere", spheres, END HOME "7\r", stored_into(spheres, {{0, 0, 7}})},
        // No record: Home on the PLANE heading, End on the SPHERE heading, where Ins adds one of each kind.
        {"empty: End, then Ins", "", END INS, blank_sphere},
        {"empty: End, Home, then Ins", "", END HOME INS, blank_plane},
    };
    const std::string dir = temp_dir(), path = dir + "/scene.obj", want = dir + "/want.obj";
    for (const Case& c : cases) {
        write_file(path, c.table);
        RunResult r = run_kelmo({path}, " " + c.keys + ESC "y");
        EXPECT_EQ(r.status, 0) << c.name;
        write_file(want, c.expected);
        EXPECT_EQ(run_kelmo({"--list", path}, "").out, run_kelmo({"--list", want}, "").out) << c.name;
    }
}
