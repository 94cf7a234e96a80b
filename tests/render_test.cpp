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
        switch (next(7)) {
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
        case 5: {  // a block of rows moved some rows, as scrolling does to the table
            int top = 1 + next(24), bottom = top + 1 + next(25 - top), n = 1 + next(bottom - top);
            size_t kept = sizeof con.cell[0] * (size_t)(bottom - top + 1 - n);
            if (next(2))
                memmove(&con.cell[top - 1 + n][0], &con.cell[top - 1][0], kept);
            else
                memmove(&con.cell[top - 1][0], &con.cell[top - 1 + n][0], kept);
            break;
        }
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

// A table line unlike every other, in the colours of a table with a
// highlighted field. Lines 7 apart look alike (the same kind, colours and
// places), others differ in most cells.
static void draw_table_line(int line, int y)
{
    static const char* const kinds[7] = {"light", "sphere", "plane", "triangle", "cylinder", "cone", "box"};
    uint8_t attr = line % 7 == 0 ? 0x4E : 0x1F;
    con.attr = attr;
    con_goto(1, y);
    con_printf("\xba%4d\xba %s ", line, kinds[line % 7]);
    con.attr = 0x30;
    con_printf(" %8.3f ", line * 1.25);
    con.attr = attr;
    con_printf("\xba %8.3f \xba", line * -0.5);
    con_clear_eol();
}

// A line whose left half differs from every other line's in each cell,
// while its right half, the same on every line, changes colour at every
// cell: dear to paint anew, cheap where it is.
static void draw_striped_line(int line, int y)
{
    con_goto(1, y);
    con.attr = 0x1F;
    for (int x = 1; x <= 40; x++) con_putc('A' + (line + x) % 26);
    for (int x = 41; x <= SCREEN_COLS; x++) {
        con.attr = x % 2 ? 0x1E : 0x4E;
        con_putc(205);
    }
}

// Rows top..bottom show the table from its line first; the rows around them
// stay as they are.
static void draw_view(void (*draw_line)(int line, int y), int top, int bottom, int first)
{
    for (int y = 1; y <= SCREEN_ROWS; y++) {
        if (y >= top && y <= bottom) {
            draw_line(first + y - top, y);
            continue;
        }
        con.attr = 0x70;
        con_goto(1, y);
        con_printf(" a row that stays, %d", y);
        con_clear_eol();
    }
    con_goto(3, top);
}

struct ScrollCase {
    const char* name;
    void (*draw_line)(int line, int y);
    int top, bottom;    // the rows that show the table
    int by;             // rows its lines move on the screen: > 0 down (the view goes up), < 0 up
    const char* shift;  // the move expected, or nullptr when painting the rows is cheaper
};

static const ScrollCase scroll_cases[] = {
    {"whole screen, a line up", draw_table_line, 1, 25, -1, "\x1b[1;25r\x1b[1H\x1b[M\x1b[r"},
    {"whole screen, a line down", draw_table_line, 1, 25, 1, "\x1b[1;25r\x1b[1H\x1b[L\x1b[r"},
    {"whole screen, a page on (two rows stay of use)", draw_table_line, 1, 25, -23, nullptr},
    {"whole screen, a page back", draw_table_line, 1, 25, 23, nullptr},
    {"24 rows, a page on", draw_table_line, 1, 24, -22, nullptr},
    {"24 rows, twenty lines on (four rows of use)", draw_table_line, 1, 24, -20, "\x1b[1;24r\x1b[1H\x1b[20M\x1b[r"},
    // Lines 21 apart differ in a few cells only: cheaper where they are.
    {"24 rows, 21 lines on, the colours in step", draw_table_line, 1, 24, -21, nullptr},
    {"a block, five lines up", draw_table_line, 4, 22, -5, "\x1b[4;22r\x1b[4H\x1b[5M\x1b[r"},
    {"a block, five lines down", draw_table_line, 4, 22, 5, "\x1b[4;22r\x1b[4H\x1b[5L\x1b[r"},
    {"a block, twelve lines up", draw_table_line, 3, 23, -12, "\x1b[3;23r\x1b[3H\x1b[12M\x1b[r"},
    {"a block, twelve lines down", draw_table_line, 3, 23, 12, "\x1b[3;23r\x1b[3H\x1b[12L\x1b[r"},
    {"a block, a line up", draw_table_line, 2, 24, -1, "\x1b[2;24r\x1b[2H\x1b[M\x1b[r"},
    // Fourteen rows of use and ten to paint, in cells a gain, in bytes not.
    {"stripes, 24 rows, ten lines on", draw_striped_line, 1, 24, -10, nullptr},
    {"stripes, a line down", draw_striped_line, 1, 24, 1, "\x1b[1;24r\x1b[1H\x1b[L\x1b[r"},
};

// Bytes that paint the rows first..last from nothing onto a terminal that
// shows the model everywhere else.
static size_t bytes_to_paint_rows(int first, int last)
{
    static Terminal fresh;
    static Output painted;
    fresh = term;
    for (int y = first; y <= last; y++)
        for (uint32_t& cell : fresh.shown[y - 1]) cell = SHOWN_UNKNOWN;
    fresh.x = fresh.y = 0;
    fresh.attr = -1;
    fresh.cursor_on = true;
    painted.len = 0;
    render_frame(fresh, con, painted);
    return (size_t)painted.len;
}

TEST_F(Render, ScrolledRowsAreMovedOnTheTerminalWhenThatPays)
{
    for (const ScrollCase& k : scroll_cases) {
        SCOPED_TRACE(k.name);
        SetUp();  // a fresh screen and terminal for each case
        Vt vt;
        draw_view(k.draw_line, k.top, k.bottom, 100);
        std::string first = frame();
        vt.feed(first);
        expect_terminal_shows_model(vt, "before");
        draw_view(k.draw_line, k.top, k.bottom, 100 - k.by);
        std::string sent = frame();
        vt.feed(sent);
        expect_terminal_shows_model(vt, "after");
        EXPECT_EQ(frame(), "");  // the same model again
        if (!k.shift) {
            EXPECT_EQ(sent.find("\x1b[r"), std::string::npos);
            EXPECT_LT(sent.size(), first.size());
            continue;
        }
        EXPECT_NE(sent.find(k.shift), std::string::npos);
        // Nothing is painted but the lines that came in (and the colour they
        // take is set before the move).
        int n = abs(k.by), first_in = k.by > 0 ? k.top : k.bottom - n + 1;
        size_t rows_in = bytes_to_paint_rows(first_in, first_in + n - 1);
        EXPECT_LE(sent.size(), rows_in + strlen(k.shift) + 10) << "sent " << sent.size() << ", rows in " << rows_in;
    }
}

// The closing message on the last row: its line end scrolls the whole
// screen as a shell's output would (the table's top line goes to the
// scrollback), leaving a fresh last row; on 24 rows as on 25, and with a
// picture beside the table (its cells move with their rows).
TEST_F(Render, ALineEndOnTheLastRowScrollsTheScreen)
{
    struct {
        int cols, rows;
        bool picture;  // from column 82 to the last, above the last row
    } cases[] = {{80, 24, false}, {80, 25, false}, {160, 50, true}, {400, 200, true}};
    for (const auto& c : cases) {
        int cols = c.cols, rows = c.rows;
        std::string what = std::to_string(cols) + "x" + std::to_string(rows);
        con_reset();
        con_resize(cols, rows);
        render_invalidate(term);
        term.cursor_on = true;
        term.rows = rows;
        con_bg(1);
        for (int y = 1; y <= rows; y++) {
            con_goto(1, y);
            con_clear_eol();
            con_printf("line %d", y);
        }
        for (int y = 1; c.picture && y < rows; y++)
            for (int x = 82; x <= cols; x++)
                con_put_coloured(x, y, 223, COLOUR_XTERM | (uint32_t)(16 + x * y % 216),
                                 COLOUR_XTERM | (uint32_t)(16 + (x + y) % 216));
        Vt vt(cols, rows);
        vt.feed(frame());
        con_bg(0);
        con_goto(1, rows);
        con_clear_eol();
        con_puts("File not modified\n");
        std::string bytes = frame();
        vt.feed(bytes);
        EXPECT_EQ(vt.scrolled, 1) << what << ": " << bytes.size() << " bytes";
        EXPECT_EQ(vt.text(1).substr(0, 7), "line 2 ") << what;
        std::string next_to_last = "line " + std::to_string(rows - 1) + " ";
        EXPECT_EQ(vt.text(rows - 2).substr(0, next_to_last.size()), next_to_last) << what;
        EXPECT_EQ(vt.text(rows - 1), "File not modified" + std::string((size_t)cols - 17, ' ')) << what;
        EXPECT_EQ(vt.text(rows), std::string((size_t)cols, ' ')) << what;
        for (int x = 0; x < cols; x++) EXPECT_EQ(vt.attr[rows - 1][x] & 0x70, 0) << what << ", column " << x + 1;
        EXPECT_EQ(vt.y, rows);
        EXPECT_EQ(vt.x, 1);
        // A line end and the message's row, not the screen painted again.
        EXPECT_LT(bytes.size(), 50u + (size_t)cols) << what;
        EXPECT_EQ(frame(), "") << what << ": what the terminal shows is known, the picture's colours too";
    }
    term.rows = 0;
}

// A console as large as a wide terminal reaches every cell of it.
TEST_F(Render, AWideScreenIsPaintedWhole)
{
    con_resize(120, 40);
    for (int y = 1; y <= 40; y++)
        for (int x = 1; x <= 120; x++) {
            con.cell[y - 1][x - 1] = Cell{(uint8_t)('a' + (x + y) % 26), (uint8_t)(0x10 + (x / 7 + y) % 0x70)};
            con.owned[y - 1][x - 1] = true;
        }
    con.touched = true;
    Vt vt(120, 40);
    vt.feed(frame());
    for (int y = 1; y <= 40; y++)
        for (int x = 1; x <= 120; x++) {
            ASSERT_EQ(vt.ch[y - 1][x - 1], con.cell[y - 1][x - 1].ch) << x << "," << y;
            ASSERT_EQ(vt.attr[y - 1][x - 1], con.cell[y - 1][x - 1].attr) << x << "," << y;
        }
}

// Cells with colours of their own (a picture's): each kind spelled as its
// SGR, only the colour that changed sent again, and a cell of the table
// after them gets its whole attribute back.
TEST_F(Render, CellsWithColoursOfTheirOwn)
{
    con_put_coloured(1, 1, 223, COLOUR_RGB | 0x010203, COLOUR_RGB | 0x040506);
    con_put_coloured(2, 1, 223, COLOUR_RGB | 0x010203, COLOUR_RGB | 0x070809);
    con_put_coloured(3, 1, 223, COLOUR_XTERM | 196, COLOUR_XTERM | 232);
    con_put_coloured(4, 1, 223, COLOUR_PC16 | 14, COLOUR_PC16 | 9);
    con_put_coloured(5, 1, 223, COLOUR_PC16 | 1, COLOUR_PC16 | 4);
    con_bg(1);
    con_fg(15);
    con_goto(6, 1);
    con_putc('x');
    con_goto(1, 2);
    std::string bytes = frame();
    const std::string half = "\xe2\x96\x80";  // U+2580, code page 437's 223
    EXPECT_NE(bytes.find("\x1b[0;38;2;1;2;3;48;2;4;5;6m" + half + "\x1b[48;2;7;8;9m" + half +
                         "\x1b[38;5;196;48;5;232m" + half + "\x1b[93;104m" + half + "\x1b[34;41m" + half +
                         "\x1b[0;97;44mx"),
              std::string::npos)
        << bytes;
    EXPECT_EQ(frame(), "") << "nothing changed";
    con_put_coloured(2, 1, 223, COLOUR_RGB | 0x010203, COLOUR_RGB | 0x0A0B0C);
    con_goto(1, 2);
    bytes = frame();
    EXPECT_NE(bytes.find("\x1b[38;2;1;2;3;48;2;10;11;12m" + half), std::string::npos) << bytes;
    EXPECT_LT(bytes.size(), 50u) << bytes;
    // Written over by the table's colours, a cell is the table's again.
    con_goto(1, 1);
    con_putc('y');
    con_goto(1, 2);
    bytes = frame();
    EXPECT_NE(bytes.find("\x1b[0;97;44my"), std::string::npos) << bytes;
    EXPECT_EQ(frame(), "");
}
