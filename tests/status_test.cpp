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
        // Undo and redo say what they took back or brought again, the record numbered as above.
        {"u after a store", plane(1) + plane(2) + sphere_bytes(25, 0, 0, 1, 0, 0, 0), repeat(DOWN, 4) + "26\ru",
         "Undone: record 3 SPHERE Location x 26 -> 25", "modified  scene.obj"},
        {"r after it", plane(1) + plane(2) + sphere_bytes(25, 0, 0, 1, 0, 0, 0), repeat(DOWN, 4) + "26\rur",
         "Redone: record 3 SPHERE Location x 25 -> 26", "modified  scene.obj"},
        {"an integer, as the listing spells it", scene, DOWN + repeat(RIGHT, 6) + "50\ru",
         "Undone: record 1 PLANE Reflectance red 50 -> 30", "modified  scene.obj"},
        {"an insertion made again", repeat(plane(1), 6), END DOWN INS "ur", "Redone: inserted record 7",
         "modified  scene.obj"},
        {"an insertion undone", repeat(plane(1), 6), END DOWN INS "u", "Undone: inserted record 7",
         "modified  scene.obj"},
        {"a deletion undone", scene, repeat(DOWN, 4) + DEL "u", "Undone: deleted record 3", "modified  scene.obj"},
        {"a deletion made again", scene, repeat(DOWN, 4) + DEL "ur", "Redone: deleted record 3", "modified  scene.obj"},
        {"what undo said lasts until the next key", scene, DOWN "7\ru" RIGHT, "PLANE 1/2  record 1  Point y  -10",
         "modified  scene.obj"},
        {"a refusal lasts until the next key", scene, "u" DOWN, "PLANE 1/2  record 1  Point x  0", "scene.obj"},
        {"Ins at the limit", repeat(plane(1), 90), DOWN INS, "The table is full: 90 records", "scene.obj"},
        {"records of other kinds count in the file's index", other(7, 0) + plane(3), DOWN,
         "PLANE 1/1  record 2  Point x  0", "scene.obj"},
    };
    for (const auto& c : cases) {
        edit_at(c.table, c.keys);
        expect_status(c.left, "F1 help  " + c.right, c.name);  // at 80 columns each has room for the help
    }
}

// "N marked" on the right while a record is marked, before the flags; a
// mark goes with its record, and a record that comes back comes unmarked.
// Lines: 3 and 4 the planes, 6 the SPHERE heading.
TEST(StatusLine, SaysHowManyAreMarked)
{
    const std::string scene = sample_scene();
    struct {
        const char* name;
        std::string keys, left, right;
    } cases[] = {
        {"Space marks the record, then moves as Down", DOWN DOWN " ", "SPHERE section: 4 records", "1 marked  scene.obj"},
        {"Space on a heading does nothing", " ", "PLANE section: 2 records", "scene.obj"},
        {"Space again unmarks", DOWN DOWN " " UP " ", "SPHERE section: 4 records", "scene.obj"},
        {"before the flags; a store in both", DOWN "  " UP UP "7\r", "Changed in 2 records", "2 marked  modified  scene.obj"},
        {"a store on an unmarked record, in it alone", DOWN DOWN " " UP UP "7\r", "PLANE 1/2  record 1  Point y  -10",
         "1 marked  modified  scene.obj"},
        {"c clears every mark", DOWN "  c", "SPHERE section: 4 records", "scene.obj"},
        {"C too", DOWN "  C", "SPHERE section: 4 records", "scene.obj"},
        {"Del takes the marks with their records", DOWN "  " UP DEL, "Deleted 2 records", "modified  scene.obj"},
        {"undone, the records come back unmarked", DOWN "  " UP DEL "u", "Undone: deleted 2 records",
         "modified  scene.obj"},
        {"redone", DOWN "  " UP DEL "ur", "Redone: deleted 2 records", "modified  scene.obj"},
        {"Del on an unmarked record: it alone", DOWN " " DEL, "PLANE 1/1  record 1  Point x  0",
         "1 marked  modified  scene.obj"},
        {"Ins before a marked record keeps its mark", DOWN " " UP INS, "PLANE 1/3  record 1  Point x  0",
         "1 marked  modified  scene.obj"},
        {"the mark moves with its record", DOWN " " UP INS DOWN DEL, "Deleted 1 record", "modified  scene.obj"},
        {"d on marks", DOWN "  " UP "d", "Duplicated 2 records", "2 marked  modified  scene.obj"},
    };
    for (const auto& c : cases) {
        edit_at(scene, c.keys);
        expect_status(c.left, "F1 help  " + c.right, c.name);
    }
}

