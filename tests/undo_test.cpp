// Undo and redo: every change put back byte for byte and made again, the
// cursor on the place that changed, and the bounds of the history.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/fields.h"
#include "tests/editor_helpers.h"
#include "tests/pty_program.h"

static const std::string P1 = plane(1), P2 = plane(2), P3 = plane(3), S1 = sphere(1), S2 = sphere(2), S3 = sphere(3);
static const std::string odd = other(5, 9);
static const std::string new_plane = record_bytes({2, {0, 0, 0, 0, 0, 0}, {}});
static const std::string new_sphere = record_bytes({1, {0, 0, 0, 0, 63, 63}, {}});
// A sphere whose every byte after the kind is noise: unshown reals, NaN
// payloads and odd integers that only a byte-exact undo brings back.
static const std::string noisy_sphere = std::string("\x01\x00", 2) + noise(66, 12);
// A plane line's first field is its point's x, reals[3].
static std::string plane_at(double mark, double x) { return plane_bytes(mark, 0, 0, x, 0, 0, 0, 0, 0); }

struct Place {
    int row, field;
};

// Where the editor and the console put the cursor.
static void expect_cursor(Place p, const std::string& what)
{
    const EditorState& e = ts().editor;
    int kind = line_kind(ts().map, p.row);
    int col = kind == ROW_PLANE || kind == ROW_SPHERE ? line_layout(kind).fields[p.field].column : 1;
    EXPECT_EQ(e.cur_row, p.row) << what;
    EXPECT_EQ(e.cur_field, p.field) << what;
    EXPECT_EQ(e.cur_col, col) << what;
    EXPECT_EQ(con_row(), p.row - e.top + 1) << what;
    EXPECT_EQ(con_col(), col) << what;
}

// Every cell of the view as it looks: its character and colours, but only
// the background of a blank, whose text colour does not show.
static std::string screen_now()
{
    std::string s;
    for (int y = 1; y < SCREEN_ROWS; y++)
        for (int x = 0; x < SCREEN_COLS; x++) {
            const Cell& c = con.cell[y - 1][x];
            s += (char)c.ch;
            s += (char)(c.ch == ' ' ? c.attr & 0x70 : c.attr);
        }
    return s;
}

// The screen shows what the table holds now: the same as drawing it afresh.
static void expect_screen_redrawn(const std::string& what)
{
    std::string shown = screen_now();
    draw_screen(ts().editor, ts().map, ts().table);
    EXPECT_EQ(shown, screen_now()) << what;
}

struct UndoCase {
    const char* name;
    std::string loaded;
    std::string keys;  // the changes, and the moves between them
    int changes;
    Place undone;  // where undoing the first change leaves the cursor
    Place redone;  // where making the last one again leaves it
};

// Lines: 1 top border, 2 PLANE heading, the planes, the separator, the SPHERE
// heading, the spheres, the bottom border.
static const UndoCase undo_cases[] = {
    {"an entry on a plane", P1 + P2 + S1, DOWN RIGHT "7\r", 1, {3, 1}, {3, 1}},
    {"entries on spheres, reals and integers", P1 + S1 + S2,
     DOWN DOWN DOWN DOWN RIGHT RIGHT RIGHT "12\r" UP "50\r" + repeat(RIGHT, 7) + "255\r", 3, {7, 3}, {6, 12}},
    {"Enter on the value already there is a change", P1, DOWN "0\r", 1, {3, 0}, {3, 0}},
    {"Ins on a plane line", P1 + P2, DOWN DOWN INS, 1, {4, 0}, {4, 0}},
    {"Ins on the PLANE heading before a sphere", S1 + P1, INS, 1, {3, 0}, {3, 0}},
    {"Ins on the SPHERE heading of a table without spheres", P1, DOWN DOWN INS, 1, {5, 0}, {6, 0}},
    {"Del in the middle of three planes", P1 + P2 + P3, DOWN DOWN DEL, 1, {4, 0}, {4, 0}},
    {"Del on the last of three spheres", S1 + S2 + S3, DOWN DOWN DOWN DOWN DEL, 1, {7, 0}, {6, 0}},
    {"Del of the only plane", P1 + S1, DOWN DEL, 1, {3, 0}, {2, 0}},
    {"Del of the only sphere", P1 + S1, DOWN DOWN DOWN DEL, 1, {6, 0}, {5, 0}},
    {"Ins and Del with a remainder behind the records", P1 + P2 + "remainder!", DOWN INS DOWN DOWN DEL DEL, 3,
     {3, 0}, {3, 0}},
    {"an entry into the record Ins made", P1, DOWN INS RIGHT RIGHT "4\r", 2, {3, 0}, {3, 2}},
    {"d of a record of odd bytes", P1 + noisy_sphere, DOWN DOWN DOWN "d", 1, {6, 0}, {7, 0}},
    {"an entry into odd bytes, then Del", P1 + noisy_sphere, DOWN DOWN DOWN "9\r" DEL, 2, {6, 0}, {5, 0}},
    {"mixed, between other kinds, with a remainder", odd + P1 + S1 + odd + P2 + "rest",
     DOWN "5\r" DOWN "3\r" DOWN DOWN INS DOWN DEL, 4, {3, 0}, {7, 0}},
};

