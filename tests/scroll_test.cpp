// A document longer than the view: where the cursor and the view's top land,
// and what the screen shows then.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"

// 25 planes and 5 spheres: lines 3-27 planes, 28 separator, 29 SPHERE
// heading, 30-34 spheres, 35 bottom border (line_count 34).
static std::string planes_and_spheres(int p, int s)
{
    std::string bytes;
    for (int i = 0; i < p; i++) bytes += plane(i);
    for (int i = 0; i < s; i++) bytes += sphere(i);
    return bytes;
}

static const std::string P25S5 = planes_and_spheres(25, 5);
// 45 planes and 45 spheres, alternating in the file: lines 3-47 planes, 48
// separator, 49 heading, 50-94 spheres, 95 bottom border.
static const std::string FULL = repeat(plane(1) + sphere(2), 45);
static const std::string P11S10 = planes_and_spheres(11, 10);  // 21 record lines: one line to scroll
static const std::string P10S10 = planes_and_spheres(10, 10);  // 20: fits 25 rows, not 24

TEST(Scrolling, CursorAndTop)
{
    struct Case {
        const char* name;
        const std::string& table;
        int height;
        std::string keys;
        int row, top, records;
    } cases[] = {
        {"starts at the top", P25S5, 25, "", 2, 1, 30},
        {"22 Downs: the line below still shows", P25S5, 25, repeat(DOWN, 22), 24, 1, 30},
        {"23 Downs: the view moves one line", P25S5, 25, repeat(DOWN, 23), 25, 2, 30},
        {"and Up back to the top", P25S5, 25, repeat(DOWN, 23) + repeat(UP, 23), 2, 1, 30},
        {"Up within the view moves nothing", P25S5, 25, repeat(DOWN, 23) + UP, 24, 2, 30},
        {"End: the last line, the view full", P25S5, 25, END, 34, 11, 30},
        {"End then Home: the first record", P25S5, 25, END HOME, 3, 2, 30},
        {"End then Home twice: the PLANE heading", P25S5, 25, END HOME HOME, 2, 1, 30},
        {"PgDn: 23 Downs", P25S5, 25, PGDN, 25, 2, 30},
        {"PgDn twice: over the separator, held at the end", P25S5, 25, PGDN PGDN, 34, 11, 30},
        {"PgDn then PgUp", P25S5, 25, PGDN PGUP, 2, 1, 30},
        {"a sphere is reached", P25S5, 25, END UP UP UP, 31, 11, 30},
        {"90 records: End", FULL, 25, END, 94, 71, 90},
        {"90 records: 22 Ups from the end", FULL, 25, END + repeat(UP, 22), 72, 71, 90},
        {"90 records: 23 Ups from the end", FULL, 25, END + repeat(UP, 23), 71, 70, 90},
        {"90 records: PgUp from the end", FULL, 25, END PGUP, 71, 70, 90},
        {"90 records: PgDn four times", FULL, 25, PGDN PGDN PGDN PGDN, 94, 71, 90},
        {"21 lines: End scrolls one", P11S10, 25, END, 25, 2, 21},
        {"21 lines: Home", P11S10, 25, END HOME, 3, 2, 21},
        {"20 lines fit 25 rows: the top stays", P10S10, 25, repeat(DOWN, 30), 24, 1, 20},
        {"20 lines fit 25 rows: PgDn, the last record", P10S10, 25, PGDN, 24, 1, 20},
        {"20 lines fit 25 rows: PgUp, the first record", P10S10, 25, PGDN PGUP, 3, 1, 20},
        {"20 lines on 24 rows: End scrolls one", P10S10, 24, END, 24, 2, 20},
        {"20 lines on 24 rows: PgDn", P10S10, 24, PGDN, 24, 2, 20},
        {"Del at the top", FULL, 25, DOWN DEL, 3, 1, 89},
        {"Del in the middle: the cursor keeps its line", FULL, 25, PGDN DOWN DEL, 26, 3, 89},
        {"Del at the end shrinks a full view", FULL, 25, END DEL, 93, 70, 89},
        {"Del of every sphere from the end", P25S5, 25, END + repeat(DEL, 5), 29, 6, 25},
        {"Ins on a long table, at its end and a page up", P25S5, 25, END INS PGUP INS, 10, 9, 32},
    };
    for (const Case& c : cases) {
        set_table(c.table);
        open_console_with_keys(c.keys + ESC);
        build_row_map(ts().map, ts().table);
        // The editing phase as the run starts it, at the height asked for.
        editor_reset(ts().editor, c.height);
        draw_screen(ts().editor, ts().map, ts().table);
        run_editor(ts());
        EXPECT_EQ(ts().editor.cur_row, c.row) << c.name;
        EXPECT_EQ(ts().editor.top, c.top) << c.name;
        EXPECT_EQ(ts().table.record_count, c.records) << c.name;
    }
}