TEST(StatusLine, FlagsAndTheNameOnTheRight)
{
    edit_at(sample_scene(), DOWN, 80, 25, "scene.obj", true);
    expect_status("PLANE 1/2  record 1  Point x  0", "F1 help  read-only  scene.obj", "read-only");
    edit_at(sample_scene(), DOWN "7\r", 80, 25, "scene.obj", true);
    expect_status("PLANE 1/2  record 1  Point y  -10", "F1 help  modified  read-only  scene.obj", "both");
    // A name too long for the room left is cut from its start behind '<',
    // the help gone before it.
    std::string name = "/a/very/long/folder/name/for/a/scene/" + std::string(60, 'x') + "/end.obj";
    edit_at(sample_scene(), DOWN, 80, 25, name.c_str());
    std::string left = "PLANE 1/2  record 1  Point x  0";
    int room = 80 - 1 - (int)left.size() - 2 - 1;  // the left text from column 2, two blanks, one at the end
    expect_status(left, "<" + name.substr(name.size() - (size_t)(room - 1)), "a long name");
    // A wide terminal has room for all of it.
    edit_at(sample_scene(), DOWN, 200, 30, name.c_str());
    expect_status(left, "F1 help  " + name, "a long name on a wide terminal", 200, 30);
    // Bytes that are not printable ASCII show as '?'.
    edit_at(sample_scene(), "", 80, 25, "sc\xc3\xa9ne\t.obj");
    expect_status("PLANE section: 2 records", "F1 help  sc??ne?.obj", "unprintable bytes");
}

TEST(StatusLine, At80ColumnsTheTextsOfBefore)
{
    const std::string scene = sample_scene();
    // The smallest real's longest spelling, in the longest name of a real field.
    const std::string tiny = plane(1) + sphere_bytes(-0.0000012345678901234567, 0, 0, 1, 0, 0, 0);
    const std::string name = "/a/very/long/folder/name/for/a/scene/" + std::string(60, 'x') + "/end.obj";
    struct {
        const char* what;
        std::string table, keys, name;
        bool read_only, dialog;
        const char* note;
        std::string row;
    } cases[] = {
        {"the help before the flags", scene, DOWN "7\r", "scene.obj", true, false, "",
         " PLANE 1/2  record 1  Point y  -10      F1 help  modified  read-only  scene.obj "},
        {"an entry: no room for the help", scene, DOWN "12", "scene.obj", true, false, "",
         " Point x  stored 0  Enter stores, Esc abandons   modified  read-only  scene.obj "},
        {"the name cut, the help gone", scene, DOWN "7\r", name, true, false, "",
         " PLANE 1/2  record 1  Point y  -10  modified  read-only  <xxxxxxxxxxxxx/end.obj "},
        {"a refusal and the name cut", scene, DEL, name, true, false, "",
         " Del deletes a record: this line is a heading  read-only  <xxxxxxxxxxxx/end.obj "},
        {"the dialog: no help, with room for it", scene, DOWN "7\r", "scene.obj", true, true, "",
         " Only Y, N or Esc answer the question            modified  read-only  scene.obj "},
        {"the dialog and the name cut", scene, DOWN "7\r", name, true, true, "",
         " Only Y, N or Esc answer the question  modified  read-only  <xxxxxxxxxx/end.obj "},
        {"the note gives way before the name", scene, DOWN "7\r", "scene.obj", true, false, "record 1 not in view",
         " PLANE 1/2  record 1  Point y  -10               modified  read-only  scene.obj "},
        // Before, the flags went and the name was cut to "<obj" here, with
        // the hint shown: now the hint goes first.
        {"the hint gives way before the name", tiny, DOWN DOWN DOWN "1", "scene.obj", false, false, "",
         " Location x  stored -0.0000012345678901234567               modified  scene.obj "},
    };
    for (const auto& c : cases) {
        edit_at(c.table, c.keys, 80, 25, c.name.c_str(), c.read_only);
        snprintf(ts().status.note, sizeof ts().status.note, "%s", c.note);
        if (c.dialog)
            draw_dialog_status(ts().editor, ts().status, true);
        else
            draw_table_status(ts().editor, ts().map, ts().table, ts().status);
        EXPECT_EQ(row_text(25), c.row) << c.what;
        EXPECT_EQ(row_attrs(25), std::string(80, STATUS)) << c.what;
    }
}