TEST(Undo, EveryChangeBackAndAgain)
{
    for (const UndoCase& c : undo_cases) {
        const std::string undos = repeat("u", c.changes), redos = repeat("r", c.changes);
        edit(c.loaded, c.keys + ESC);
        const std::string edited = table_contents();
        EXPECT_EQ(ts().table.history.done, c.changes) << c.name;

        // One key more than there are changes: it does nothing.
        edit(c.loaded, c.keys + undos + "U" + ESC);
        EXPECT_EQ(table_contents(), c.loaded) << c.name;
        EXPECT_EQ(ts().editor.modified, 1) << c.name;
        expect_cursor(c.undone, std::string(c.name) + ", undone");
        expect_screen_redrawn(std::string(c.name) + ", undone");

        edit(c.loaded, c.keys + undos + "U" + redos + "R" + ESC);
        EXPECT_EQ(table_contents(), edited) << c.name;
        expect_cursor(c.redone, std::string(c.name) + ", redone");
        expect_screen_redrawn(std::string(c.name) + ", redone");
    }
}

TEST(Undo, StepByStep)
{
    // Lines of the loaded table: 3 P1, 4 P2, 6 SPHERE heading, 7 S1; undone
    // from the last change, then made again from the first.
    const std::string loaded = P1 + P2 + S1, keys = DOWN DOWN "8\r" DOWN DOWN INS UP UP UP DEL;
    struct Step {
        const char* keys;
        std::string table;
        Place cursor;
    } steps[] = {
        {"", plane_at(2, 8) + new_sphere + S1, {3, 0}},  // P2 stored into, a sphere inserted, P1 deleted
        {"u", P1 + plane_at(2, 8) + new_sphere + S1, {3, 0}},
        {"uu", P1 + plane_at(2, 8) + S1, {7, 0}},
        {"uuu", P1 + P2 + S1, {4, 0}},
        {"uuuu", P1 + P2 + S1, {4, 0}},
        {"uuuur", P1 + plane_at(2, 8) + S1, {4, 0}},
        {"uuuurr", P1 + plane_at(2, 8) + new_sphere + S1, {7, 0}},
        {"uuuurrr", plane_at(2, 8) + new_sphere + S1, {3, 0}},
    };
    for (const Step& s : steps) {
        edit(loaded, keys + s.keys + ESC);
        EXPECT_EQ(table_contents(), s.table) << "after " << s.keys;
        expect_cursor(s.cursor, std::string("after ") + s.keys);
    }
}

TEST(Undo, DeletionThatEmptiedASectionComesBack)
{
    struct {
        const char* name;
        std::string moves;
    } cases[] = {{"the only plane", DOWN}, {"the only sphere", DOWN DOWN DOWN}};
    for (const auto& c : cases) {
        edit(P1 + S1, c.moves + ESC);
        const std::string before = screen_now();
        const int row = ts().editor.cur_row;
        edit(P1 + S1, c.moves + DEL + "u" + ESC);
        EXPECT_EQ(table_contents(), P1 + S1) << c.name;
        EXPECT_EQ(screen_now(), before) << c.name;
        expect_cursor({row, 0}, c.name);
    }
}

