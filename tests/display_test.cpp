// The table on the screen, cell by cell.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"

// Draws object tables with the editor's own drawing code, then reads the console model back and
// compares the text and colour attributes of its rows. Each test goes through show, which clears
// the console before the table is loaded, mapped and drawn, so one test's cells don't reach the
// next. Rows count from 1 as on the screen, but offsets into a row's string count from 0. The
// table and its row map stay in the state behind ts(), where later checks read them or change a
// record.
static void show(const std::string& bytes)
{
    con_reset();
    show_table(bytes);
}

// High four bits are background, low four text: 0x1f is white (15) on blue (1), 0x07 the console's
// colours after a reset.
static const std::string TABLE_ATTRS(80, '\x1f');
static const std::string BLACK_ATTRS(80, '\x07');
static const std::string BLANK(80, ' ');

TEST(Display, WorkedExample)
{
    // The plane's normal comes first in the bytes and its location second, the reverse of the
    // columns on screen. Each trailing argument fills three columns, so 50 shows as 50 50 50.
    show(plane_bytes(0, 1, 0, 0, -10, 0, 50, 50, 0) + sphere_bytes(0, 0, 20, 5, 80, 20, 255));
    const char* rows[] = {
        "════════════════════════╦══════════════════╦═══════════╦═══════════╦════════════",
        "PLANE Point Location    ║Normal            ║Reflectance║Diffusion  ║Luminance",
        "    0.00  -10.00    0.00║ 0.000 1.000 0.000║ 50  50  50║ 50  50  50║  0   0   0",
        "════════════════════════╬══════════════════╬═══════════╬═══════════╬════════════",
        "SPHERE Location         ║Radius            ║Reflectance║Diffusion  ║Luminance",
        "    0.00    0.00   20.00║    5.00          ║ 80  80  80║ 20  20  20║255 255 255",
        "════════════════════════╩══════════════════╩═══════════╩═══════════╩════════════",
    };
    for (int y = 1; y <= 7; y++) {
        EXPECT_EQ(screen_text(y), cp437_line(rows[y - 1])) << "row " << y;
        EXPECT_EQ(screen_attrs(y), TABLE_ATTRS) << "row " << y;
    }
    for (int y = 8; y <= 25; y++) {
        EXPECT_EQ(screen_text(y), BLANK) << "row " << y;
        EXPECT_EQ(screen_attrs(y), BLACK_ATTRS) << "row " << y;
    }
    EXPECT_EQ(con.attr, 0x1F);
}

TEST(Display, EmptyTable)
{
    show("");
    EXPECT_EQ(screen_text(2).substr(0, 20), "PLANE Point Location");
    // The cast matters where char is signed: code 206 would otherwise compare as a negative
    // number.
    EXPECT_EQ((uint8_t)screen_text(3)[24], 206);
    EXPECT_EQ(screen_text(4).substr(0, 15), "SPHERE Location");
    EXPECT_EQ((uint8_t)screen_text(5)[24], 202);
    for (int y = 6; y <= 25; y++) EXPECT_EQ(screen_attrs(y), BLACK_ATTRS) << y;
}

TEST(Display, NineteenAndTwentyRecordLines)
{
    // Borders and headings take 5 rows, so 19 records end at row 24 and leave row 25 black, while
    // 20 fill the screen exactly.
    show(repeat(plane(1), 10) + repeat(sphere(2), 9));
    EXPECT_EQ((uint8_t)screen_text(24)[0], 205);
    EXPECT_EQ((uint8_t)screen_text(24)[24], 202);
    EXPECT_EQ(screen_attrs(25), BLACK_ATTRS);

    show(repeat(plane(1), 10) + repeat(sphere(2), 10));
    // The bottom border fills row 25 and nothing scrolled.
    EXPECT_EQ(screen_text(25), cp437_line(
        "════════════════════════╩══════════════════╩═══════════╩═══════════╩════════════"));
    EXPECT_EQ(screen_attrs(25), TABLE_ATTRS);
    EXPECT_EQ((uint8_t)screen_text(1)[24], 203);
    EXPECT_EQ(screen_text(2).substr(0, 5), "PLANE");
    // The row map tells which rows hold records. A plane's mark is its normal's x, in the second
    // group; a sphere's is its location's x, at the left edge.
    for (int row = 1; row <= 25; row++) {
        int kind = line_kind(ts().map, row);
        if (kind == ROW_PLANE) {
            EXPECT_EQ(screen_text(row).substr(26, 5), "1.000") << row;
        }
        if (kind == ROW_SPHERE) {
            EXPECT_EQ(screen_text(row).substr(0, 8), "    2.00") << row;
        }
    }
}