TEST(StatusLine, AMessageIsSaidUntilTheNextKey)
{
    const std::string scene = sample_scene();
    // Said instead of where the cursor is, and of a refusal; '?' for a byte
    // that is not printable ASCII.
    edit_at(scene, DOWN "u", 80, 25, "sc\xc3\xa9ne.obj");
    snprintf(ts().status.message, sizeof ts().status.message, "Saved sc\xc3\xa9ne\t.obj: 6 records");
    draw_table_status(ts().editor, ts().map, ts().table, ts().status);
    expect_status("Saved sc??ne?.obj: 6 records", "F1 help  sc??ne.obj", "a message over a refusal");
    // A long one is cut at its end once all else has given way.
    std::string path = "/" + std::string(PATH_MAX - 1, 'd');
    snprintf(ts().status.message, sizeof ts().status.message, "Saved %s: 90 records", path.c_str());
    draw_table_status(ts().editor, ts().map, ts().table, ts().status);
    EXPECT_EQ(row_text(25), " Saved " + path.substr(0, 72) + " ");
    // Any key ends it: one that moves, one refused, one bound to nothing,
    // the picture's.
    const struct {
        std::string key, left;
    } keys[] = {{DOWN, "PLANE 2/2  record 2  Point x  0"},
                {"r", "Nothing to redo"},
                {"\x1b[15~", "F5 does nothing here: F1 shows the keys"},
                {"p", "PLANE 2/2  record 2  Point x  0"}};
    for (const auto& k : keys) {
        open_console_with_keys(k.key);
        snprintf(ts().status.message, sizeof ts().status.message, "Saved scene.obj: 6 records");
        ts().status.name = "scene.obj";
        run_editor(ts());
        expect_status(k.left, "F1 help  scene.obj", "after the key " + k.key.substr(1));
    }
    // A new run starts without one.
    snprintf(ts().status.message, sizeof ts().status.message, "Saved scene.obj: 6 records");
    edit_at(scene, "");
    expect_status("PLANE section: 2 records", "F1 help  scene.obj", "a new run");
}

TEST(StatusLine, APromptShowsTheEndOfWhatIsTyped)
{
    const std::string prompt = "Save as: ";
    const std::string fits(80 - 2 - prompt.size(), 'f');  // to the cell before the last, the cursor's
    const std::string longer = "/start" + fits;
    const std::string long_prompt(90, 'P');
    const struct {
        const char* what;
        std::string prompt, typed, row;
        int cursor;
    } cases[] = {
        {"nothing typed yet", prompt, "", " Save as:", 11},
        {"a name", prompt, "new.obj", " Save as: new.obj", 18},
        {"as much as fits", prompt, fits, " " + prompt + fits, 80},
        {"more than fits: its end", prompt, longer, " " + prompt + "<" + longer.substr(longer.size() - fits.size() + 1),
         80},
        {"unprintable bytes", prompt, "sc\xc3\xa9ne\t.obj", " Save as: sc??ne?.obj", 22},
        {"a prompt too long for the line", long_prompt, "abc", " " + long_prompt.substr(0, 76) + "<c", 80},
    };
    for (const auto& c : cases) {
        open_console_with_keys("");
        draw_prompt_status(c.prompt.c_str(), c.typed.c_str());
        std::string row = c.row + std::string(80 - c.row.size(), ' ');
        EXPECT_EQ(row_text(25), row) << c.what;
        EXPECT_EQ(row_attrs(25), std::string(80, STATUS)) << c.what;
        EXPECT_EQ(con.x, c.cursor) << c.what;
        EXPECT_EQ(con.y, 25) << c.what;
    }
}