TEST(Undo, InsertionAtTheLimit)
{
    const std::string below = repeat(P1, 89);
    struct {
        const char* name;
        std::string keys;
        std::string table;
    } cases[] = {
        {"undone, the table is back at 89", DOWN INS INS "u", below},
        {"undone, Ins works again", DOWN INS "u" DOWN INS, P1 + new_plane + repeat(P1, 88)},
        {"redone, 90 again and Ins refused", DOWN INS "ur" INS, new_plane + below},
        {"a refused Ins is no change to undo", DOWN INS INS "uu", below},
    };
    for (const auto& c : cases) {
        edit(below, c.keys + ESC);
        EXPECT_EQ(table_contents(), c.table) << c.name;
    }
}

// Ins to the table's capacity from an empty file, then every insertion
// undone: the empty table again.
TEST(Undo, InsertionsToNinetyAndBack)
{
    edit("", repeat(INS, 95) + ESC);
    EXPECT_EQ(ts().table.record_count, 90);
    EXPECT_EQ(table_contents(), repeat(new_plane, 90));
    edit("", repeat(INS, 95) + repeat("u", 90) + ESC);
    EXPECT_EQ(table_contents(), "");
    EXPECT_EQ(ts().editor.modified, 1);
}

TEST(Undo, NewChangeDropsWhatCouldBeRedone)
{
    // P1 and P2 deleted, P2 brought back, then P3 stored into: the deletion of
    // P2 can no longer be redone, and the rest undoes and redoes as before.
    const std::string keys = DOWN DEL DEL "u" DOWN "7\r" "r";
    struct {
        const char* more;
        std::string table;
        Place cursor;
    } steps[] = {
        {"", P2 + plane_at(3, 7), {4, 1}},
        {"uuu", P1 + P2 + P3, {3, 0}},
        {"uuurrr", P2 + plane_at(3, 7), {4, 0}},
    };
    for (const auto& s : steps) {
        edit(P1 + P2 + P3, keys + s.more + ESC);
        EXPECT_EQ(table_contents(), s.table) << "after " << s.more;
        expect_cursor(s.cursor, std::string("after ") + s.more);
    }
}

TEST(Undo, FullHistoryDropsTheOldestChangeOnly)
{
    // A deletion, then stores of 1-9 into the plane that stays: once 1000
    // changes follow it, the deletion alone can no longer be undone.
    const std::string loaded = plane(50) + P2;
    struct {
        int stores;
        std::string undone;
        Place cursor;
    } cases[] = {{999, loaded, {4, 0}}, {1000, plane(50), {3, 0}}};
    for (const auto& c : cases) {
        std::string keys = DOWN DOWN DEL;
        for (int i = 0; i < c.stores; i++) keys += std::to_string(i % 9 + 1) + "\r" LEFT;
        edit(loaded, keys + ESC);
        const std::string edited = table_contents();
        edit(loaded, keys + repeat("u", 1001) + ESC);
        EXPECT_EQ(table_contents(), c.undone) << c.stores;
        expect_cursor(c.cursor, std::to_string(c.stores) + " stores");
        edit(loaded, keys + repeat("u", 1001) + repeat("r", 1001) + ESC);
        EXPECT_EQ(table_contents(), edited) << c.stores;
        expect_cursor({3, 0}, std::to_string(c.stores) + " stores, redone");
    }
}

TEST(Undo, KeysOfAnEntryAreNotUndoOrRedo)
{
    // During an entry u and r fit no value: dropped, and Enter stores 5.
    edit(P1, DOWN "5ur\r" ESC);
    EXPECT_EQ(real_at(0, 3), 5);
    EXPECT_EQ(ts().table.history.done, 1);
    expect_cursor({3, 1}, "after the entry");
}