// A scrolled view, cell by cell: 25 planes and 5 spheres after End show lines
// 12 to 35 on rows 1 to 24, the status line below them.
TEST(Scrolling, ScrolledViewCellByCell)
{
    con_reset();
    edit(P25S5, END);
    std::vector<std::string> rows;
    for (int i = 9; i <= 24; i++) {
        char normal[8];
        snprintf(normal, sizeof normal, "%6.3f", (double)i);
        rows.push_back(std::string("    0.00    0.00    0.00║") + normal + " 0.000 0.000║  0   0   0║  0   0   0║  0   0   0");
    }
    rows.push_back("════════════════════════╬══════════════════╬═══════════╬═══════════╬════════════");
    rows.push_back("SPHERE Location         ║Radius            ║Reflectance║Diffusion  ║Luminance");
    for (int i = 0; i < 5; i++) {
        char location[16];
        snprintf(location, sizeof location, "%8.2f", (double)i);
        rows.push_back(std::string(location) + "    0.00    0.00║    1.00          ║  0   0   0║  0   0   0║  0   0   0");
    }
    rows.push_back("════════════════════════╩══════════════════╩═══════════╩═══════════╩════════════");
    ASSERT_EQ(rows.size(), 24u);
    for (int y = 1; y <= 24; y++) {
        EXPECT_EQ(screen_text(y), cp437_line(rows[y - 1])) << "row " << y;
        // The last sphere's Location x is lit.
        std::string attrs(80, '\x1f');
        if (y == 23) attrs.replace(0, 8, 8, '\x30');
        EXPECT_EQ(screen_attrs(y), attrs) << "row " << y;
    }
    EXPECT_EQ(screen_text(25).substr(0, 38), " SPHERE 5/5  record 30  Location x  4 ");
    EXPECT_EQ(screen_attrs(25), std::string(80, '\x70'));
    EXPECT_EQ(con_row(), 23);  // the last sphere, line 34
    EXPECT_EQ(con_col(), 1);
}

// After an entry only its line is drawn again, on the row that shows it.
TEST(Scrolling, AnEntryInAScrolledViewRedrawsItsRow)
{
    edit(FULL, END "7\r");
    EXPECT_EQ(ts().editor.top, 72);
    EXPECT_EQ(screen_text(23).substr(0, 8), "    7.00");
    EXPECT_EQ(real_at(89, 0), 7);  // the last sphere is the last record
}

// A 24-row terminal: the view on rows 1 to 23, the status line on row 24.
TEST(Scrolling, TwentyFourRows)
{
    set_table(P10S10);
    open_console_with_keys(ESC);
    con_resize(80, 24);
    edit_table(ts());
    EXPECT_EQ(ts().editor.height, 23);
    EXPECT_EQ(screen_text(23).substr(0, 8), "    8.00");  // line 23, the ninth sphere
    EXPECT_EQ(screen_attrs(23), std::string(80, '\x1f'));
    EXPECT_EQ(screen_text(24).substr(0, 27), " PLANE section: 10 records ");
    EXPECT_EQ(screen_attrs(24), std::string(80, '\x70'));
}
