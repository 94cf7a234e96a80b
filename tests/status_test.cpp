// The status line and the lit field, cell by cell, at the sizes a terminal
// may have, and the view laid out again when the size changes.
#include <gtest/gtest.h>

#include "app/session.h"
#include "tests/editor_helpers.h"

namespace {

constexpr char LIT = 0x30, TABLE = 0x1F, STATUS = 0x70;

// The editing phase on a console of this size, with these keys; the run
// ends when the keys do.
void edit_at(const std::string& table, const std::string& keys, int cols = 80, int rows = 25,
             const char* name = "scene.obj", bool read_only = false)
{
    set_table(table);
    open_console_with_keys(keys);
    con_resize(cols, rows);
    ts().file.path = name;
    ts().file.read_only = read_only;
    edit_table(ts());
}

std::string row_text(int y, int cols = 80)
{
    std::string s;
    for (int x = 0; x < cols; x++) s += (char)con.cell[y - 1][x].ch;
    return s;
}

std::string row_attrs(int y, int cols = 80)
{
    std::string s;
    for (int x = 0; x < cols; x++) s += (char)con.cell[y - 1][x].attr;
    return s;
}

// The whole status line: LEFT from column 2, RIGHT ending one column short
// of the last, blanks between, all black on light grey.
void expect_status(const std::string& left, const std::string& right, const std::string& what, int cols = 80,
                   int rows = 25)
{
    std::string line = " " + left;
    line += std::string((size_t)(cols - 1 - (int)right.size() - (int)line.size()), ' ') + right + " ";
    EXPECT_EQ(row_text(rows, cols), line) << what;
    EXPECT_EQ(row_attrs(rows, cols), std::string((size_t)cols, STATUS)) << what;
}

// Row y of the table: white on blue but for WIDTH cells from COLUMN, lit.
std::string table_attrs(int column = 0, int width = 0)
{
    std::string a(80, TABLE);
    if (width) a.replace((size_t)column - 1, (size_t)width, (size_t)width, LIT);
    return a;
}

}  // namespace

TEST(StatusLine, SaysWhereTheCursorIsAndWhatItHolds)
{
    const std::string scene = sample_scene();
    struct {
        const char* name;
        std::string table, keys;
        std::string left, right;
    } cases[] = {
        {"the PLANE heading", scene, "", "PLANE section: 2 records", "scene.obj"},
        {"a plane's point", scene, DOWN, "PLANE 1/2  record 1  Point x  0", "scene.obj"},
        {"a plane's point y", scene, DOWN RIGHT, "PLANE 1/2  record 1  Point y  -10", "scene.obj"},
        {"a plane's normal", scene, DOWN RIGHT RIGHT RIGHT RIGHT, "PLANE 1/2  record 1  Normal y  1", "scene.obj"},
        {"a plane's last field", scene, DOWN DOWN + repeat(RIGHT, 14), "PLANE 2/2  record 2  Luminance blue  0",
         "scene.obj"},
        {"the SPHERE heading", scene, repeat(DOWN, 3), "SPHERE section: 4 records", "scene.obj"},
        {"a sphere's location", scene, repeat(DOWN, 4), "SPHERE 1/4  record 3  Location x  0", "scene.obj"},
        {"a sphere's radius", scene, repeat(DOWN, 5) + repeat(RIGHT, 3), "SPHERE 2/4  record 4  Radius  8",
         "scene.obj"},
        {"a sphere's luminance", scene, repeat(DOWN, 8) + repeat(RIGHT, 12), "SPHERE 4/4  record 6  Luminance blue  255",
         "scene.obj"},
        {"the colours' names", scene, DOWN + repeat(RIGHT, 7), "PLANE 1/2  record 1  Reflectance green  30",
         "scene.obj"},
        {"an entry under way", scene, DOWN "12", "Point x  stored 0  Enter stores, Esc abandons",
         "modified  scene.obj"},
        {"the value as stored, not as shown", scene, DOWN "13.577\r" LEFT, "PLANE 1/2  record 1  Point x  13.577",
         "modified  scene.obj"},
        {"one record, one kind", plane(1), "", "PLANE section: 1 record", "scene.obj"},
        {"no records", "", DOWN DOWN, "SPHERE section: 0 records", "scene.obj"},
        {"a stored huge value", plane_bytes(0, 1, 0, 1e300, 0, 0, 0, 0, 0), DOWN,
         "PLANE 1/1  record 1  Point x  1e+300", "scene.obj"},
        {"Del on a heading", scene, DEL, "Del deletes a record: this line is a heading", "scene.obj"},
        {"u with nothing to undo", scene, DOWN "u", "Nothing to undo", "scene.obj"},
        {"r with nothing to redo", scene, DOWN "r", "Nothing to redo", "scene.obj"},
        {"a refusal lasts until the next key", scene, "u" DOWN, "PLANE 1/2  record 1  Point x  0", "scene.obj"},
        {"Ins at the limit", repeat(plane(1), 90), DOWN INS, "The table is full: 90 records", "scene.obj"},
        {"records of other kinds count in the file's index", other(7, 0) + plane(3), DOWN,
         "PLANE 1/1  record 2  Point x  0", "scene.obj"},
    };
    for (const auto& c : cases) {
        edit_at(c.table, c.keys);
        expect_status(c.left, c.right, c.name);
    }
}

