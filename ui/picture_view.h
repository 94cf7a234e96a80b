// The sketch of the scene on the text screen: two pixels a cell, the upper
// in the foreground of an upper half block, the lower in its background, in
// the colours the terminal can show.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "scene/sketch.h"

// The Linux console shows the bright backgrounds (100-107) as the dark
// ones: there a background is one of the 8 dark colours.
enum ColourDepth : uint8_t { DEPTH_16, DEPTH_16_DARK_BACKGROUNDS, DEPTH_256, DEPTH_24 };

// 24-bit when COLORTERM says "truecolor" or "24bit", the xterm palette when
// TERM names 256 colours, else the 16 PC colours (on the Linux console with
// dark backgrounds). Either may be null.
ColourDepth colour_depth(const char* colorterm, const char* term);

// The colour a cell gets for an sRGB pixel: itself at 24 bits, else the
// nearest (squared distance in sRGB) of the xterm cube and greys (16-255),
// or of the 16 PC colours.
uint32_t cell_colour(const uint8_t* rgb, ColourDepth depth, bool background = false);

// The picture on the screen from (left, top), p.width columns and
// p.height / 2 rows, the outline of RECORD's object (-1: none) in yellow.
void show_picture(const Picture& p, int left, int top, int record, ColourDepth depth);

// A picture's cells in terminal colours, quantised once per trace, without
// any outline: a key that only moves the cursor costs no quantising.
struct PictureCells {
    int width, rows;
    uint32_t fg[CON_ROWS_MAX * CON_COLS_MAX], bg[CON_ROWS_MAX * CON_COLS_MAX];
};

void quantise_picture(const Picture& p, ColourDepth depth, PictureCells& cells);
// What show_picture shows, from the cells quantised of P.
void show_cells(const PictureCells& cells, const Picture& p, int left, int top, int record, ColourDepth depth);
// The picture shown with FROM's outline (-1: none) now with TO's: only the
// cells that either outline touches are drawn again.
void show_outline_change(const PictureCells& cells, const Picture& p, int left, int top, int from, int to,
                         ColourDepth depth);