// The question about a file that is there: the keys' words stay whole, a
// long name giving way from its start behind '<'.
TEST(StatusLine, AQuestionKeepsItsKeysInSight)
{
    const std::string words = " exists: Y replaces it, any other key keeps it";
    const std::string fits(80 - 2 - words.size(), 'f'), longer = "/start" + fits;
    const struct {
        const char* what;
        std::string name, row;
    } cases[] = {
        {"a short name", "other.obj", " other.obj" + words},
        {"as long a name as fits", fits, " " + fits + words},
        {"a longer one: its end", longer, " <" + longer.substr(longer.size() - fits.size() + 1) + words},
        {"unprintable bytes", "sc\xc3\xa9ne.obj", " sc??ne.obj" + words},
    };
    for (const auto& c : cases) {
        open_console_with_keys("");
        draw_question_status(c.name.c_str(), words.c_str());
        EXPECT_EQ(row_text(25), c.row + std::string(80 - c.row.size(), ' ')) << c.what;
        EXPECT_EQ(row_attrs(25), std::string(80, STATUS)) << c.what;
    }
    // A wider line has room for more of it.
    open_console_with_keys("");
    con_resize(120, 25);
    draw_question_status(longer.c_str(), words.c_str());
    EXPECT_EQ(row_text(25, 120), " " + longer + words + std::string(120 - 1 - longer.size() - words.size(), ' '));
}

namespace {

struct Parts {
    std::string left, hint, note;
    bool help, modified, read_only;
    std::string name;
};

std::string laid_out(int cols, const Parts& p)
{
    char row[CON_COLS_MAX];
    lay_out_status(cols, {p.left.c_str(), p.hint.c_str(), p.note.c_str(), p.help, false, p.modified, p.read_only, p.name.c_str()},
                   row);
    return std::string(row, (size_t)cols);
}

// A way the line may look: its left and its right text.
struct Look {
    std::string left, right;
};

// Every look the order of giving way allows, from the whole line to the
// least of it: the help, the note, the hint gone in turn; the name cut a
// byte at a time from its start behind '<', then gone; the flags gone; the
// left text cut a byte at a time from its end.
std::vector<Look> looks(const Parts& p)
{
    bool help = p.help, note = !p.note.empty(), hint = !p.hint.empty(), flags = true;
    std::string name = p.name;
    std::vector<Look> all;
    auto add = [&](size_t left_len) {
        Look l{p.left.substr(0, left_len), ""};
        if (hint) l.left += "  " + p.hint;
        if (note) l.left += "  " + p.note;
        for (const std::string& piece : {std::string(help ? "F1 help" : ""), std::string(flags && p.modified ? "modified" : ""),
                                         std::string(flags && p.read_only ? "read-only" : ""), name})
            if (!piece.empty()) l.right += (l.right.empty() ? "" : "  ") + piece;
        all.push_back(l);
    };
    add(p.left.size());
    help = false, add(p.left.size());
    note = false, add(p.left.size());
    hint = false, add(p.left.size());
    for (size_t k = p.name.size(); k-- > 1;) name = "<" + p.name.substr(p.name.size() - k), add(p.left.size());
    name = "", add(p.left.size());
    flags = false, add(p.left.size());
    for (size_t k = p.left.size(); k-- > 1;) add(k);
    return all;
}

// The look on a line this wide, or "" when it does not fit: a blank at each
// edge, two between the sides at the least; '?' for an unprintable byte.
std::string seen(int cols, const Look& l)
{
    int gap = l.right.empty() ? 0 : 2;
    int blanks = cols - 2 - (int)l.left.size() - (int)l.right.size();
    if (blanks < gap) return "";
    std::string row = " " + l.left + std::string((size_t)blanks, ' ') + l.right + " ";
    for (char& ch : row)
        if (ch < ' ' || ch > '~') ch = '?';
    return row;
}

}  // namespace