TEST(Display, WideAndOddValues)
{
    show(plane_bytes(0, 1, 0, 123456, 1, 2, 0, 0, 0) +
         plane_bytes(-0.0, 0, 0, -0.0, 0, 0, 0, 0, 0) +
         plane_bytes(NAN, -NAN, INFINITY, -INFINITY, 1e300, -1e300, 0, 0, 0) +
         record_bytes({2, {0, 0, 0, 0, 0, 0}, {-32768, -32768, -32768, 0, 0, 0, -32768, -32768, -32768}}) +
         sphere_bytes(1e300, 0, 0, NAN, 0, 0, 0));
    // A value wider than its field keeps to it: fewer decimals, then the
    // exponent form, else stars; every NaN reads nan.
    EXPECT_EQ(screen_text(3).substr(0, 25), "123456.0    1.00    2.00\xba");
    EXPECT_EQ(screen_text(4).substr(0, 8), "   -0.00");
    EXPECT_EQ(screen_text(4).substr(25, 6), "-0.000");
    EXPECT_EQ(screen_text(5).substr(25, 18), "   nan   nan   inf");
    // 1.0e+300 just fits 8 columns; with a minus sign it would need 9, so the decimal goes and
    // -1e+300 is padded on the left.
    EXPECT_EQ(screen_text(5).substr(0, 24), "    -inf1.0e+300 -1e+300");
    EXPECT_EQ(screen_text(6).substr(44, 35), "*** *** ***\xba  0   0   0\xba*** *** ***");
    EXPECT_EQ(screen_text(9).substr(0, 8), "1.0e+300");
    for (int row : {3, 4, 5, 6, 9}) {
        EXPECT_EQ(screen_text(row)[79], ' ') << row;  // column 80 stays blank
        EXPECT_EQ(screen_attrs(row), TABLE_ATTRS) << row;
        for (int bar : {24, 43, 55, 67}) EXPECT_EQ((uint8_t)screen_text(row)[bar], 186) << row << " " << bar;
    }
    EXPECT_EQ(screen_text(7).substr(0, 5), std::string(5, (char)205));  // the separator is where it should be
    EXPECT_EQ(screen_text(9).substr(25, 8), "     nan");
    EXPECT_EQ((uint8_t)screen_text(10)[0], 205);
}

// Every real of a plane and of a sphere at once, for the values a file may
// hold that no field's width takes: each group keeps its columns, and no
// line reaches column 80.
TEST(Display, EveryFieldKeepsItsWidth)
{
    for (double v : {1e300, -99999.5, 1e-300, -1e-300, 123456789.0, -0.000001, (double)INFINITY, -(double)INFINITY, (double)NAN}) {
        show(plane_bytes(v, v, v, v, v, v, 0, 0, 0) + record_bytes({1, {v, v, v, v, 0, 0}, {}}));
        // One plane and one sphere: the plane's line is row 3, the sphere's row 6, after the
        // separator and second heading.
        for (int row : {3, 6}) {
            const std::string text = screen_text(row);
            EXPECT_EQ(text[79], ' ') << v << " row " << row;
            for (int bar : {24, 43, 55, 67}) EXPECT_EQ((uint8_t)text[bar], 186) << v << " row " << row << " column " << bar + 1;
            for (int field_end : {8, 16, 24}) EXPECT_NE(text[field_end - 1], ' ') << v << ": a field's text ends at its last column";
        }
    }
}

TEST(Display, OneLineRedrawLeavesTheOtherRows)
{
    show(plane(1) + plane(2) + sphere(3));
    std::string before[26];
    for (int y = 1; y <= 25; y++) before[y] = screen_text(y);
    double v = 5;
    // Skips the 2-byte kind and the three normal reals to reach the location's x at byte 26. That
    // offset isn't a multiple of 8, hence memcpy.
    memcpy((uint8_t*)&ts().table.records[1] + 2 + 8 * 3, &v, 8);
    draw_plane_line(ts().table.records[1], 4);
    for (int y = 1; y <= 25; y++)
        if (y != 4) {
            EXPECT_EQ(screen_text(y), before[y]) << y;
        }
    EXPECT_EQ(screen_text(4).substr(0, 8), "    5.00");
    // Only x was changed, so everything after its 8 columns must match the earlier drawing.
    EXPECT_EQ(screen_text(4).substr(8), before[4].substr(8));
}
