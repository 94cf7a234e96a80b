/*
 * Turns a picture's pixels into coloured terminal cells, each showing two pixels: the upper one as
 * the foreground of a half block, the lower one as its background. Colours are first brought down
 * to what the terminal's depth allows. A picture is either drawn straight from its pixels or
 * quantised once into cells and shown from those, which saves repeating the colour search. The
 * outline of a record is laid over at drawing time, so moving it redraws just the cells it
 * touches.
 */
#include "ui/picture_view.h"

#include <cstring>

#include "console/console.h"

constexpr uint8_t UPPER_HALF_BLOCK = 223;

// Either argument may be null. The order decides: COLORTERM wins over TERM, and "256color" is
// looked for before the "linux" prefix.
ColourDepth colour_depth(const char* colorterm, const char* term)
{
    if (colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0)) return DEPTH_24;
    if (term && strstr(term, "256color")) return DEPTH_256;
    if (term && strncmp(term, "linux", 5) == 0) return DEPTH_16_DARK_BACKGROUNDS;
    return DEPTH_16;
}

// The 16 PC colours as a VGA shows them, in PC order.
static const uint8_t pc_rgb[16][3] = {
    {0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},    {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

static int distance2(const uint8_t* a, int r, int g, int b)
{
    return (a[0] - r) * (a[0] - r) + (a[1] - g) * (a[1] - g) + (a[2] - b) * (a[2] - b);
}

// The xterm palette beyond its first 16: a 6x6x6 cube, then 24 greys.
static const int cube_level[6] = {0, 95, 135, 175, 215, 255};

// On a tie the lower level stays: 115 is 20 away from both 95 and 135, and gives index 1 (95).
static int nearest_level(int v)
{
    int best = 0;
    for (int i = 1; i < 6; i++)
        if ((v - cube_level[i]) * (v - cube_level[i]) < (v - cube_level[best]) * (v - cube_level[best])) best = i;
    return best;
}

// Grey 128 has cube level 135 in each channel, entry 16 + 72 + 12 + 2 = 102 at distance 147; the
// grey 8 + 10 * 12 matches exactly, so 244 wins. A grey must be strictly nearer to replace the
// cube's entry.
static uint32_t nearest_xterm(const uint8_t* rgb)
{
    // The cube's nearest is found per channel; the greys are tried beside it.
    int r = nearest_level(rgb[0]), g = nearest_level(rgb[1]), b = nearest_level(rgb[2]);
    int best = 16 + 36 * r + 6 * g + b;
    int best_d = distance2(rgb, cube_level[r], cube_level[g], cube_level[b]);
    for (int i = 0; i < 24; i++) {
        int v = 8 + 10 * i, d = distance2(rgb, v, v, v);
        if (d < best_d) best_d = d, best = 232 + i;
    }
    return COLOUR_XTERM | (uint32_t)best;
}

// Searches only the first |colours| entries: with 8, pure white becomes 7, the light grey, instead
// of 15.
static uint32_t nearest_pc(const uint8_t* rgb, int colours)
{
    int best = 0;
    for (int i = 1; i < colours; i++)
        if (distance2(rgb, pc_rgb[i][0], pc_rgb[i][1], pc_rgb[i][2]) <
            distance2(rgb, pc_rgb[best][0], pc_rgb[best][1], pc_rgb[best][2]))
            best = i;
    return COLOUR_PC16 | (uint32_t)best;
}

uint32_t cell_colour(const uint8_t* rgb, ColourDepth depth, bool background)
{
    switch (depth) {
    case DEPTH_24: return COLOUR_RGB | (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
    case DEPTH_256: return nearest_xterm(rgb);
    case DEPTH_16_DARK_BACKGROUNDS: return nearest_pc(rgb, background ? 8 : 16);
    case DEPTH_16: break;
    }
    return nearest_pc(rgb, 16);
}

static uint32_t pixel_colour(const Picture& p, int x, int y, int record, ColourDepth depth, bool background)
{
    if (record >= 0 && on_outline(p, x, y, record)) return cell_colour(MARK_RGB, depth, background);
    return cell_colour(p.rgb + 3 * (y * p.width + x), depth, background);
}

void show_picture(const Picture& p, int left, int top, int record, ColourDepth depth)
{
    // A cell needs both its pixels, so an odd last pixel row is left out: height 5 gives two rows.
    for (int row = 0; 2 * row + 1 < p.height; row++)
        for (int x = 0; x < p.width; x++)
            con_put_coloured(left + x, top + row, UPPER_HALF_BLOCK, pixel_colour(p, x, 2 * row, record, depth, false),
                             pixel_colour(p, x, 2 * row + 1, record, depth, true));
}

void quantise_picture(const Picture& p, ColourDepth depth, PictureCells& cells)
{
    cells.width = p.width;
    cells.rows = p.height / 2;
    for (int row = 0; row < cells.rows; row++)
        for (int x = 0; x < p.width; x++) {
            // Record -1 keeps the outline out of the stored colours, so the same cells serve
            // whichever record is outlined later.
            cells.fg[row * p.width + x] = pixel_colour(p, x, 2 * row, -1, depth, false);
            cells.bg[row * p.width + x] = pixel_colour(p, x, 2 * row + 1, -1, depth, true);
        }
}

// The picture is asked only about the outline here; |kept| must come from the same picture at the
// same depth.
static uint32_t kept_colour(const Picture& p, uint32_t kept, int x, int y, int record, ColourDepth depth,
                            bool background)
{
    return record >= 0 && on_outline(p, x, y, record) ? cell_colour(MARK_RGB, depth, background) : kept;
}

static void show_cell(const PictureCells& cells, const Picture& p, int left, int top, int x, int row, int record,
                      ColourDepth depth)
{
    int i = row * cells.width + x;
    con_put_coloured(left + x, top + row, UPPER_HALF_BLOCK, kept_colour(p, cells.fg[i], x, 2 * row, record, depth, false),
                     kept_colour(p, cells.bg[i], x, 2 * row + 1, record, depth, true));
}

void show_cells(const PictureCells& cells, const Picture& p, int left, int top, int record, ColourDepth depth)
{
    for (int row = 0; row < cells.rows; row++)
        for (int x = 0; x < cells.width; x++) show_cell(cells, p, left, top, x, row, record, depth);
}

static bool on_either(const Picture& p, int x, int y, int from, int to)
{
    int hit = p.hit[y * p.width + x];
    // The sign is tested first because |from| or |to| may be negative for no record, which would
    // otherwise match a pixel that hit nothing.
    return hit >= 0 && (hit == from || hit == to) && on_outline(p, x, y, hit);
}

// Expects the cells to be on the screen already, at the same place, with the outline of |from|.
// Cells of the old outline are redrawn with |to| as the record, which gives them back their kept
// colours.
void show_outline_change(const PictureCells& cells, const Picture& p, int left, int top, int from, int to,
                         ColourDepth depth)
{
    if (from == to) return;
    for (int row = 0; row < cells.rows; row++)
        for (int x = 0; x < cells.width; x++)
            if (on_either(p, x, 2 * row, from, to) || on_either(p, x, 2 * row + 1, from, to))
                show_cell(cells, p, left, top, x, row, to, depth);
}
