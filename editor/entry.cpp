/*
 * Builds a number from single keys and writes it to the table only on Enter. start_entry must come
 * first: it empties the text and sets the family that accepts and store dereference. entry_key
 * then takes each key, adding, erasing or ignoring a character until Enter or Esc ends the entry.
 */
#include "editor/entry.h"

#include <cstdlib>
#include <cstring>

#include "console/keycodes.h"

void start_entry(Entry& e, const Field& field, int record, int line)
{
    memset(&e, 0, sizeof e);
    e.family = field.family;
    e.record = (int16_t)record;
    e.offset = field.offset;
    e.line = (int16_t)line;
    e.field_col = field.column;
}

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
        // The minus takes no digit place: at "-1" digits is 1, so with before_point 2 another
        // digit still passes this test.
        int digits = e.text_len - (e.minus_seen ? 1 : 0);
        return e.point_seen || digits < f.before_point;
    }
    return k == '-' && f.sign && e.text_len == 0 && !e.minus_seen;
}

static void append(Entry& e, int k)
{
    e.text[e.text_len++] = (char)k;
    e.text[e.text_len] = 0;
    if (k == '.') e.point_seen = true;
    if (k == '-') e.minus_seen = true;
}

static void erase(Entry& e)
{
    // The flags follow the erased character, so a point or minus can be typed again.
    char gone = e.text[--e.text_len];
    e.text[e.text_len] = 0;
    if (gone == '.') e.point_seen = false;
    if (gone == '-') e.minus_seen = false;
}

// Text with no digit is zero, and negative zero when it opens with '-'.
static double real_value(const char* text)
{
    // atof finds no number in "-" or "-." and would return plain 0.0, losing the sign.
    if (strpbrk(text, "0123456789") == nullptr) return text[0] == '-' ? -0.0 : 0.0;
    return atof(text);
}

static void store(const Entry& e, RecordTable& t)
{
    if (e.family->real) {
        double v = real_value(e.text);
        store_value(t, e.record, e.offset, &v, sizeof v);
    } else {
        int16_t v = (int16_t)atoi(e.text);
        store_value(t, e.record, e.offset, &v, sizeof v);
    }
}

EntryStep entry_key(Entry& e, RecordTable& t, int key)
{
    if (key == KEY_ENTER) {
        store(e, t);
        return ENTRY_STORED;
    }
    if (key == KEY_ESC) return ENTRY_ABANDONED;
    if (is_extended(key)) return ENTRY_GOES_ON;  // cursor and function keys mean nothing here
    // On empty text Backspace falls to accepts, which refuses it, so text_len never drops below 0.
    if (key == KEY_BACKSPACE && e.text_len > 0)
        erase(e);
    else if (accepts(e, key))
        append(e, key);
    return ENTRY_GOES_ON;
}