TEST(Undo, NothingToUndoOrRedoDoesNothing)
{
    for (const char* key : {"u", "U", "r", "R"}) {
        open_console_with_keys("");
        show_table(P1 + S1);
        ts().editor.cur_row = 3;
        ts().editor.cur_field = 1;
        ts().editor.cur_col = line_layout(PLANE).fields[1].column;
        KeyResult r = editor_key(ts().editor, ts().map, ts().table, key[0]);
        EXPECT_EQ(r.redraw, REDRAW_NONE) << key;
        EXPECT_FALSE(r.leave) << key;
        EXPECT_EQ(table_contents(), P1 + S1) << key;
        EXPECT_EQ(ts().editor.cur_row, 3) << key;
        EXPECT_EQ(ts().editor.cur_field, 1) << key;
        EXPECT_EQ(ts().editor.modified, 0) << key;
        EXPECT_EQ(con_bells_rung(), 0) << key;
        // Refused, not ignored: the status line is to say why.
        EXPECT_EQ(r.refused, (key[0] | 0x20) == 'u' ? REFUSED_NO_UNDO : REFUSED_NO_REDO) << key;
    }
}

TEST(Undo, TheViewFollowsTheCursor)
{
    // Lines: 3-22 planes, 23 separator, 24 SPHERE heading, 25-44 spheres, 45
    // the bottom border; a view of 24 rows shows 22 lines at most below the top.
    const std::string forty = repeat(P1, 20) + repeat(S1, 20);
    struct {
        const char* name;
        std::string keys;
        Place cursor;
        int top;
    } cases[] = {
        {"a deletion at the end undone from the top", END DEL HOME "u", {44, 0}, 22},
        {"an entry at the end undone from the top", END "5\r" HOME "u", {44, 0}, 22},
        {"a deletion at the top undone from the end", DOWN DEL END "u", {3, 0}, 2},
        {"a deletion at the end redone from the top", END DEL "u" HOME "r", {43, 0}, 21},
    };
    for (const auto& c : cases) {
        edit(forty, c.keys + ESC);
        EXPECT_EQ(ts().editor.top, c.top) << c.name;
        expect_cursor(c.cursor, c.name);
        expect_screen_redrawn(c.name);
    }
}

TEST(History, RingKeepsTheLastThousandThroughItsWraps)
{
    RecordTable& t = ts().table;
    for (int n : {1, 999, 1000, 1001, 2999}) {
        set_table(plane(0));
        for (int i = 1; i <= n; i++) {
            double v = i;
            store_value(t, 0, 2, &v, sizeof v);
        }
        int undone = 0;
        while (undo_change(t)) undone++;
        EXPECT_EQ(undone, std::min(n, HISTORY_SLOTS)) << n;
        EXPECT_EQ(real_at(0, 0), n > HISTORY_SLOTS ? n - HISTORY_SLOTS : 0) << n;
        int redone = 0;
        while (redo_change(t)) redone++;
        EXPECT_EQ(redone, undone) << n;
        EXPECT_EQ(real_at(0, 0), n) << n;
        // Half of them undone, then a new change: the other half is gone.
        for (int i = 0; i < undone / 2; i++) undo_change(t);
        double v = -1;
        store_value(t, 0, 2, &v, sizeof v);
        EXPECT_EQ(redo_change(t), nullptr) << n;
        undo_change(t);
        EXPECT_EQ(real_at(0, 0), n - undone / 2) << n;
        EXPECT_EQ(t.byte_count, RECORD_SIZE) << n;
    }
}

