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
    char gone = e.text[--e.text_len];
    e.text[e.text_len] = 0;
    if (gone == '.') e.point_seen = false;
    if (gone == '-') e.minus_seen = false;
}

// Text with no digit is zero, and negative zero when it opens with '-'.
static double real_value(const char* text)
{
    if (strpbrk(text, "0123456789") == nullptr) return text[0] == '-' ? -0.0 : 0.0;
    return atof(text);
}

struct Typed {
    uint8_t bytes[8];
    int size;
};

// A typed value takes no notice of the old one.
static bool typed_value(const void* context, const uint8_t*, uint8_t new_value[8])
{
    const Typed& v = *static_cast<const Typed*>(context);
    memcpy(new_value, v.bytes, (size_t)v.size);
    return true;
}

static void store(Entry& e, RecordTable& t)
{
    Typed v;
    if (e.family->real) {
        double real = real_value(e.text);
        v.size = sizeof real;
        memcpy(v.bytes, &real, sizeof real);
    } else {
        int16_t integer = (int16_t)atoi(e.text);
        v.size = sizeof integer;
        memcpy(v.bytes, &integer, sizeof integer);
    }
    e.stored_in = store_values(t, e.record, e.offset, v.size, typed_value, &v).count;
}

EntryStep entry_key(Entry& e, RecordTable& t, int key)
{
    if (key == KEY_ENTER) {
        store(e, t);
        return ENTRY_STORED;
    }
    if (key == KEY_ESC) return ENTRY_ABANDONED;
    if (is_extended(key)) return ENTRY_GOES_ON;  // cursor and function keys mean nothing here
    if (key == KEY_BACKSPACE && e.text_len > 0)
        erase(e);
    else if (accepts(e, key))
        append(e, key);
    return ENTRY_GOES_ON;
}
