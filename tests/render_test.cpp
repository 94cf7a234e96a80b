// Rendering: what crosses to the terminal for a change of the model.
#include <gtest/gtest.h>

#include "console/render.h"
#include "tests/helpers.h"

static Terminal term;
static Output out;

static std::string frame()
{
    out.len = 0;
    render_frame(term, con, out);
    return std::string(out.data, (size_t)out.len);
}

class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        con_reset();
        render_invalidate(term);
        term.cursor_on = true;
    }
};

TEST_F(Render, NothingWrittenSendsNothing)
{
    // The help page printed before the editor must stay where it is.
    EXPECT_EQ(frame(), "");
}

TEST_F(Render, EveryCodeIsAGlyphAndNoControlByteLeaks)
{
    for (int i = 0; i < 256; i++) {
        con_goto(1 + i % 80, 1 + i / 80);
        con.cell[i / 80][i % 80] = Cell{(uint8_t)i, 0x1F};
        con.owned[i / 80][i % 80] = true;
    }
    con.touched = true;
    std::string bytes = frame();
    int glyphs = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char b = (unsigned char)bytes[i];
        if (b == 0x1b) {  // skip one CSI sequence of ours
            ASSERT_EQ(bytes[i + 1], '[');
            for (i += 2; !(bytes[i] >= 0x40 && bytes[i] <= 0x7e); i++) {}
            continue;
        }
        ASSERT_TRUE(b >= 0x20 || b == '\r' || b == '\n') << "byte " << (int)b << " at " << i;
        ASSERT_NE(b, 0x7f);
        if ((b & 0xC0) != 0x80 && b >= 0x20) glyphs++;
    }
    EXPECT_EQ(glyphs, 256);
    EXPECT_NE(bytes.find("\xe2\x95\x90"), std::string::npos);  // 205 is U+2550
    EXPECT_NE(bytes.find("\xe2\x98\xba"), std::string::npos);  // 1 is U+263A
}

TEST_F(Render, OnlyChangedCellsAreSent)
{
    con_bg(1);
    con_fg(15);
    con_clear();
    std::string first = frame();
    EXPECT_EQ(first.compare(0, 6, "\x1b[?25l"), 0);
    EXPECT_NE(first.find("\x1b[0;97;44m"), std::string::npos);  // white on blue
    EXPECT_EQ(frame(), "");                                     // nothing changed
    con_goto(45, 7);
    con_putc('5');
    EXPECT_EQ(frame(), "\x1b[?25l\x1b[7;45H5\x1b[?25h");  // hidden while it jumps
    con_goto(10, 3);
    EXPECT_EQ(frame(), "\x1b[3;10H");  // a cursor move alone
    con_putc('7');                     // typed where the cursor stands
    EXPECT_EQ(frame(), "7");
}

TEST_F(Render, AttributeChangesAreShort)
{
    con_bg(1);
    con_fg(15);
    con_clear();
    frame();
    con_goto(1, 5);
    con_bg(4);
    con_printf("ab");
    con_fg(14);
    con_printf("c");
    con_bg(0);
    con_fg(7);
    con_printf("d");
    con.attr = 0x87;
    con_printf("e");
    std::string bytes = frame();
    EXPECT_NE(bytes.find("\x1b[41mab"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[93mc"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[37;40md"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[0;37;40;5me"), std::string::npos);
}

TEST_F(Render, InvalidatePaintsAgain)
{
    con_clear();
    frame();
    render_invalidate(term);
    std::string again = frame();
    EXPECT_GT(again.size(), 2000u);
}

TEST_F(Render, ShortGapsAreRewrittenNotJumped)
{
    con_clear();
    frame();
    con_goto(10, 4);
    con_putc('a');
    con_goto(13, 4);
    con_putc('b');
    con_goto(40, 4);
    con_putc('c');
    con_goto(1, 5);
    std::string bytes = frame();
    EXPECT_NE(bytes.find("a  b"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[26Cc"), std::string::npos);
    EXPECT_NE(bytes.find("c\r\n"), std::string::npos);
}
