// A plain differ between the terminal's cells and the model's: only owned
// cells that changed are sent, each run of them after one cursor move, one
// colour change per change of attribute.
#include "console/render.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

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
    memset(t.shown_fg, 0, sizeof t.shown_fg);
    memset(t.shown_bg, 0, sizeof t.shown_bg);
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

// One colour of a cell's own as SGR parameters: the 16 colours as 30-37 and
// 90-97 (backgrounds 40-47 and 100-107), the xterm palette as 38;5;N, 24-bit
// as 38;2;R;G;B.
static void own_colour(Output& out, uint32_t colour, bool background)
{
    uint32_t v = colour & 0xFFFFFF;
    switch (colour & COLOUR_KIND) {
    case COLOUR_PC16: out_fmt(out, "%d", ((v & 8) ? (background ? 100 : 90) : (background ? 40 : 30)) + ansi_colour((int)v & 7), 0); break;
    case COLOUR_XTERM: out_fmt(out, background ? "48;5;%d" : "38;5;%d", (int)(v & 0xFF), 0); break;
    default: {
        char text[32];
        int n = snprintf(text, sizeof text, "%d;2;%u;%u;%u", background ? 48 : 38, v >> 16, (v >> 8) & 0xFF, v & 0xFF);
        out_add(out, text, n);
    }
    }
}

