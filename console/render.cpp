// A plain differ between the terminal's cells and the model's: only owned
// cells that changed are sent, each run of them after one cursor move, one
// colour change per change of attribute.
#include "console/render.h"

#include <cstdio>
#include <cstring>

#include "console/cp437.inc"

void out_add(Output& out, const char* bytes, int n)
{
    if (n > OUT_MAX - out.len) n = OUT_MAX - out.len;
    memcpy(out.data + out.len, bytes, (size_t)n);
    out.len += n;
}

void out_str(Output& out, const char* s) { out_add(out, s, (int)strlen(s)); }

static void out_fmt(Output& out, const char* format, int a, int b)
{
    char text[32];
    int n = snprintf(text, sizeof text, format, a, b);
    out_add(out, text, n);
}

int cp437_utf8(uint8_t ch, char* utf8)
{
    unsigned u = cp437_unicode[ch];
    if (u < 0x80) {
        utf8[0] = (char)u;
        return 1;
    }
    if (u < 0x800) {
        utf8[0] = (char)(0xC0 | (u >> 6));
        utf8[1] = (char)(0x80 | (u & 0x3F));
        return 2;
    }
    utf8[0] = (char)(0xE0 | (u >> 12));
    utf8[1] = (char)(0x80 | ((u >> 6) & 0x3F));
    utf8[2] = (char)(0x80 | (u & 0x3F));
    return 3;
}

void render_invalidate(Terminal& t)
{
    for (auto& row : t.shown)
        for (uint32_t& s : row) s = SHOWN_UNKNOWN;
    t.x = t.y = 0;
    t.attr = -1;
}

// PC colour order is ANSI order with the red and blue bits swapped.
static int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }
static int sgr_fg(int attr) { return ((attr & 8) ? 90 : 30) + ansi_colour(attr & 7); }
static int sgr_bg(int attr) { return 40 + ansi_colour((attr >> 4) & 7); }

static void set_attr(Terminal& t, Output& out, int attr)
{
    if (attr == t.attr) return;
    bool fg_same = t.attr >= 0 && (t.attr & 0x0F) == (attr & 0x0F);
    bool bg_same = t.attr >= 0 && (t.attr & 0x70) == (attr & 0x70);
    if (t.attr < 0 || ((t.attr ^ attr) & 0x80)) {
        out_fmt(out, "\x1b[0;%d;%d", sgr_fg(attr), sgr_bg(attr));
        out_str(out, (attr & 0x80) ? ";5m" : "m");  // bit 7 blinks
    } else if (bg_same) {
        out_fmt(out, "\x1b[%dm", sgr_fg(attr), 0);
    } else if (fg_same) {
        out_fmt(out, "\x1b[%dm", sgr_bg(attr), 0);
    } else {
        out_fmt(out, "\x1b[%d;%dm", sgr_fg(attr), sgr_bg(attr));
    }
    t.attr = attr;
}

static uint32_t model_cell(const Console& c, int x, int y)
{
    const Cell& cell = c.cell[y - 1][x - 1];
    return cell.ch | (uint32_t)cell.attr << 8;
}