TEST(StatusLine, FlagsAndTheNameOnTheRight)
{
    edit_at(sample_scene(), DOWN, 80, 25, "scene.obj", true);
    expect_status("PLANE 1/2  record 1  Point x  0", "read-only  scene.obj", "read-only");
    edit_at(sample_scene(), DOWN "7\r", 80, 25, "scene.obj", true);
    expect_status("PLANE 1/2  record 1  Point y  -10", "modified  read-only  scene.obj", "both");
    // A name too long for the room left is cut from its start behind '<'.
    std::string name = "/a/very/long/folder/name/for/a/scene/" + std::string(60, 'x') + "/end.obj";
    edit_at(sample_scene(), DOWN, 80, 25, name.c_str());
    std::string left = "PLANE 1/2  record 1  Point x  0";
    int room = 80 - 1 - (int)left.size() - 2 - 1;  // the left text from column 2, two blanks, one at the end
    expect_status(left, "<" + name.substr(name.size() - (size_t)(room - 1)), "a long name");
    // A wide terminal has room for all of it.
    edit_at(sample_scene(), DOWN, 200, 30, name.c_str());
    expect_status(left, name, "a long name on a wide terminal", 200, 30);
    // Bytes that are not printable ASCII show as '?'.
    edit_at(sample_scene(), "", 80, 25, "sc\xc3\xa9ne\t.obj");
    expect_status("PLANE section: 2 records", "sc??ne?.obj", "unprintable bytes");
}

TEST(LitField, EveryFieldOfEachKindAndNothingElse)
{
    const std::string scene = sample_scene();
    for (int kind : {PLANE, SPHERE}) {
        const LineLayout& layout = line_layout(kind);
        std::string down = kind == PLANE ? DOWN : repeat(DOWN, 4);
        int row = kind == PLANE ? 3 : 7;
        for (int f = 0; f < layout.count; f++) {
            edit_at(scene, down + repeat(RIGHT, f));
            const Field& field = layout.fields[f];
            for (int y = 1; y <= 11; y++) {
                std::string want = y == row ? table_attrs(field.column, field.family->width) : table_attrs();
                EXPECT_EQ(row_attrs(y), want) << "kind " << kind << " field " << f << " row " << y;
            }
            EXPECT_EQ(row_text(row), cp437_line(row == 3 ? "    0.00  -10.00    0.00║ 0.000 1.000 0.000║ 30  30  "
                                                           "30║ 70  70  70║  0   0   0"
                                                         : "    0.00    0.00   60.00║   10.00          ║ 80  80  "
                                                           "80║ 20  20  20║  0   0   0"))
                << "only the colours change";
        }
    }
    // Nothing is lit on a heading or during an entry (its field is red then).
    for (const std::string& keys : {std::string(""), std::string(repeat(DOWN, 3)), std::string(DOWN "5")}) {
        edit_at(scene, keys);
        for (int y = 1; y <= 11; y++)
            for (int x = 0; x < 80; x++) EXPECT_NE(con.cell[y - 1][x].attr, LIT) << keys << " row " << y;
    }
    // The field lit moves with the cursor, up and down and after an entry.
    edit_at(scene, DOWN RIGHT RIGHT RIGHT DOWN UP "1\r");
    EXPECT_EQ(row_attrs(3), table_attrs(32, 6));
    EXPECT_EQ(row_attrs(4), table_attrs());
}

TEST(StatusLine, AtEverySizeTheLastRowWithTheViewAboveIt)
{
    const std::string full = repeat(plane(1) + sphere(2), 45);
    for (auto size : {std::pair<int, int>{80, 24}, {80, 25}, {120, 40}}) {
        int cols = size.first, rows = size.second;
        std::string what = std::to_string(cols) + "x" + std::to_string(rows);
        edit_at(sample_scene(), DOWN, cols, rows);
        EXPECT_EQ(ts().editor.height, rows - 1) << what;
        expect_status("PLANE 1/2  record 1  Point x  0", "scene.obj", what, cols, rows);
        EXPECT_EQ(row_attrs(3), table_attrs(1, 8)) << what;
        // Right of the table and below it the screen stays black.
        for (int y = 1; y < rows; y++)
            for (int x = 81; x <= cols; x++) EXPECT_EQ(con.cell[y - 1][x - 1].attr & 0x70, 0) << what << " " << x << "," << y;
        for (int y = 12; y < rows; y++) EXPECT_EQ(row_text(y, cols), std::string((size_t)cols, ' ')) << what;
        // A long table fills the view to its last row, and End shows its end there.
        edit_at(full, END, cols, rows);
        EXPECT_EQ(row_text(rows - 1).substr(0, 25), cp437_line("════════════════════════╩").substr(0, 25)) << what;
        EXPECT_EQ(ts().editor.cur_row - ts().editor.top + 1, rows - 2) << what;
        expect_status("SPHERE 45/45  record 90  Location x  2", "scene.obj", what, cols, rows);
    }
}

TEST(StatusLine, ANewSizeLaysTheViewOutAgain)
{
    const std::string full = repeat(plane(1) + sphere(2), 45);
    edit_at(full, END, 80, 25);
    for (auto size : {std::pair<int, int>{80, 24}, {120, 40}, {80, 25}, {80, 24}}) {
        int cols = size.first, rows = size.second;
        std::string what = std::to_string(cols) + "x" + std::to_string(rows);
        con_resize(cols, rows);
        lay_out_view(ts());
        EXPECT_EQ(ts().editor.height, rows - 1) << what;
        EXPECT_EQ(ts().editor.cur_row, 94) << what;  // the cursor stays on its line
        EXPECT_EQ(row_text(rows - 1).substr(0, 25), cp437_line("════════════════════════╩").substr(0, 25)) << what;
        expect_status("SPHERE 45/45  record 90  Location x  2", "scene.obj", what, cols, rows);
        EXPECT_EQ(row_attrs(rows - 2), table_attrs(1, 8)) << what;
    }
}
