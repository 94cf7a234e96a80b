#include "editor/entry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keycodes.h"
#include "model/decimal.h"

void start_entry(Entry& e, const Field& field, int record, int line)
{
    memset(&e, 0, sizeof e);
    e.family = field.family;
    e.record = (int16_t)record;
    e.offset = field.offset;
    e.line = (int16_t)line;
    e.field_col = field.column;
}

void start_relative_entry(Entry& e, const Field& field, int record, int line, char sign)
{
    start_entry(e, field, record, line);
    e.relative = sign;
}

static bool is_digit(int k) { return k >= '0' && k <= '9'; }

static bool accepts(const Entry& e, int k)
{
    const EntryFamily& f = *e.family;
    if (e.relative) {
        // An amount: a minus first, digits, one point, as long as the field is wide.
        if (e.text_len >= f.width) return false;
        return is_digit(k) || (k == '.' && !e.point_seen) || (k == '-' && e.text_len == 0);
    }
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

// The stored value as the listing spells it; false when it is not finite.
static bool stored_text(const RecordTable& t, int record, int offset, const EntryFamily& f, char text[REAL_TEXT_MAX])
{
    const uint8_t* at = table_bytes(t) + record * RECORD_SIZE + offset;
    if (!f.real) {
        int16_t v;
        memcpy(&v, at, sizeof v);
        snprintf(text, REAL_TEXT_MAX, "%d", v);
        return true;
    }
    double v;
    memcpy(&v, at, sizeof v);
    real_text(v, text);
    return std::isfinite(v);
}

ChangedValue changed_value(const RecordTable& t, int record, int offset, const EntryFamily& f, char op,
                           const char* amount)
{
    ChangedValue c = {CHANGE_NO_AMOUNT, 0, ""};
    char stored[REAL_TEXT_MAX];
    if (!stored_text(t, record, offset, f, stored)) {
        c.outcome = CHANGE_NOT_A_NUMBER;
        return c;
    }
    Decimal a, b, r;
    if (!decimal_read(amount, b)) return c;
    decimal_read(stored, a);
    bool fits = op == '*' ? decimal_multiply(a, b, r) : decimal_add(a, b, r);
    if (!f.real) decimal_round(r);
    char exact[DECIMAL_TEXT_MAX];
    decimal_text(r, exact);
    c.value = fits ? strtod(exact, nullptr) : NAN;
    if (f.real)
        real_text(c.value, c.text);
    else
        snprintf(c.text, REAL_TEXT_MAX, "%.0f", c.value);
    c.outcome = obeys_rule(f, c.value) ? CHANGE_GIVES : CHANGE_BREAKS_RULE;
    return c;
}

void store_result(RecordTable& t, int record, int offset, const EntryFamily& f, double value, bool join)
{
    void (*store)(RecordTable&, int, int, const void*, int) = join ? store_value_joined : store_value;
    if (f.real) {
        store(t, record, offset, &value, sizeof value);
    } else {
        int16_t v = (int16_t)value;
        store(t, record, offset, &v, sizeof v);
    }
}

// Enter on an amount: with no digit the entry is abandoned.
static EntryStep enter_relative(const Entry& e, RecordTable& t)
{
    ChangedValue c = entry_result(e, t);
    if (c.outcome == CHANGE_NO_AMOUNT) return ENTRY_ABANDONED;
    if (c.outcome != CHANGE_GIVES) return ENTRY_BREAKS_RULE;
    store_result(t, e.record, e.offset, *e.family, c.value);
    return ENTRY_STORED;
}

EntryStep entry_key(Entry& e, RecordTable& t, int key)
{
    if (key == KEY_ENTER && e.relative) return enter_relative(e, t);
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
