// The screen model: writing, wrapping, scrolling, windows and colours.
#include <gtest/gtest.h>

#include "console/escaped.h"
#include "tests/helpers.h"

class ConsoleModel : public ::testing::Test {
protected:
    void SetUp() override { con_reset(); }
};

TEST_F(ConsoleModel, StartsLightGreyOnBlackAtTopLeft)
{
    EXPECT_EQ(con.attr, 0x07);
    EXPECT_EQ(con_col(), 1);
    EXPECT_EQ(con_row(), 1);
    EXPECT_FALSE(con.touched);
}

TEST_F(ConsoleModel, ControlCodes)
{
    con_goto(10, 5);
    con_putc(7);  // bell: nothing stored, the cursor stays
    EXPECT_FALSE(con.owned[4][9]);
    EXPECT_EQ(con_col(), 10);
    con_putc(8);  // one left, erasing nothing
    EXPECT_EQ(con_col(), 9);
    EXPECT_FALSE(con.owned[4][8]);
    con_putc(13);
    EXPECT_EQ(con_col(), 1);
    EXPECT_EQ(con_row(), 5);
    con_putc(8);  // already at the left edge
    EXPECT_EQ(con_col(), 1);
    con_goto(40, 5);
    con_putc(10);  // past the right edge: column 1 of the next row
    EXPECT_EQ(con_col(), 1);
    EXPECT_EQ(con_row(), 6);
    con_putc(9);  // tab and form feed are stored like any other code
    con_putc(12);
    EXPECT_EQ(con.cell[5][0].ch, 9);
    EXPECT_EQ(con.cell[5][1].ch, 12);
}

TEST_F(ConsoleModel, WrapsAtTheRightEdge)
{
    con_goto(79, 3);
    con_printf("abc");
    EXPECT_EQ(con.cell[2][78].ch, 'a');
    EXPECT_EQ(con.cell[2][79].ch, 'b');
    EXPECT_EQ(con.cell[3][0].ch, 'c');
    EXPECT_EQ(con_col(), 2);
    EXPECT_EQ(con_row(), 4);
}

TEST_F(ConsoleModel, BottomRightCellScrollsAtOnce)
{
    con_goto(1, 1);
    con_printf("top");
    con_goto(1, 2);
    con_printf("second");
    con_fg(15);
    con_bg(1);
    con_goto(80, 25);
    con_putc('z');
    EXPECT_EQ(screen_text(1).substr(0, 6), "second");  // the top line is lost
    EXPECT_EQ(con.cell[23][79].ch, 'z');                // moved up with the rest
    EXPECT_EQ(screen_text(25), std::string(80, ' '));
    EXPECT_EQ(con.cell[24][0].attr, 0x1F);  // the new line takes the current attribute
    EXPECT_EQ(con_col(), 1);
    EXPECT_EQ(con_row(), 25);
}

TEST_F(ConsoleModel, NewlineOnLastRowScrolls)
{
    con_goto(1, 25);
    con_printf("last\n");
    EXPECT_EQ(screen_text(24).substr(0, 4), "last");
    EXPECT_EQ(con_row(), 25);
}

TEST_F(ConsoleModel, WindowClipsGotoAndScrollsOnlyItself)
{
    con_goto(1, 1);
    con_printf("outside");
    con_window(20, 10, 60, 14);
    EXPECT_EQ(con.x, 20);
    EXPECT_EQ(con.y, 10);
    con_goto(42, 1);  // outside the window: ignored
    EXPECT_EQ(con_col(), 1);
    con_goto(41, 5);
    EXPECT_EQ(con.x, 60);
    EXPECT_EQ(con.y, 14);
    con_goto(0, 1);
    EXPECT_EQ(con_col(), 41);
    con_goto(1, 1);
    con_printf("first");
    con_goto(41, 5);
    con_putc('w');  // the window's last cell scrolls the window only
    EXPECT_EQ(screen_text(1).substr(0, 7), "outside");
    EXPECT_EQ(screen_text(10).substr(19, 5), std::string(5, ' '));
    EXPECT_EQ(screen_text(13)[59], 'w');
    EXPECT_EQ(screen_text(14).substr(19, 41), std::string(41, ' '));
    EXPECT_EQ(con_col(), 1);
    EXPECT_EQ(con_row(), 5);
}