// Only the colour that changed; from a PC attribute, both (after a reset
// when it may blink).
static void set_own_colours(Terminal& t, Output& out, uint32_t fg, uint32_t bg)
{
    bool fg_same = t.attr == PEN_OWN && t.pen_fg == fg, bg_same = t.attr == PEN_OWN && t.pen_bg == bg;
    if (fg_same && bg_same) return;
    out_str(out, "\x1b[");
    if (t.attr != PEN_OWN && (t.attr < 0 || (t.attr & 0x80))) out_str(out, "0;");
    if (!fg_same) own_colour(out, fg, false);
    if (!fg_same && !bg_same) out_str(out, ";");
    if (!bg_same) own_colour(out, bg, true);
    out_str(out, "m");
    t.attr = PEN_OWN;
    t.pen_fg = fg;
    t.pen_bg = bg;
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

static bool own_colours(const Console& c, int x, int y) { return c.fg[y - 1][x - 1] != 0; }

static bool needs_paint(const Terminal& t, const Console& c, int x, int y)
{
    if (!c.owned[y - 1][x - 1]) return false;
    if (own_colours(c, x, y) || t.shown_fg[y - 1][x - 1])
        return t.shown[y - 1][x - 1] != model_cell(c, x, y) || t.shown_fg[y - 1][x - 1] != c.fg[y - 1][x - 1] ||
               t.shown_bg[y - 1][x - 1] != c.bg[y - 1][x - 1];
    return !same_look(t.shown[y - 1][x - 1], model_cell(c, x, y));
}

// Bytes that rewriting the unchanged cells from the cursor up to column x
// would take, or -1 when that is not possible (unknown cells, other colours).
static int rewrite_cost(const Terminal& t, int x, int y)
{
    int cost = 0;
    char utf8[3];
    for (int i = t.x; i < x; i++) {
        uint32_t s = t.shown[y - 1][i - 1];
        if (s == SHOWN_UNKNOWN || (int)(s >> 8) != t.attr || t.shown_fg[y - 1][i - 1]) return -1;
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
    if (own_colours(c, x, y))
        set_own_colours(t, out, c.fg[y - 1][x - 1], c.bg[y - 1][x - 1]);
    else
        set_attr(t, out, (int)(cell >> 8));
    char utf8[3];
    out_add(out, utf8, cp437_utf8((uint8_t)cell, utf8));
    t.shown[y - 1][x - 1] = cell;
    t.shown_fg[y - 1][x - 1] = c.fg[y - 1][x - 1];
    t.shown_bg[y - 1][x - 1] = c.bg[y - 1][x - 1];
    // After the last column the terminal waits to wrap: where it stands then
    // differs between terminals, so the next move is always absolute.
    t.x = x < c.cols ? x + 1 : 0;
}

// How many owned blanks of one attribute stand in row y from column x.
static int blank_stretch(const Console& c, int x, int y)
{
    const Cell& first = c.cell[y - 1][x - 1];
    int n = 0;
    while (x + n <= c.cols) {
        const Cell& cell = c.cell[y - 1][x + n - 1];
        if (!c.owned[y - 1][x + n - 1] || cell.ch != ' ' || cell.attr != first.attr || own_colours(c, x + n, y)) break;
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
    bool to_end = x + n > c.cols;
    if (to_end ? cells_to_paint(t, c, x, y, n) <= 4 : n < 10) return 0;
    move_to(t, out, x, y);
    set_attr(t, out, c.cell[y - 1][x - 1].attr);
    if (to_end)
        out_str(out, "\x1b[K");
    else
        out_fmt(out, "\x1b[%dX", n, 0);
    for (int i = x; i < x + n; i++) {
        t.shown[y - 1][i - 1] = model_cell(c, i, y);
        t.shown_fg[y - 1][i - 1] = t.shown_bg[y - 1][i - 1] = 0;
    }
    return n;
}

static bool row_owned(const Console& c, int y) { return !memchr(c.owned[y - 1], false, (size_t)c.cols); }

static bool row_is_clean(const Terminal& t, const Console& c, int y)
{
    for (int x = 1; x <= c.cols; x++)
        if (needs_paint(t, c, x, y)) return false;
    return true;
}

// The rows that need painting where they are, 1-based through row - 1.
struct Rows {
    bool clean[CON_ROWS_MAX];  // no owned cell of the model row needs painting
    int dirty;                // rows that are not clean
};

static void find_clean_rows(const Terminal& t, const Console& c, Rows& r)
{
    r.dirty = 0;
    for (int y = 1; y <= c.rows; y++) {
        r.clean[y - 1] = row_is_clean(t, c, y);
        r.dirty += !r.clean[y - 1];
    }
}

// What the search for moved rows knows of the rows of the model and of the
// terminal: what their cells look like, one number for each row to match
// them at every distance without comparing cells, and counts of cells to
// paint, made when first needed.
struct Looks {
    uint16_t model[CON_ROWS_MAX][CON_COLS_MAX];  // of the model's cells, when movable
    uint16_t shown[CON_ROWS_MAX][CON_COLS_MAX];  // of the terminal's cells, when known
    uint64_t model_hash[CON_ROWS_MAX], shown_hash[CON_ROWS_MAX];
    uint64_t model_colours[CON_ROWS_MAX], shown_colours[CON_ROWS_MAX];  // colours_hash, 0 for none
    bool movable[CON_ROWS_MAX];  // the model row is owned throughout
    bool known[CON_ROWS_MAX];    // the terminal row has no unknown cell
    int paint[CON_ROWS_MAX];     // cells to paint where the row is; -1 = not counted yet
    int fill[CON_ROWS_MAX];      // cells to paint onto a line that came in blank; -1 = not counted yet
    int cols, rows;
};

// What a cell looks like, one value for all cells that look the same (as
// same_look has it): a blank keeps only its background and blink. Known
// cells only, which fit in 16 bits.
static uint16_t look(uint32_t cell)
{
    bool blank = blank_glyph((uint8_t)cell);
    return (uint16_t)((cell & (blank ? 0xF000 : 0xFFFF)) | (blank ? ' ' : 0));
}

static_assert(CON_COLS_MAX % 8 == 0, "looks_hash takes eight cells at a time");

// Four looks at a time into each of two chains, which the processor runs
// side by side. A row's looks past its last column are zero.
static uint64_t looks_hash(const uint16_t* looks, int cols)
{
    uint64_t a = 0, b = 1;
    for (int x = 0; x < cols; x += 8) {
        uint64_t four[2];
        memcpy(four, looks + x, sizeof four);
        a = (a ^ four[0]) * 0x9E3779B97F4A7C15u;
        b = (b ^ four[1]) * 0xC2B2AE3D27D4EB4Fu;
        a ^= a >> 29;
        b ^= b >> 31;
    }
    return a ^ (b * 0x165667B19E3779F9u);
}

// No known cell has the bit of SHOWN_UNKNOWN.
static bool row_known(const Terminal& t, int y, int cols)
{
    uint32_t any = 0;
    for (int x = 0; x < cols; x++) any |= t.shown[y][x];
    return !(any & SHOWN_UNKNOWN);
}

// A row's own colours (a picture's) as one number, 0 for a row without any:
// a picture's rows move with the rest when the whole screen scrolls (the
// closing message), and land only where their colours are the same too.
static uint64_t colours_hash(const uint32_t* fg, const uint32_t* bg, int cols)
{
    uint64_t h = 0;
    for (int x = 0; x < cols; x++) {
        h = (h ^ (fg[x] | (uint64_t)bg[x] << 32)) * 0x9E3779B97F4A7C15u;
        h ^= h >> 29;
    }
    return h;
}

// Returns the rows of the terminal whose cells are all known.
static int take_shown_looks(const Terminal& t, Looks& l)
{
    int known = 0;
    for (int y = 0; y < l.rows; y++) {
        l.known[y] = row_known(t, y, l.cols);
        if (!l.known[y]) continue;
        for (int x = 0; x < l.cols; x++) l.shown[y][x] = look(t.shown[y][x]);
        for (int x = l.cols; x % 8; x++) l.shown[y][x] = 0;
        l.shown_colours[y] = colours_hash(t.shown_fg[y], t.shown_bg[y], l.cols);
        l.shown_hash[y] = looks_hash(l.shown[y], l.cols) ^ l.shown_colours[y];
        known++;
    }
    return known;
}

static void take_model_looks(const Console& c, Looks& l)
{
    for (int y = 0; y < l.rows; y++) {
        l.movable[y] = row_owned(c, y + 1);
        if (!l.movable[y]) continue;
        for (int x = 0; x < l.cols; x++) l.model[y][x] = look(c.cell[y][x].ch | (uint32_t)c.cell[y][x].attr << 8);
        for (int x = l.cols; x % 8; x++) l.model[y][x] = 0;
        l.model_colours[y] = colours_hash(c.fg[y], c.bg[y], l.cols);
        l.model_hash[y] = looks_hash(l.model[y], l.cols) ^ l.model_colours[y];
    }
}

static int paint_in_place(const Terminal& t, const Console& c, const Rows& r, Looks& l, int y)
{
    int& n = l.paint[y - 1];
    if (n >= 0) return n;
    if (r.clean[y - 1]) {
        n = 0;
    } else if (l.movable[y - 1] && l.known[y - 1] && !l.model_colours[y - 1] && !l.shown_colours[y - 1]) {
        n = 0;
        for (int x = 0; x < c.cols; x++) n += l.model[y - 1][x] != l.shown[y - 1][x];
    } else {
        n = cells_to_paint(t, c, 1, y, c.cols);
    }
    return n;
}

// Cells of model row y to paint onto a blank line of the background most of
// its blanks have.
static int paint_onto_blank(const Console& c, Looks& l, int y)
{
    int& n = l.fill[y - 1];
    if (n >= 0) return n;
    int blanks[16] = {}, owned = 0, most = 0;
    for (int x = 0; x < c.cols; x++) {
        if (!c.owned[y - 1][x]) continue;
        owned++;
        const Cell& cell = c.cell[y - 1][x];
        if (blank_glyph(cell.ch) && ++blanks[cell.attr >> 4] > most) most = blanks[cell.attr >> 4];
    }
    return n = owned - most;
}

struct Shift {
    int top, bottom;  // rows of the model that the terminal shows by rows off
    int by;           // rows they moved: > 0 down, < 0 up
    int rows;         // rows of the block that need painting where they are
    int saving;       // cells painted fewer for the shift, about; 0 when it cannot pay
    bool whole;       // the whole screen scrolls up, the rows below the block with it
    int core_top, core_bottom;  // the rows that land exactly; the others differ in colours only
};

// Model row y is on the terminal by rows off, as far as the hashes tell
// (row y - by is on the screen).
static bool lands(const Looks& l, int y, int by)
{
    return l.movable[y - 1] && l.known[y - by - 1] && l.model_hash[y - 1] == l.shown_hash[y - by - 1];
}

// Model row y has the text of the terminal's row y - by, whatever its colours.
static bool same_text(const Looks& l, int y, int by)
{
    if (!l.movable[y - 1] || !l.known[y - by - 1]) return false;
    for (int x = 0; x < l.cols; x++)
        if ((l.model[y - 1][x] & 0xFF) != (l.shown[y - by - 1][x] & 0xFF)) return false;
    return true;
}

// The first of the rows that a shift blanks: above the block when it moves
// down, below it when it moves up.
static int first_incoming(const Shift& s) { return s.by > 0 ? s.top - s.by : s.bottom + 1; }

// What a shift saves: the block's rows need no painting, the lines that
// come in blank need all their text. A shift pays only when it saves more
// than two rows of painting; cells are counted only for a block that could.
static void weigh_shift(const Terminal& t, const Console& c, const Rows& r, Looks& l, Shift& s)
{
    s.rows = s.saving = 0;
    for (int y = s.top; y <= s.bottom; y++) s.rows += !r.clean[y - 1];
    if (s.rows <= 2) return;
    for (int y = s.top; y <= s.bottom; y++) s.saving += paint_in_place(t, c, r, l, y);
    int n = s.by > 0 ? s.by : -s.by;
    for (int y = first_incoming(s); y < first_incoming(s) + n; y++)
        s.saving += paint_in_place(t, c, r, l, y) - paint_onto_blank(c, l, y);
}

static bool shift_is_shown(const Terminal& t, const Console& c, const Looks& l, const Shift& s)
{
    for (int y = s.core_top; y <= s.core_bottom; y++)
        if (memcmp(l.model[y - 1], l.shown[y - s.by - 1], sizeof l.model[0][0] * (size_t)l.cols) != 0 ||
            memcmp(c.fg[y - 1], t.shown_fg[y - s.by - 1], sizeof c.fg[0][0] * (size_t)l.cols) != 0 ||
            memcmp(c.bg[y - 1], t.shown_bg[y - s.by - 1], sizeof c.bg[0][0] * (size_t)l.cols) != 0)
            return false;
    return true;
}

// The block of rows that the terminal already shows some rows up or down
// and whose move saves the most painting: what an inserted or deleted record
// does to the table below it, and what scrolling does to the table. Nearer
// distances win ties; cells are compared only for the block chosen (hashes
// may collide). saving is 0 when no shift pays.
static Shift find_shift(const Terminal& t, const Console& c, const Rows& r)
{
    static Looks l;
    Shift best = {0, 0, 0, 0, 0, false, 0, 0};
    if (r.dirty <= 2) return best;
    l.cols = c.cols;
    l.rows = c.rows;
    if (take_shown_looks(t, l) <= 2) return best;
    take_model_looks(c, l);
    for (int y = 0; y < c.rows; y++) l.paint[y] = l.fill[y] = -1;
    for (int n = 1; n < c.rows; n++)
        for (int by = -n; by <= n; by += 2 * n) {
            int last = by > 0 ? c.rows : c.rows + by;
            for (int y = by > 0 ? 1 + by : 1; y <= last;) {
                if (!lands(l, y, by)) {
                    y++;
                    continue;
                }
                Shift s = {y, y, by, 0, 0, false, y, y};
                while (s.bottom < last && lands(l, s.bottom + 1, by)) s.bottom++;
                s.core_bottom = s.bottom;
                // A row at either end whose text landed, in other colours (the
                // field lit on the line that took a deleted record's place),
                // moves with the block and has its colours painted.
                int first = by > 0 ? 1 + by : 1;
                while (s.top > first && same_text(l, s.top - 1, by)) s.top--;
                while (s.bottom < last && same_text(l, s.bottom + 1, by)) s.bottom++;
                weigh_shift(t, c, r, l, s);
                if (s.saving > best.saving) best = s;
                y = s.bottom + 1;
            }
        }
    if (best.saving > 0 && !shift_is_shown(t, c, l, best)) best.saving = 0;
    return best;
}

// One colour for all the lines that come in (they take the current
// background): the background (and blink) most of their owned blanks have,
// so that those need no painting; the colour already set when it has it.
static uint8_t incoming_attr(const Terminal& t, const Console& c, int first, int n)
{
    int blanks[16] = {};
    uint8_t attr_of[16] = {};
    for (int y = first + n - 1; y >= first; y--)
        for (int x = c.cols; x >= 1; x--) {
            const Cell& cell = c.cell[y - 1][x - 1];
            if (!c.owned[y - 1][x - 1] || !blank_glyph(cell.ch)) continue;
            blanks[cell.attr >> 4]++;
            attr_of[cell.attr >> 4] = cell.attr;  // ends as the first such blank's
        }
    uint8_t first_attr = c.cell[first - 1][0].attr;
    int bg = first_attr >> 4;
    for (int b = 0; b < 16; b++)
        if (blanks[b] > blanks[bg]) bg = b;
    if (t.attr >= 0 && t.attr >> 4 == bg) return (uint8_t)t.attr;
    return first_attr >> 4 == bg ? first_attr : attr_of[bg];
}

// Moves rows on the terminal itself: within a scrolling region from the row
// the block comes from to the row it goes to, lines inserted or deleted.
static void apply_shift(Terminal& t, const Console& c, Output& out, const Shift& s, Rows& r)
{
    int n = s.by > 0 ? s.by : -s.by;
    int region_top = s.by > 0 ? s.top - n : s.top;
    int region_bottom = s.whole ? c.rows : s.by > 0 ? s.bottom : s.bottom + n;
    int first = s.whole ? c.rows - n + 1 : first_incoming(s);
    // Lines that come in take the current background: make it the one the
    // model has there, so that only their text remains to be written.
    uint8_t blank_attr = incoming_attr(t, c, first, n);
    set_attr(t, out, blank_attr);
    if (s.by < 0 && region_top == 1 && region_bottom == c.rows && t.rows == c.rows) {
        // The whole screen up: line ends on its last row scroll it, as a
        // shell's output does, and what leaves the top stays in the scrollback.
        move_to(t, out, 1, c.rows);
        for (int i = 0; i < n; i++) out_str(out, "\n");
    } else {
        out_fmt(out, "\x1b[%d;%dr", region_top, region_bottom);
        t.x = t.y = 0;  // setting the region homes the cursor
        move_to(t, out, 1, region_top);
        if (n == 1)
            out_str(out, s.by > 0 ? "\x1b[L" : "\x1b[M");
        else
            out_fmt(out, s.by > 0 ? "\x1b[%dL" : "\x1b[%dM", n, 0);
        out_str(out, "\x1b[r");
        t.x = t.y = 0;
    }
    size_t bytes = sizeof t.shown[0] * (size_t)(region_bottom - region_top + 1 - n);
    for (auto* grid : {&t.shown, &t.shown_fg, &t.shown_bg}) {
        if (s.by > 0)
            memmove((*grid)[region_top + n - 1], (*grid)[region_top - 1], bytes);
        else
            memmove((*grid)[region_top - 1], (*grid)[region_top + n - 1], bytes);
    }
    for (int y = first; y < first + n; y++) {
        for (int x = 0; x < c.cols; x++) t.shown[y - 1][x] = ' ' | (uint32_t)blank_attr << 8;
        memset(t.shown_fg[y - 1], 0, sizeof t.shown_fg[0]);
        memset(t.shown_bg[y - 1], 0, sizeof t.shown_bg[0]);
        r.clean[y - 1] = row_is_clean(t, c, y);
    }
    for (int y = s.core_top; y <= s.core_bottom; y++) r.clean[y - 1] = true;
    // Rows that moved without landing exactly: the block's ends, and what
    // scrolled along below it.
    for (int y = s.top; y < s.core_top; y++) r.clean[y - 1] = row_is_clean(t, c, y);
    for (int y = s.core_bottom + 1; y < (s.whole ? first : s.bottom + 1); y++) r.clean[y - 1] = row_is_clean(t, c, y);
}

// A block that moves up from the top row may take the whole screen with it:
// a line end on the last row does that in a byte, and what the block leaves
// below it (the closing message on a fresh last row) is often new anyway.
static bool may_scroll_whole(const Terminal& t, const Console& c, const Shift& s)
{
    return s.by < 0 && s.top == 1 && s.bottom - s.by < c.rows && t.rows == c.rows;
}

static int paint_rows(Terminal& t, const Console& c, Output& out, const Rows& r, int limit);

// The shift applied on a copy of what the terminal shows, then the rest
// painted: the bytes, and the cursor moves made.
static int try_shift(const Terminal& t, const Console& c, const Rows& rows, const Shift& s, Terminal& moved,
                     Output& out)
{
    moved = t;
    Rows moved_rows = rows;
    out.len = 0;
    apply_shift(moved, c, out, s, moved_rows);
    return 2 + paint_rows(moved, c, out, moved_rows, OUT_MAX);  // a shift sends the cursor about on its own
}

// Paints every cell that needs it into out, stopping once out holds more
// than limit bytes; returns the cursor moves made, or -1 when it stopped.
static int paint_rows(Terminal& t, const Console& c, Output& out, const Rows& r, int limit)
{
    int moves = 0;
    for (int y = 1; y <= c.rows; y++) {
        if (r.clean[y - 1]) continue;
        for (int x = 1; x <= c.cols; x++) {
            if (!needs_paint(t, c, x, y)) continue;
            if (out.len > limit) return -1;
            moves += t.x != x || t.y != y;
            if (int erased = erase_blanks(t, c, out, x, y))
                x += erased - 1;
            else
                paint_cell(t, c, out, x, y);
        }
    }
    return out.len > limit ? -1 : moves;
}

// Rows moved first or painted where they are, whichever sends fewer bytes:
// a moved block needs no painting, but the lines that come in need all of
// theirs, where rows left in place may differ in a few cells only (table
// rows alike but for their numbers), and cells differ in bytes (box glyphs,
// colour changes). Returns the cursor moves made.
static int paint_frame(Terminal& t, const Console& c, Output& body)
{
    static Output shifted, scrolled;
    static Terminal moved, moved_whole;
    Rows rows;
    find_clean_rows(t, c, rows);
    Shift shift = find_shift(t, c, rows);
    if (shift.saving == 0) return paint_rows(t, c, body, rows, OUT_MAX);
    int moves = try_shift(t, c, rows, shift, moved, shifted);
    if (may_scroll_whole(t, c, shift)) {
        Shift whole = shift;
        whole.whole = true;
        int whole_moves = try_shift(t, c, rows, whole, moved_whole, scrolled);
        if (scrolled.len < shifted.len) {
            moved = moved_whole;
            shifted.len = 0;
            out_add(shifted, scrolled.data, scrolled.len);
            moves = whole_moves;
        }
    }
    int in_place = paint_rows(t, c, body, rows, shifted.len);
    if (in_place >= 0) return in_place;
    t = moved;
    body.len = 0;
    out_add(body, shifted.data, shifted.len);
    return moves;
}

void render_frame(Terminal& t, const Console& c, Output& out)
{
    // Cells are painted into body first: the cursor is hidden only when it
    // would be seen jumping, not for a change right under it (a typed digit).
    static Output body;
    body.len = 0;
    int moves = paint_frame(t, c, body);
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
