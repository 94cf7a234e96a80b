// Ins and Del: where records go, where the cursor lands, the limit.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"

// Ins is checked byte for byte, so these two records must match what the editor writes for a new
// plane and a new sphere. A changed default there breaks the Ins cases here.
static const std::string new_plane = record_bytes({2, {0, 0, 0, 0, 0, 0}, {}});
static const std::string new_sphere = record_bytes({1, {0, 0, 0, 0, 63, 63}, {}});

// before and after hold the whole table, with any bytes behind the last full record. row is the
// screen row where the cursor must end.
struct RecordCase {
    const char* name;
    std::string before;
    std::string keys;
    std::string after;
    int row;
    bool modified;
};

// These stay above record_cases, which copies them: statics in one file are initialized in order
// of definition.
static const std::string P1 = plane(1), P2 = plane(2), P3 = plane(3), S1 = sphere(1), S2 = sphere(2), S3 = sphere(3);
static const std::string odd = other(5, 9);

// Row 2 is the PLANE heading and planes start at row 3; a separator that DOWN skips comes before
// the SPHERE heading. With P1 + P2, three DOWNs go 3, 4, 6, and Ins puts the sphere on row 7. On a
// record, Ins inserts before it. Del leaves the cursor on the next record of that kind, else one
// line up: with the remainder "remainder!", the first Del removes P2 on row 5 and lands on P1,
// which the second removes, ending on row 3.
static const RecordCase record_cases[] = {
    {"Ins on the PLANE heading of an empty table", "", INS, new_plane, 3, true},
    {"Ins on the SPHERE heading of an empty table", "", DOWN INS, new_sphere, 5, true},
    {"Ins on the SPHERE heading with planes only", P1 + P2, DOWN DOWN DOWN INS, P1 + P2 + new_sphere, 7, true},
    {"Ins on the SPHERE heading before the first sphere", S1 + P1 + S2, DOWN DOWN INS, new_sphere + S1 + P1 + S2, 6,
     true},
    {"Ins on the PLANE heading before a sphere", S1 + P1, INS, new_plane + S1 + P1, 3, true},
    {"Ins on the second plane line", P1 + P2, DOWN DOWN INS, P1 + new_plane + P2, 4, true},
    {"Ins on a sphere line", P1 + S1 + S2, DOWN DOWN DOWN DOWN INS, P1 + S1 + new_sphere + S2, 7, true},
    {"Ins from a later field", P1, DOWN RIGHT RIGHT RIGHT INS, new_plane + P1, 3, true},
    {"Ins past 19 records, the old screen's limit", repeat(P1, 19), DOWN INS, new_plane + repeat(P1, 19), 3, true},
    {"Ins at 89 records then refused", repeat(P1, 89), DOWN INS INS, new_plane + repeat(P1, 89), 3, true},
    {"Ins refused at 90 records, the table's capacity", repeat(P1, 90), DOWN INS, repeat(P1, 90), 3, false},
    {"hidden kinds count to the limit", repeat(P1, 89) + odd, DOWN INS, repeat(P1, 89) + odd, 3, false},
    {"a remainder rides along to the limit", repeat(P1, 89) + "rest", DOWN INS INS, new_plane + repeat(P1, 89) + "rest", 3,
     true},
    {"Ins keeps other kinds in place", P1 + odd + S1, DOWN DOWN DOWN DOWN INS, P1 + odd + new_sphere + S1, 6, true},
    {"Del on the only plane", P1 + S1, DOWN DEL, S1, 2, true},
    {"Del on a plane that is not the last", P1 + P2 + P3, DOWN DEL, P2 + P3, 3, true},
    {"Del in the middle of three planes", P1 + P2 + P3, DOWN DOWN DEL, P1 + P3, 4, true},
    {"Del on the last of several spheres", S1 + S2 + S3, DOWN DOWN DOWN DOWN DEL, S1 + S2, 6, true},
    {"Del on the only sphere", P1 + S1, DOWN DOWN DOWN DEL, P1, 5, true},
    {"Del on the last record of the table", P1 + S1 + P2, DOWN DOWN DEL, P1 + S1, 3, true},
    {"Del from a later field", P1 + P2, DOWN + repeat(RIGHT, 7) + DEL, P2, 3, true},
    {"Del on a heading does nothing", P1 + S1, DEL DOWN DOWN DEL, P1 + S1, 5, false},
    {"Del keeps other kinds in place", odd + P1 + odd + P2, DOWN DEL, odd + odd + P2, 3, true},
    {"a remainder follows the records", P1 + P2 + "remainder!", DOWN INS DOWN DOWN DEL DEL,
     new_plane + "remainder!", 3, true},
    {"a remainder after Ins at the end", P1 + "rest", DOWN DOWN DOWN INS, P1 + new_sphere + "rest", 6, true},
    {"Del with more than 20 lines shows a hidden record", repeat(P1, 20) + S1, DOWN DEL, repeat(P1, 19) + S1, 3,
     true},
};

TEST(Records, InsertAndDelete)
{
    for (const RecordCase& c : record_cases) {
        edit(c.before, c.keys + ESC);
        EXPECT_EQ(table_contents(), c.after) << c.name;
        // A record takes 68 bytes and the division drops a remainder: 90 records plus "rest" are
        // 6124 bytes, which still gives 90.
        EXPECT_EQ(ts().table.record_count, (int)c.after.size() / 68) << c.name;
        EXPECT_EQ(ts().editor.cur_row, c.row) << c.name;
        EXPECT_EQ(ts().editor.modified, c.modified ? 1 : 0) << c.name;
        // The console's cursor must agree with the row the editor keeps for itself.
        EXPECT_EQ(con_row(), c.row) << c.name;
    }
}

TEST(Records, CursorOnColumnOneFieldZeroAfterEither)
{
    for (const char* key : {INS, DEL}) {
        // Nine RIGHTs first leave field 0, so the zero below can only come from the key under
        // test.
        edit(P1 + P2 + S1, std::string(DOWN) + repeat(RIGHT, 9) + key + ESC);
        EXPECT_EQ(ts().editor.cur_col, 1);
        EXPECT_EQ(ts().editor.cur_field, 0);
        EXPECT_EQ(con_col(), 1);
    }
}

TEST(Records, RedrawMatchesTheNewMap)
{
    edit(P1 + S1 + S2, DOWN INS DOWN DOWN DOWN DOWN DEL ESC);
    // Rows: 2 PLANE heading, 3 new plane, 4 P1, 5 separator, 6 SPHERE heading, 7 S1 (S2 deleted).
    EXPECT_EQ(screen_text(6).substr(0, 15), "SPHERE Location");
    EXPECT_EQ(screen_text(7).substr(0, 8), "    1.00");
    // Row 8 showed S2 until the Del, so a stale line would fail here. The cast matters where char
    // is signed, as 202 would compare as -54.
    EXPECT_EQ((uint8_t)screen_text(8)[24], 202);
    // The mask keeps the three background colour bits of the attribute.
    for (char a : screen_attrs(9)) EXPECT_EQ(a & 0x70, 0);  // black below the table
    EXPECT_EQ(ts().editor.cur_row, 7);
}
