// Numeric field entry: one family of five members, each a row of the
// family table. Every key that would break a value's format or limit is
// dropped without a sound; Enter stores, Esc stores nothing.
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "editor/editor.h"

enum : uint8_t { KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESC = 27 };

struct EntryFamily {
    int8_t width;         // blanks written, and the longest text
    bool real;            // a decimal real; else a decimal integer
    bool sign;            // '-' may open the text
    int8_t before_point;  // digits allowed before the point (reals)
    int16_t limit;        // largest value (integers)
};

static const EntryFamily position_family = {8, true, true, 4, 0};
static const EntryFamily normal_family = {6, true, true, 1, 0};
static const EntryFamily radius_family = {8, true, false, 4, 0};
static const EntryFamily percent_family = {3, false, false, 0, 100};
static const EntryFamily level_family = {3, false, false, 0, 255};

struct Entry {
    const EntryFamily* family;
    int field_col, field_row, echo_col;
    char text[9];
    int text_len;
    bool point_seen, minus_seen;
};

static bool is_digit(int k) { return k >= '0' && k <= '9'; }

static bool accepts(const Entry& e, int k)
{
    const EntryFamily& f = *e.family;
    if (!f.real) {
        if (!is_digit(k) || e.text_len >= f.width) return false;
        // A third digit goes in only when the value stays within the limit.
        return e.text_len < 2 || ((e.text[0] - '0') * 10 + (e.text[1] - '0')) * 10 + (k - '0') <= f.limit;
    }
    if (k == '.') return !e.point_seen;
    if (is_digit(k) && e.text_len < f.width) {
        int digits = e.text_len - (e.minus_seen ? 1 : 0);
        return e.point_seen || digits < f.before_point;
    }
    return k == '-' && f.sign && e.text_len == 0 && !e.minus_seen;
}

static void echo(Entry& e, int k)
{
    con_putc(k);
    e.echo_col++;
    e.text[e.text_len++] = (char)k;
    e.text[e.text_len] = 0;
    if (k == '.') e.point_seen = true;
    if (k == '-') e.minus_seen = true;
}

static void erase(Entry& e)
{
    char gone = e.text[--e.text_len];
    e.text[e.text_len] = 0;
    if (gone == '.') e.point_seen = false;
    if (gone == '-') e.minus_seen = false;
    e.echo_col--;
    con_goto(e.echo_col, e.field_row);
    con_putc(' ');
    con_goto(e.echo_col, e.field_row);
}

// Text with no digit is zero, and negative zero when it opens with '-'.
static double real_value(const char* text)
{
    if (strpbrk(text, "0123456789") == nullptr) return text[0] == '-' ? -0.0 : 0.0;
    return atof(text);
}

static void store(const Entry& e, void* field)
{
    if (e.family->real) {
        double v = real_value(e.text);
        memcpy(field, &v, sizeof v);
    } else {
        int16_t v = (int16_t)atoi(e.text);
        memcpy(field, &v, sizeof v);
    }
}

static void enter_value(const EntryFamily& family, void* field)
{
    Entry e = {};
    e.family = &family;
    e.field_col = e.echo_col = con_col();
    e.field_row = con_row();
    for (int i = 0; i < family.width; i++) con_putc(' ');
    con_goto(e.field_col, e.field_row);
    for (;;) {
        int k = con_getkey();
        if (k == KEY_ENTER) {
            store(e, field);
            return;
        }
        if (k == KEY_ESC) return;
        if (is_extended(k)) continue;  // no extended key means anything to an entry
        if (k == KEY_BACKSPACE && e.text_len > 0)
            erase(e);
        else if (accepts(e, k))
            echo(e, k);
    }
}

void enter_position(void* field) { enter_value(position_family, field); }
void enter_normal(void* field) { enter_value(normal_family, field); }
void enter_radius(void* field) { enter_value(radius_family, field); }
void enter_percent(void* field) { enter_value(percent_family, field); }
void enter_level(void* field) { enter_value(level_family, field); }