TEST(StatusLine, AtEveryWidthThePartsGiveWayInTheirOrder)
{
    const std::string long_name = "/srv/scenes/" + std::string(200, 'n') + "/\tlast.obj";
    const std::string message = "Saved /home/" + std::string(380, 'm') + "/sc\xc3\xa9ne.obj: 90 records";
    const Parts cases[] = {
        {"PLANE 1/2  record 1  Point x  0", "", "", true, false, false, "scene.obj"},
        {"Point x  stored 0", "Enter stores, Esc abandons", "", true, true, false, "scene.obj"},
        {"PLANE 1/2  record 1  Point y  -10", "", "record 1 not in view", true, true, true, "scene.obj"},
        {"Location x  stored -0.0000012345678901234567", "Enter stores, Esc abandons", "no light in the scene", true,
         true, true, long_name},
        {"SPHERE section: 4 records", "", "", true, false, false, long_name},
        {message, "", "record 3 not in view", true, true, true, long_name},
        {"Y saves, N leaves unsaved, Esc returns to the table", "", "", false, true, true, "scene.obj"},
        {"PLANE 1/2  record 1  Point y  -10", "", "", true, true, true, ""},
    };
    for (const Parts& p : cases) {
        std::vector<Look> all = looks(p);
        for (int cols = 40; cols <= 400; cols++) {
            std::string row = laid_out(cols, p), what = p.left.substr(0, 40) + " at " + std::to_string(cols);
            ASSERT_EQ(row.size(), (size_t)cols) << what;
            EXPECT_TRUE(row.front() == ' ' && row.back() == ' ') << what << ": " << row;
            size_t first_fit = all.size(), shown = all.size();
            for (size_t i = 0; i < all.size(); i++) {
                std::string s = seen(cols, all[i]);
                if (s.empty()) continue;
                if (first_fit == all.size()) first_fit = i;
                if (s == row && shown == all.size()) shown = i;
            }
            ASSERT_LT(shown, all.size()) << what << ": no look the order allows: " << row;
            EXPECT_EQ(shown, first_fit) << what << ": a part gave way with room for it: " << row;
        }
    }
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
        expect_status("PLANE 1/2  record 1  Point x  0", "F1 help  scene.obj", what, cols, rows);
        EXPECT_EQ(row_attrs(3), table_attrs(1, 8)) << what;
        // Right of the table and below it the screen stays black.
        for (int y = 1; y < rows; y++)
            for (int x = 81; x <= cols; x++) EXPECT_EQ(con.cell[y - 1][x - 1].attr & 0x70, 0) << what << " " << x << "," << y;
        for (int y = 12; y < rows; y++) EXPECT_EQ(row_text(y, cols), std::string((size_t)cols, ' ')) << what;
        // A long table fills the view to its last row, and End shows its end there.
        edit_at(full, END, cols, rows);
        EXPECT_EQ(row_text(rows - 1).substr(0, 25), cp437_line("════════════════════════╩").substr(0, 25)) << what;
        EXPECT_EQ(ts().editor.cur_row - ts().editor.top + 1, rows - 2) << what;
        expect_status("SPHERE 45/45  record 90  Location x  2", "F1 help  scene.obj", what, cols, rows);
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
        expect_status("SPHERE 45/45  record 90  Location x  2", "F1 help  scene.obj", what, cols, rows);
        EXPECT_EQ(row_attrs(rows - 2), table_attrs(1, 8)) << what;
    }
}