TEST(Undo, FromAPipeTheFileComesBackWhole)
{
    std::string dir = temp_dir(), path = dir + "/scene.obj";
    std::string ninety;
    for (int i = 0; i < 90; i++) ninety += std::string(i % 2 ? "\x01\x00" : "\x02\x00", 2) + noise(66, (unsigned)i);
    struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"90 records and bytes beyond them", ninety + noise(500, 99)},
        {"records and a remainder", P1 + P2 + S1 + odd + "remain"},
    };
    const std::string edits = " " DOWN DEL DOWN "5\r";
    auto run = [&](const std::string& bytes, const std::string& keys) {
        write_file(path, bytes);
        RunResult r = run_kelmo({path}, keys);
        EXPECT_EQ(r.status, 0) << keys;
        return read_file(path);
    };
    for (const auto& f : files) {
        const std::string edited = run(f.bytes, edits + ESC "y");
        EXPECT_NE(edited, f.bytes) << f.name;
        // Everything undone still counts as touched: the dialog asks, and the save writes the loaded bytes.
        write_file(path, f.bytes);
        RunResult r = run_kelmo({path}, edits + "uu" ESC "y");
        EXPECT_NE(r.out.find("Changes have been saved\n"), std::string::npos) << f.name;
        EXPECT_EQ(read_file(path), f.bytes) << f.name;
        EXPECT_EQ(run(f.bytes, edits + "uUrR" ESC "y"), edited) << f.name;
        // In the dialog u and r are refused like any other key; y saves the deletion.
        EXPECT_EQ(run(f.bytes, " " DOWN DEL ESC "uUrR" "y"), f.bytes.substr(RECORD_SIZE)) << f.name;
    }
    remove_tree(dir);
}

// On a terminal the status line says what each u and r did, and when there
// was nothing for them to do.
TEST(Undo, SaysWhatItDidOnATerminal)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    write_file(file, P1 + P2 + sphere_bytes(25, 0, 0, 1, 0, 0, 0));
    PtyProgram t(file);
    start(t, DOES_NOT);
    t.send(repeat(DOWN, 4) + "26\r");
    const struct {
        const char* key;
        const char* said;
    } steps[] = {
        {"u", "Undone: record 3 SPHERE Location x 26 -> 25"},
        {"u", "Nothing to undo"},
        {"r", "Redone: record 3 SPHERE Location x 25 -> 26"},
        {"r", "Nothing to redo"},
        {DEL "u", "Undone: deleted record 3"},
    };
    for (const auto& step : steps) {
        size_t from = t.seen.size();
        t.send(step.key);
        EXPECT_TRUE(t.wait_for(step.said, from)) << step.said;
    }
}

static bool value_seven(const void*, const uint8_t*, uint8_t new_value[8])
{
    double v = 7;
    memcpy(new_value, &v, sizeof v);
    return true;
}

// A change of two marked records takes two parts of the ring: the oldest
// changes give way to it, and it gives way whole, never one record of it.
TEST(History, AChangeOfManyRecordsTakesTheRoomOfAsMany)
{
    RecordTable& t = ts().table;
    struct {
        int before, after;  // one-record changes before and after the change of two
        int undone;         // the changes that undo takes back
        double first;       // record 0's value with everything undone
        double marked;      // records 1 and 2's then
    } cases[] = {
        {998, 0, 999, 0, 0},    // 1000 parts: all kept
        {999, 0, 999, 1, 0},    // 1001: the oldest one goes
        {0, 998, 999, 0, 0},    // 1000 again
        {0, 999, 999, 0, 7},    // 1001: the change of two goes, whole
        {500, 500, 999, 2, 0},  // 1002: two changes of one record go
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.before) + "+" + std::to_string(c.after);
        set_table(plane(0) + plane(0) + plane(0));
        t.marked[1] = t.marked[2] = true;
        double v = 0;
        for (int i = 0; i < c.before; i++) v++, store_value(t, 0, 2, &v, sizeof v);
        EXPECT_EQ(store_values(t, 1, 2, 8, value_seven, nullptr).count, 2) << what;
        for (int i = 0; i < c.after; i++) v++, store_value(t, 0, 2, &v, sizeof v);
        const std::string done = table_contents();
        int undone = 0;
        while (undo_change(t)) undone++;
        EXPECT_EQ(undone, c.undone) << what;
        EXPECT_EQ(real_at(0, 0), c.first) << what;
        EXPECT_EQ(real_at(1, 0), c.marked) << what;
        EXPECT_EQ(real_at(2, 0), c.marked) << what;
        while (redo_change(t)) {}
        EXPECT_EQ(table_contents(), done) << what;
    }
}
