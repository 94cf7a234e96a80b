// Drawing the table: borders, headings and record lines in white on blue.
#include <cstdarg>
#include <cstdio>

#include "console/console.h"
#include "editor/editor.h"

ObjectRecord* cur_plane;
ObjectRecord* cur_sphere;

enum : uint8_t {
    BOX_VERTICAL = 186,
    BOX_HORIZONTAL = 205,
    BOX_DOWN = 203,   // top border junction
    BOX_CROSS = 206,  // separator junction
    BOX_UP = 202,     // bottom border junction
};

static const int16_t bar_columns[4] = {25, 44, 56, 68};

static const char* const plane_headings[5] = {"PLANE Point Location", "Normal", "Reflectance", "Diffusion",
                                              "Luminance"};
static const char* const sphere_headings[5] = {"SPHERE Location", "Radius", "Reflectance", "Diffusion",
                                               "Luminance"};

// Formats as printf and writes at the cursor, but never into column 80:
// a value too wide for its field (only a file brings them) must not wrap
// into the next row.
static void draw_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void draw_text(const char* format, ...)
{
    static char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (const char* p = text; *p && con_col() < SCREEN_COLS; p++) con_putc((unsigned char)*p);
}

static void start_group(int group)
{
    con_goto(bar_columns[group], editor.cur_row);
    con_putc(BOX_VERTICAL);
}

static void draw_integers(int group, int a, int b, int c)
{
    start_group(group);
    draw_text("%3d %3d %3d", a, b, c);
}

static void draw_border(uint8_t junction)
{
    int bar = 0;
    for (int col = 1; col < SCREEN_COLS; col++) {
        bool at_bar = bar < 4 && col == bar_columns[bar];
        con_putc(at_bar ? junction : (uint8_t)BOX_HORIZONTAL);
        if (at_bar) bar++;
    }
    // The last cell of the screen's last row is placed, not written: writing
    // it would scroll the screen and part the rows from the row map.
    if (con_row() == SCREEN_ROWS) {
        const uint8_t cell[2] = {BOX_HORIZONTAL, con.attr};
        con_restore_rect(SCREEN_COLS, SCREEN_ROWS, SCREEN_COLS, SCREEN_ROWS, cell);
    } else {
        con_putc(BOX_HORIZONTAL);
    }
}

static void draw_top_border() { draw_border(BOX_DOWN); }
static void draw_separator() { draw_border(BOX_CROSS); }
static void draw_bottom_border() { draw_border(BOX_UP); }

static void start_line()
{
    con_goto(1, editor.cur_row);
    con_clear_eol();
}

void draw_plane_line()
{
    const ObjectRecord* r = cur_plane;
    start_line();
    draw_text("%8.2lf", r->reals[3]);
    draw_text("%8.2lf", r->reals[4]);
    draw_text("%8.2lf", r->reals[5]);
    start_group(0);
    draw_text("%6.3lf", r->reals[0]);
    draw_text("%6.3lf", r->reals[1]);
    draw_text("%6.3lf", r->reals[2]);
    draw_integers(1, r->reflectance[0], r->reflectance[1], r->reflectance[2]);
    draw_integers(2, r->diffusion[0], r->diffusion[1], r->diffusion[2]);
    draw_integers(3, r->luminance[0], r->luminance[1], r->luminance[2]);
}

void draw_sphere_line()
{
    const ObjectRecord* r = cur_sphere;
    start_line();
    draw_text("%8.2lf", r->reals[0]);
    draw_text("%8.2lf", r->reals[1]);
    draw_text("%8.2lf", r->reals[2]);
    start_group(0);
    draw_text("%8.2lf", r->reals[3]);
    draw_integers(1, r->reflectance[0], r->reflectance[1], r->reflectance[2]);
    draw_integers(2, r->diffusion[0], r->diffusion[1], r->diffusion[2]);
    draw_integers(3, r->luminance[0], r->luminance[1], r->luminance[2]);
}

static void draw_heading(const char* const texts[5])
{
    start_line();
    draw_text("%s", texts[0]);
    for (int group = 0; group < 4; group++) {
        start_group(group);
        draw_text("%s", texts[group + 1]);
    }
    editor.cur_row++;
}

// A heading, then a line for each record of the kind, in map order.
static void draw_section(const char* const headings[5], int kind, ObjectRecord*& line_record, void (*draw_line)())
{
    draw_heading(headings);
    for (map_line = 0; map_line < row_map.line_count; map_line++) {
        if (row_map.row_kind[map_line] != kind) continue;
        line_record = &table.records[row_map.row_record[map_line]];
        draw_line();
        editor.cur_row++;
    }
}

static void draw_plane_section() { draw_section(plane_headings, ROW_PLANE, cur_plane, draw_plane_line); }
static void draw_sphere_section() { draw_section(sphere_headings, ROW_SPHERE, cur_sphere, draw_sphere_line); }

void draw_screen()
{
    con_bg(0);
    con_clear();
    editor.cur_col = 1;
    editor.cur_row = 1;
    con_bg(1);
    con_fg(15);
    start_line();
    draw_top_border();
    editor.cur_row++;
    draw_plane_section();
    start_line();
    draw_separator();
    editor.cur_row++;
    draw_sphere_section();
    start_line();
    draw_bottom_border();
}