TEST_F(ConsoleModel, ClearAndClearToEndOfLine)
{
    con_window(5, 5, 10, 6);
    con_bg(4);
    con_clear();
    EXPECT_EQ(con.cell[4][4].attr, 0x47);
    EXPECT_EQ(con.cell[5][9].attr, 0x47);
    EXPECT_EQ(con.cell[4][10].attr, 0x07);  // right of the window
    EXPECT_EQ(con_col(), 1);
    con_window(1, 1, 80, 25);
    con_bg(1);
    con_goto(70, 2);
    con_clear_eol();
    EXPECT_EQ(con.cell[1][68].attr, 0x07);
    EXPECT_EQ(con.cell[1][69].attr, 0x17);
    EXPECT_EQ(con.cell[1][79].attr, 0x17);
    EXPECT_EQ(con_col(), 70);
}

TEST_F(ConsoleModel, ColourBitRules)
{
    struct Case {
        uint8_t start;
        bool fg;
        int colour;
        uint8_t result;
    } cases[] = {
        {0x07, true, 15, 0x0F},  {0x07, false, 1, 0x17},  {0x17, true, 14, 0x1E}, {0x1F, false, 4, 0x4F},
        {0x07, true, 0x8F, 0x8F},  // blink comes with the text colour
        {0x8F, false, 9, 0x9F},    // background takes 3 bits only, blink stays
        {0x9F, true, 0x70, 0x10},  // text colour drops bits 4-6 of its argument
    };
    for (const Case& c : cases) {
        con.attr = c.start;
        if (c.fg)
            con_fg(c.colour);
        else
            con_bg(c.colour);
        EXPECT_EQ(con.attr, c.result) << "start " << (int)c.start << " colour " << c.colour;
    }
}

TEST_F(ConsoleModel, RectangleSaveAndRestore)
{
    con_fg(14);
    con_goto(20, 10);
    con_printf("hello");
    uint8_t saved[41 * 5 * 2];
    con_save_rect(20, 10, 60, 14, saved);
    EXPECT_EQ(saved[0], 'h');
    EXPECT_EQ(saved[1], 0x0E);
    EXPECT_EQ(saved[8], 'o');
    con_goto(3, 3);
    con_window(20, 10, 60, 14);
    con_bg(4);
    con_clear();
    con_goto(5, 2);
    con_restore_rect(20, 10, 60, 14, saved);
    EXPECT_EQ(screen_text(10).substr(19, 5), "hello");
    EXPECT_EQ(con.cell[9][19].attr, 0x0E);
    EXPECT_EQ(con.cell[13][59].attr, 0x07);
    EXPECT_EQ(con_col(), 5);  // cursor and window untouched
    EXPECT_EQ(con.left, 20);

    const uint8_t corner[2] = {188, 0x4E};
    con_restore_rect(80, 25, 80, 25, corner);  // the last cell, without scrolling
    EXPECT_EQ(con.cell[24][79].ch, 188);
    EXPECT_EQ(screen_text(10).substr(19, 5), "hello");
}

TEST_F(ConsoleModel, PushBackHoldsOneKey)
{
    EXPECT_EQ(con_ungetkey('5'), '5');
    EXPECT_EQ(con_ungetkey('6'), -1);
    open_console_with_keys("x");
    EXPECT_EQ(con_ungetkey('7'), '7');
    EXPECT_EQ(con_getkey(), '7');
    EXPECT_EQ(con_ungetkey(extended_key(83)), extended_key(83));  // an extended key goes back whole
    EXPECT_EQ(con_getkey(), extended_key(83));
    EXPECT_EQ(con_getkey(), 'x');
}

// A name longer than a piece comes out whole, in order, however its
// characters and escapes fall at the pieces' edges.
TEST(Escaped, ALongNameComesOutWholeAcrossPieces)
{
    std::string name, shown;
    for (int i = 0; i < 300; i++) {
        name += i % 3 ? "\xe2\x82\xac" : "\x1b\x9b";
        shown += i % 3 ? "\xe2\x82\xac" : "\\e\\x9b";
    }
    std::string out;
    int pieces = 0;
    put_escaped(name.c_str(), [&](const char* piece) {
        EXPECT_LT(strlen(piece), (size_t)ESCAPED_CHUNK);
        out += piece;
        pieces++;
    });
    EXPECT_EQ(out, shown);
    EXPECT_GT(pieces, 1);
}
