// Rendering: what crosses to the terminal for a change of the model.
#include <gtest/gtest.h>

#include "console/render.h"
#include "tests/editor_helpers.h"
#include "tests/vt.h"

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
    EXPECT_EQ(frame(), "\x1b[7;45H5");  // one run: the cursor need not hide
    con_goto(10, 8);
    con_putc('a');
    con_goto(60, 9);
    con_putc('b');
    EXPECT_EQ(frame(), "\x1b[?25l\x1b[8;10Ha\x1b[9;60Hb\x1b[?25h");  // hidden while it jumps about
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

// What a terminal shows after the bytes equals the model, whatever changed.
static void expect_terminal_shows_model(const Vt& vt, const char* step)
{
    for (int y = 1; y <= SCREEN_ROWS; y++)
        for (int x = 1; x <= SCREEN_COLS; x++) {
            if (!con.owned[y - 1][x - 1]) continue;
            const Cell& cell = con.cell[y - 1][x - 1];
            bool blank = cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
            uint8_t seen = vt.ch[y - 1][x - 1];
            if (blank)
                ASSERT_TRUE(seen == ' ' || seen == 255) << step << " at " << x << "," << y;
            else
                ASSERT_EQ(seen, cell.ch) << step << " at " << x << "," << y;
            // A blank shows its background only.
            int mask = blank ? 0xF0 : 0xFF;
            ASSERT_EQ(vt.attr[y - 1][x - 1] & mask, cell.attr & mask) << step << " at " << x << "," << y;
        }
    ASSERT_EQ(vt.x, con.x) << step;
    ASSERT_EQ(vt.y, con.y) << step;
}

TEST_F(Render, TerminalAlwaysEndsShowingTheModel)
{
    Vt vt;
    unsigned seed = 99;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (unsigned)n);
    };
    con_bg(1);
    con_fg(15);
    con_clear();
    vt.feed(frame());
    expect_terminal_shows_model(vt, "first");
    for (int step = 0; step < 3000; step++) {
        switch (next(6)) {
        case 0:  // a short text somewhere
            con.attr = (uint8_t)(next(2) ? 0x1F : next(256));
            con_goto(1 + next(80), 1 + next(25));
            for (int i = next(12); i > 0; i--) con_putc(32 + next(200));
            break;
        case 1: {  // a block of rows moved one row, as Ins and Del do to the table
            int top = 1 + next(20), bottom = top + 2 + next(25 - top - 1);
            if (bottom > 25) bottom = 25;
            if (next(2))
                memmove(&con.cell[top][0], &con.cell[top - 1][0], sizeof con.cell[0] * (size_t)(bottom - top));
            else
                memmove(&con.cell[top - 1][0], &con.cell[top][0], sizeof con.cell[0] * (size_t)(bottom - top));
            break;
        }
        case 2:  // a line cleared
            con.attr = (uint8_t)next(256);
            con_goto(1 + next(80), 1 + next(25));
            con_clear_eol();
            break;
        case 3:  // the window scrolls
            con_goto(80, 25);
            con_putc('#');
            break;
        case 4:  // the cursor moves
            con_goto(1 + next(80), 1 + next(25));
            break;
        default:  // the terminal forgets (resume, resize)
            if (next(8) == 0) {
                render_invalidate(term);
                vt.clear();
            }
        }
        vt.feed(frame());
        expect_terminal_shows_model(vt, ("step " + std::to_string(step)).c_str());
    }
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

TEST_F(Render, InsertAndDeleteMoveLinesInsteadOfRedrawing)
{
    Vt vt;
    auto redraw = [&](const std::string& bytes, const char* step) {
        show_table(bytes);
        std::string sent = frame();
        vt.feed(sent);
        expect_terminal_shows_model(vt, step);
        return sent;
    };
    std::string scene = sample_scene();
    std::string full = redraw(scene, "first");
    // A plane inserted at the top: everything below row 3 moves down one row.
    std::string insert = redraw(plane_bytes(0, 0, 0, 0, 0, 0, 0, 0, 0) + scene, "insert");
    EXPECT_NE(insert.find("\x1b[L"), std::string::npos);
    EXPECT_LT(insert.size() * 4, full.size());
    // And deleted again: the rows move back up.
    std::string del = redraw(scene, "delete");
    EXPECT_NE(del.find("\x1b[M"), std::string::npos);
    EXPECT_LT(del.size() * 4, full.size());
}
