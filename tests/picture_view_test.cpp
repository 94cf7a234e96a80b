// The picture in cells: which colours a terminal gets, the nearest colour
// of each palette, two pixels a cell.
#include <gtest/gtest.h>

#include "tests/helpers.h"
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
