// The picture in cells: which colours a terminal gets, the nearest colour
// of each palette, two pixels a cell; the cells kept of a trace, and the
// picture beside the table following the cursor.
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app/session.h"
#include "app/tracer.h"
#include "examples/scene.h"
#include "tests/editor_helpers.h"
#include "ui/picture_view.h"

TEST(PictureView, TheColoursATerminalGets)
{
    struct {
        const char *colorterm, *term;
        ColourDepth depth;
    } cases[] = {
        {"truecolor", "xterm", DEPTH_24},      {"24bit", nullptr, DEPTH_24},
        {"yes", "xterm-256color", DEPTH_256},  {nullptr, "tmux-256color", DEPTH_256},
        {nullptr, "xterm", DEPTH_16},          {nullptr, "linux", DEPTH_16_DARK_BACKGROUNDS},
        {nullptr, nullptr, DEPTH_16},          {"", "screen", DEPTH_16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colour_depth(c.colorterm, c.term), c.depth)
            << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
}

TEST(PictureView, TheNearestColourOfEachPalette)
{
    struct {
        uint8_t rgb[3];
        uint32_t pc16, xterm;
    } cases[] = {
        {{0, 0, 0}, COLOUR_PC16 | 0, COLOUR_XTERM | 16},
        {{255, 255, 255}, COLOUR_PC16 | 15, COLOUR_XTERM | 231},
        {{255, 255, 0}, COLOUR_PC16 | 14, COLOUR_XTERM | 226},  // the mark: yellow
        {{170, 0, 0}, COLOUR_PC16 | 4, COLOUR_XTERM | 124},
        {{128, 128, 128}, COLOUR_PC16 | 7, COLOUR_XTERM | 244},  // a grey nearer than the cube's
        {{90, 90, 250}, COLOUR_PC16 | 9, COLOUR_XTERM | 63},
        {{0, 100, 0}, COLOUR_PC16 | 2, COLOUR_XTERM | 22},
    };
    for (const auto& c : cases) {
        std::string what = std::to_string(c.rgb[0]) + "," + std::to_string(c.rgb[1]) + "," + std::to_string(c.rgb[2]);
        EXPECT_EQ(cell_colour(c.rgb, DEPTH_16), c.pc16) << what;
        EXPECT_EQ(cell_colour(c.rgb, DEPTH_256), c.xterm) << what;
        EXPECT_EQ(cell_colour(c.rgb, DEPTH_24), COLOUR_RGB | (uint32_t)(c.rgb[0] << 16 | c.rgb[1] << 8 | c.rgb[2])) << what;
        // The Linux console: the same text colours, backgrounds of the dark eight only.
        EXPECT_EQ(cell_colour(c.rgb, DEPTH_16_DARK_BACKGROUNDS, false), c.pc16) << what;
        EXPECT_LT(cell_colour(c.rgb, DEPTH_16_DARK_BACKGROUNDS, true) & 0xFF, 8u) << what;
    }
    const uint8_t yellow[3] = {255, 255, 0};
    EXPECT_EQ(cell_colour(yellow, DEPTH_16_DARK_BACKGROUNDS, true), COLOUR_PC16 | 6);  // brown, the nearest dark one
}

TEST(PictureView, TwoPixelsACellAndTheOutlineInYellow)
{
    con_reset();
    // 3x4 pixels: record 5 fills the middle column's lower three.
    uint8_t rgb[3 * 4 * 3];
    int16_t hit[3 * 4] = {-1, -1, -1, -1, 5, -1, -1, 5, -1, -1, 5, -1};
    for (int i = 0; i < 12; i++) rgb[3 * i] = (uint8_t)(10 * i), rgb[3 * i + 1] = 1, rgb[3 * i + 2] = 2;
    Picture p = {3, 4, rgb, hit};
    show_picture(p, 10, 5, 5, DEPTH_24);
    for (int row = 0; row < 2; row++)
        for (int x = 0; x < 3; x++) {
            const Cell& c = con.cell[4 + row][9 + x];
            EXPECT_EQ(c.ch, 223);  // the upper half block
            int upper = 3 * (2 * row) + x, lower = upper + 3;
            auto colour = [&](int i) {
                return hit[i] == 5 ? COLOUR_RGB | 0xFFFF00u : COLOUR_RGB | (uint32_t)(rgb[3 * i] << 16 | 1 << 8 | 2);
            };
            // Record 5's pixels all touch a pixel of another: all outline.
            EXPECT_EQ(con.fg[4 + row][9 + x], colour(upper)) << x << "," << row;
            EXPECT_EQ(con.bg[4 + row][9 + x], colour(lower)) << x << "," << row;
        }
    EXPECT_FALSE(con.owned[4][8]);
    EXPECT_FALSE(con.owned[4][12]);
    EXPECT_FALSE(con.owned[6][9]);
    // No record: no outline.
    show_picture(p, 10, 5, -1, DEPTH_24);
    EXPECT_EQ(con.bg[4][10], COLOUR_RGB | (uint32_t)(40 << 16 | 1 << 8 | 2));
}

// The cells kept of a trace give what the picture drawn at once gives, for
// every outline; a move of the outline draws again only the cells either
// outline touches, and a stay on one record draws nothing.
TEST(PictureView, KeptCellsAndTheOutlineMoved)
{
    // 6x6 pixels: record 2 a 3x4 block at the left, record 7 a 2x2 block at the right.
    const int W = 6, H = 6;
    static uint8_t rgb[3 * W * H];
    int16_t hit[W * H];
    for (int i = 0; i < W * H; i++) {
        int x = i % W, y = i / W;
        hit[i] = x < 3 && y >= 1 && y < 5 ? 2 : x >= 4 && y >= 2 && y < 4 ? 7 : -1;
        rgb[3 * i] = (uint8_t)(7 * i), rgb[3 * i + 1] = (uint8_t)(200 - 3 * i), rgb[3 * i + 2] = (uint8_t)(i * i);
    }
    Picture p = {W, H, rgb, hit};
    static PictureCells cells;
    auto cells_of = [](int rows) {
        std::vector<uint32_t> c;
        for (int row = 0; row < rows; row++)
            for (int x = 0; x < W; x++) c.push_back(con.fg[1 + row][2 + x]), c.push_back(con.bg[1 + row][2 + x]);
        return c;
    };
    for (ColourDepth depth : {DEPTH_24, DEPTH_256, DEPTH_16_DARK_BACKGROUNDS}) {
        quantise_picture(p, depth, cells);
        for (int from : {-1, 2, 7})
            for (int to : {-1, 2, 7}) {
                std::string what = std::to_string(depth) + ": " + std::to_string(from) + " to " + std::to_string(to);
                con_reset();
                show_picture(p, 3, 2, from, depth);
                std::vector<uint32_t> before = cells_of(H / 2);
                con_reset();
                show_picture(p, 3, 2, to, depth);
                std::vector<uint32_t> at_once = cells_of(H / 2);
                con_reset();
                show_cells(cells, p, 3, 2, from, depth);
                EXPECT_EQ(cells_of(H / 2), before) << what;
                // A mark in every cell: those drawn again lose it.
                for (int row = 0; row < H / 2; row++)
                    for (int x = 0; x < W; x++) con.cell[1 + row][2 + x].ch = 'm';
                show_outline_change(cells, p, 3, 2, from, to, depth);
                EXPECT_EQ(cells_of(H / 2), at_once) << what;
                for (int row = 0; row < H / 2; row++)
                    for (int x = 0; x < W; x++) {
                        bool touched = false;
                        for (int y : {2 * row, 2 * row + 1}) {
                            int h = hit[y * W + x];
                            touched |= from != to && h >= 0 && (h == from || h == to) && on_outline(p, x, y, h);
                        }
                        EXPECT_EQ(con.cell[1 + row][2 + x].ch == 'm', !touched) << what << " at " << x << "," << row;
                    }
            }
    }
}

// The picture beside the table after keys from a script: cell for cell the
// picture drawn at once for the cursor's record, whatever the keys drew of
// it on the way; a key that stays on one record draws none of its cells.
TEST(SidePicture, FollowsTheCursorAndDrawsOnlyWhatChanges)
{
    struct {
        std::string keys;
        bool stays;  // the last key leaves the cursor on the record it was on
    } cases[] = {
        {DOWN DOWN DOWN DOWN, false},
        {DOWN DOWN DOWN DOWN DOWN DOWN UP UP, false},
        {DOWN DOWN DOWN DOWN RIGHT, true},
        {DOWN DOWN DOWN DOWN RIGHT "5", true},
        {DOWN DOWN DOWN DOWN RIGHT "5\r" DOWN, false},
        {DOWN DOWN DOWN DOWN "7\r", false},
    };
    constexpr int COLS = 160, ROWS = 40, SIDE = 82;
    for (const auto& c : cases) {
        set_table(sample_scene());
        int in[2], master, slave;
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(write(in[1], c.keys.data(), c.keys.size()), (ssize_t)c.keys.size());
        close(in[1]);
        struct winsize ws = {ROWS, COLS, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        std::thread drain([master] {
            char buf[1 << 16];
            while (read(master, buf, sizeof buf) > 0) {}
        });
        con_open(in[0], slave);
        // Before each key, a mark in every cell of the picture: the cells
        // drawn for a key are those without it when the next is asked for.
        static int drawn;
        con_key_hook = [] {
            drawn = 0;
            for (int y = 0; y < con.rows - 1; y++)
                for (int x = SIDE - 1; x < con.cols; x++) {
                    drawn += con.cell[y][x].ch != 'm';
                    con.cell[y][x].ch = 'm';
                }
        };
        edit_table(ts());
        con_key_hook = nullptr;
        static uint32_t fg[CON_ROWS_MAX][CON_COLS_MAX], bg[CON_ROWS_MAX][CON_COLS_MAX];
        for (int y = 0; y < ROWS - 1; y++)
            for (int x = SIDE - 1; x < COLS; x++) fg[y][x] = con.fg[y][x], bg[y][x] = con.bg[y][x];
        EXPECT_EQ(drawn == 0, c.stays) << c.keys << ": " << drawn << " cells drawn";
        const RowMap& map = ts().map;
        int record = is_record_line(map, ts().editor.cur_row) ? line_record(map, ts().editor.cur_row) : -1;
        EXPECT_GE(record, 0) << c.keys;
        show_picture(ts().picture.picture, SIDE, 1, record, ts().picture.depth);
        int differ = 0;
        for (int y = 0; y < ROWS - 1; y++)
            for (int x = SIDE - 1; x < COLS; x++) differ += fg[y][x] != con.fg[y][x] || bg[y][x] != con.bg[y][x];
        EXPECT_EQ(differ, 0) << c.keys;
        close(slave);
        drain.join();
        close(master);
        close(in[0]);
    }
}

static int threads_of_process()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

static std::string status_row()
{
    std::string s;
    for (int x = 0; x < con.cols; x++) s += (char)con.cell[con.rows - 1][x].ch;
    return s;
}

// 90 records, 15 of them lights: a picture slow to trace.
static std::string lit_crowd()
{
    std::string bytes = plane_bytes(0, 1, 0, 0, -10, 0, 20, 80, 0) + plane_bytes(0, 0, -1, 0, 0, 300, 0, 60, 0);
    for (int i = 0; i < 73; i++) bytes += sphere_bytes(-55 + 10 * (i % 11), -6 + 2 * (i / 11), 60 + 25 * (i / 11), 4, (int16_t)(10 * (i % 4)), 70, 0);
    for (int l = 0; l < 15; l++) bytes += sphere_bytes(-70 + 10 * l, 80, 100 + 10 * l, 3, 0, 0, 90);
    return bytes;
}

// Keys typed at once on a large terminal, each a change of the table: the
// frame of the last key goes out while the picture is still traced (the
// status line says "drawing"), and the picture that follows is, cell for
// cell, the one drawn at once for that table. The tracer's threads, one a
// core, are gone when the editing is.
TEST(SidePicture, TracedOffTheKeysThenAsDrawnAtOnce)
{
    constexpr int COLS = 400, ROWS = 200, SIDE = 82;
    set_table(lit_crowd());
    std::string keys = DOWN DOWN DOWN DOWN;  // onto record 3, a sphere
    for (int i = 0; i < 8; i++) keys += "3\r";  // 20 keys: 8 stores, each moving on a field
    int master, slave;
    struct winsize ws = {ROWS, COLS, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char buf[1 << 16];
        for (int waited = 0; !done && waited < 60000; waited += 10) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0 && read(master, buf, sizeof buf) <= 0) break;
        }
        if (!done && write(master, "\x1b", 1) != 1) {}  // a generous deadline: the test ends all the same
    });
    int before = threads_of_process();
    start_tracing(ts().picture);
    EXPECT_EQ(threads_of_process(), before + (int)std::max(1u, std::thread::hardware_concurrency()));
    con_open(slave, slave);
    // Called before each key is read, once the frame before has gone out.
    static int last_key_frame;  // -1: not yet seen; 1: it said "drawing"; 0: it did not
    static bool full;
    last_key_frame = -1;
    full = false;
    con_key_hook = [] {
        if (last_key_frame < 0 && ts().editor.modified && !con_input_waiting())
            last_key_frame = status_row().find("drawing") != std::string::npos;
        if (last_key_frame >= 0 && !tracing(ts().picture) && !full) {
            full = true;
            con_ungetkey(KEY_ESC);
        }
    };
    edit_table(ts());
    con_key_hook = nullptr;
    end_tracing(ts().picture);
    EXPECT_EQ(threads_of_process(), before);
    done = true;
    drain.join();
    EXPECT_EQ(last_key_frame, 1) << "the last key's frame did not come before its picture";
    EXPECT_TRUE(full);
    EXPECT_FALSE(ts().status.drawing);

    static uint32_t fg[CON_ROWS_MAX][CON_COLS_MAX], bg[CON_ROWS_MAX][CON_COLS_MAX];
    for (int y = 0; y < ROWS - 1; y++)
        for (int x = SIDE - 1; x < COLS; x++) fg[y][x] = con.fg[y][x], bg[y][x] = con.bg[y][x];
    static Sketch sketch;
    static uint8_t rgb[PICTURE_PIXELS * 3];
    static int16_t hit[PICTURE_PIXELS];
    Picture at_once = {COLS - SIDE + 1, 2 * (ROWS - 1), rgb, hit};
    sketch_scene(ts().table.records, ts().table.record_count, sketch);
    Eye eye;
    eye_reset(eye);
    draw_sketch(sketch, eye, at_once, 0, at_once.height);
    const RowMap& map = ts().map;
    int record = is_record_line(map, ts().editor.cur_row) ? line_record(map, ts().editor.cur_row) : -1;
    show_picture(at_once, SIDE, 1, record, ts().picture.depth);
    int differ = 0;
    for (int y = 0; y < ROWS - 1; y++)
        for (int x = SIDE - 1; x < COLS; x++) differ += fg[y][x] != con.fg[y][x] || bg[y][x] != con.bg[y][x];
    EXPECT_EQ(differ, 0);
    close(slave);
    close(master);
}