static bool blank_glyph(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// Two cells look the same: the same, or blanks on the same background (a
// blank shows no text colour).
static bool same_look(uint32_t shown, uint32_t model)
{
    if (shown == model) return true;
    if (shown == SHOWN_UNKNOWN || !blank_glyph((uint8_t)shown) || !blank_glyph((uint8_t)model)) return false;
    return ((shown >> 8) & 0xF0) == ((model >> 8) & 0xF0);
}

static bool needs_paint(const Terminal& t, const Console& c, int x, int y)
{
    return c.owned[y - 1][x - 1] && !same_look(t.shown[y - 1][x - 1], model_cell(c, x, y));
}

// Bytes that rewriting the unchanged cells from the cursor up to column x
// would take, or -1 when that is not possible (unknown cells, other colours).
static int rewrite_cost(const Terminal& t, int x, int y)
{
    int cost = 0;
    char utf8[3];
    for (int i = t.x; i < x; i++) {
        uint32_t s = t.shown[y - 1][i - 1];
        if (s == SHOWN_UNKNOWN || (int)(s >> 8) != t.attr) return -1;
        cost += cp437_utf8((uint8_t)s, utf8);
    }
    return cost;
}

static int digits(int n) { return n >= 10 ? 2 : 1; }

static void move_to(Terminal& t, Output& out, int x, int y)
{
    if (t.x == x && t.y == y) return;
    if (t.y == y && t.x > 0 && x > t.x) {
        int jump = x - t.x;
        int rewrite = rewrite_cost(t, x, y);
        if (rewrite >= 0 && rewrite <= 3 + digits(jump)) {
            char utf8[3];
            for (int i = t.x; i < x; i++) out_add(out, utf8, cp437_utf8((uint8_t)t.shown[y - 1][i - 1], utf8));
        } else if (jump == 1) {
            out_str(out, "\x1b[C");
        } else {
            out_fmt(out, "\x1b[%dC", jump, 0);
        }
    } else if (x == 1 && t.y == y && t.x > 0) {
        out_str(out, "\r");
    } else if (x == 1 && t.y > 0 && y == t.y + 1 && t.x > 0) {
        out_str(out, t.newline_returns ? "\n" : "\r\n");  // never scrolls: the row below is on the screen
    } else if (x == 1) {
        out_fmt(out, "\x1b[%dH", y, 0);
    } else {
        out_fmt(out, "\x1b[%d;%dH", y, x);
    }
    t.x = x;
    t.y = y;
}

static void paint_cell(Terminal& t, const Console& c, Output& out, int x, int y)
{
    move_to(t, out, x, y);
    uint32_t cell = model_cell(c, x, y);
    set_attr(t, out, (int)(cell >> 8));
    char utf8[3];
    out_add(out, utf8, cp437_utf8((uint8_t)cell, utf8));
    t.shown[y - 1][x - 1] = cell;
    // After the last column the terminal waits to wrap: where it stands then
    // differs between terminals, so the next move is always absolute.
    t.x = x < SCREEN_COLS ? x + 1 : 0;
}

// How many owned blanks of one attribute stand in row y from column x.
static int blank_stretch(const Console& c, int x, int y)
{
    const Cell& first = c.cell[y - 1][x - 1];
    int n = 0;
    while (x + n <= SCREEN_COLS) {
        const Cell& cell = c.cell[y - 1][x + n - 1];
        if (!c.owned[y - 1][x + n - 1] || cell.ch != ' ' || cell.attr != first.attr) break;
        n++;
    }
    return n;
}

static int cells_to_paint(const Terminal& t, const Console& c, int x, int y, int n)
{
    int count = 0;
    for (int i = x; i < x + n; i++) count += needs_paint(t, c, i, y);
    return count;
}

// Blanks erased rather than written, when that is shorter: to the end of the
// line with EL, inside it with ECH (which leaves the cursor where it is).
// Erased cells take the current background: every terminal in use today
// does so (xterm, rxvt, the Linux console, tmux, screen). Returns the cells
// erased, or 0.
static int erase_blanks(Terminal& t, const Console& c, Output& out, int x, int y)
{
    int n = blank_stretch(c, x, y);
    bool to_end = x + n > SCREEN_COLS;
    if (to_end ? cells_to_paint(t, c, x, y, n) <= 4 : n < 10) return 0;
    move_to(t, out, x, y);
    set_attr(t, out, c.cell[y - 1][x - 1].attr);
    if (to_end)
        out_str(out, "\x1b[K");
    else
        out_fmt(out, "\x1b[%dX", n, 0);
    for (int i = x; i < x + n; i++) t.shown[y - 1][i - 1] = model_cell(c, i, y);
    return n;
}

static bool row_owned(const Console& c, int y) { return !memchr(c.owned[y - 1], false, sizeof c.owned[0]); }

static bool row_is_shown_at(const Terminal& t, const Console& c, int y, int from)
{
    for (int x = 1; x <= SCREEN_COLS; x++)
        if (!same_look(t.shown[from - 1][x - 1], model_cell(c, x, y))) return false;
    return true;
}

static bool row_is_shown(const Terminal& t, const Console& c, int y) { return row_is_shown_at(t, c, y, y); }

static bool row_is_clean(const Terminal& t, const Console& c, int y)
{
    for (int x = 1; x <= SCREEN_COLS; x++)
        if (needs_paint(t, c, x, y)) return false;
    return true;
}

// The rows that need painting where they are, 1-based through row - 1.
struct Rows {
    bool clean[SCREEN_ROWS];  // no owned cell of the model row needs painting
    int dirty;                // rows that are not clean
};

static void find_clean_rows(const Terminal& t, const Console& c, Rows& r)
{
    r.dirty = 0;
    for (int y = 1; y <= SCREEN_ROWS; y++) {
        r.clean[y - 1] = row_is_clean(t, c, y);
        r.dirty += !r.clean[y - 1];
    }
}

struct Shift {
    int top, bottom;  // rows of the model that the terminal shows one row off
    int by;           // +1: they moved down, -1: up
    int gain;         // rows that need no painting after the shift
};

// The longest block of rows that the terminal already shows one row up or
// down: what an inserted or deleted record does to the table below it.
static Shift find_shift(const Terminal& t, const Console& c, const Rows& r)
{
    Shift best = {0, 0, 0, 0};
    if (r.dirty <= 2) return best;  // no shift could pay
    for (int by = -1; by <= 1; by += 2)
        for (int y = 1; y <= SCREEN_ROWS;) {
            int from = y - by;
            if (from < 1 || from > SCREEN_ROWS || !row_owned(c, y) || !row_is_shown_at(t, c, y, from)) {
                y++;
                continue;
            }
            Shift s = {y, y, by, 0};
            for (; s.bottom <= SCREEN_ROWS && s.bottom - by >= 1 && s.bottom - by <= SCREEN_ROWS &&
                   row_owned(c, s.bottom) && row_is_shown_at(t, c, s.bottom, s.bottom - by);
                 s.bottom++)
                s.gain += !row_is_shown(t, c, s.bottom);
            s.bottom--;
            if (s.gain > best.gain) best = s;
            y = s.bottom + 1;
        }
    return best;
}

// Moves rows on the terminal itself: within a scrolling region from the row
// the block comes from to the row it goes to, one line inserted or deleted.
static void apply_shift(Terminal& t, const Console& c, Output& out, const Shift& s, Rows& r)
{
    int region_top = s.by > 0 ? s.top - 1 : s.top;
    int region_bottom = s.by > 0 ? s.bottom : s.bottom + 1;
    int blank = s.by > 0 ? region_top : region_bottom;  // the row that comes in empty
    // The line that comes in takes the current background: make it the one
    // the model has there, so that only its text remains to be written.
    uint8_t blank_attr = c.cell[blank - 1][0].attr;
    set_attr(t, out, blank_attr);
    out_fmt(out, "\x1b[%d;%dr", region_top, region_bottom);
    t.x = t.y = 0;  // setting the region homes the cursor
    move_to(t, out, 1, region_top);
    out_str(out, s.by > 0 ? "\x1b[L" : "\x1b[M");
    out_str(out, "\x1b[r");
    t.x = t.y = 0;
    if (s.by > 0) {
        for (int y = region_bottom; y > region_top; y--) memcpy(t.shown[y - 1], t.shown[y - 2], sizeof t.shown[0]);
    } else {
        for (int y = region_top; y < region_bottom; y++) memcpy(t.shown[y - 1], t.shown[y], sizeof t.shown[0]);
    }
    for (uint32_t& cell : t.shown[blank - 1]) cell = ' ' | (uint32_t)blank_attr << 8;
    r.clean[blank - 1] = row_is_clean(t, c, blank);
    for (int y = s.top; y <= s.bottom; y++) r.clean[y - 1] = true;
}

void render_frame(Terminal& t, const Console& c, Output& out)
{
    // Cells are painted into body first: the cursor is hidden only when it
    // would be seen jumping, not for a change right under it (a typed digit).
    static Output body;
    body.len = 0;
    // Rows found clean here are not looked at again.
    Rows rows;
    find_clean_rows(t, c, rows);
    // A shift pays when it saves more than two rows of painting.
    Shift shift = find_shift(t, c, rows);
    if (shift.gain > 2) apply_shift(t, c, body, shift, rows);
    int moves = body.len > 0 ? 2 : 0;  // a shift sends the cursor about on its own
    for (int y = 1; y <= SCREEN_ROWS; y++) {
        if (rows.clean[y - 1]) continue;
        for (int x = 1; x <= SCREEN_COLS; x++) {
            if (!needs_paint(t, c, x, y)) continue;
            moves += t.x != x || t.y != y;
            if (int erased = erase_blanks(t, c, body, x, y))
                x += erased - 1;
            else
                paint_cell(t, c, body, x, y);
        }
    }
    // Hidden while it would be seen jumping from place to place; a single
    // run of cells, such as a redrawn field, does not need it.
    if (moves > 1 && t.cursor_on) {
        out_str(out, "\x1b[?25l");
        t.cursor_on = false;
    }
    out_add(out, body.data, body.len);
    if (!c.touched) return;  // nothing of ours on the screen: leave the cursor alone
    move_to(t, out, c.x, c.y);
    if (!t.cursor_on) {
        out_str(out, "\x1b[?25h");
        t.cursor_on = true;
    }
}
