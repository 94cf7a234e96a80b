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

// Why a key does not fit the text as it stands, or ENTRY_FITS.
static EntryReason accepts(const Entry& e, int k)
{
    const EntryFamily& f = *e.family;
    if (!is_digit(k) && k != '-' && k != '.') return ENTRY_NO_MEANING;
    if (e.text_len >= f.width) return ENTRY_TOO_LONG;
    if (e.relative) {
        // An amount: a minus first, digits, one point, as long as the field is wide.
        if (k == '.' && e.point_seen) return ENTRY_ONE_POINT;
        return k == '-' && e.text_len > 0 ? ENTRY_MINUS_FIRST : ENTRY_FITS;
    }
    if (!f.real) {
        if (!is_digit(k)) return ENTRY_PAST_RULE;
        // A third digit goes in only when the value stays within the limit.
        bool fits = e.text_len < 2 || ((e.text[0] - '0') * 10 + (e.text[1] - '0')) * 10 + (k - '0') <= f.limit;
        return fits ? ENTRY_FITS : ENTRY_PAST_RULE;
    }
    if (k == '.') return e.point_seen ? ENTRY_ONE_POINT : ENTRY_FITS;
    if (k == '-') return !f.sign ? ENTRY_NO_SIGN : e.text_len > 0 ? ENTRY_MINUS_FIRST : ENTRY_FITS;
    int digits = e.text_len - (e.minus_seen ? 1 : 0);
    return e.point_seen || digits < f.before_point ? ENTRY_FITS : ENTRY_DIGITS_BEFORE_POINT;
}

// The keys that mean something in an entry besides its characters, which
// say nothing when they have nothing to do: the moves, Backspace, Tab.
static bool entry_key_bound(int key)
{
    if (key == KEY_BACKSPACE || key == '\t') return true;
    if (!is_extended(key)) return false;
    switch (scan_code(key)) {
    case SCAN_UP: case SCAN_DOWN: case SCAN_LEFT: case SCAN_RIGHT: case SCAN_PGUP: case SCAN_PGDN:
    case SCAN_HOME: case SCAN_END: case SCAN_SHIFT_TAB: return true;
    }
    return false;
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

// A value's bytes as the listing spells them; false when it is not finite.
static bool stored_text(const uint8_t* at, const EntryFamily& f, char text[REAL_TEXT_MAX])
{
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

// What the value in these bytes gives, changed by the amount.
static ChangedValue changed_bytes(const uint8_t* at, const EntryFamily& f, char op, const char* amount)
{
    ChangedValue c = {CHANGE_NO_AMOUNT, 0, ""};
    char stored[REAL_TEXT_MAX];
    if (!stored_text(at, f, stored)) {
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

ChangedValue changed_value(const RecordTable& t, int record, int offset, const EntryFamily& f, char op,
                           const char* amount)
{
    return changed_bytes(table_bytes(t) + record * RECORD_SIZE + offset, f, op, amount);
}

// A change by an amount, for every record it goes into: each from its own value.
struct ByAmount {
    const EntryFamily* family;
    char op;
    const char* amount;
};

static int value_size(const EntryFamily& f) { return f.real ? (int)sizeof(double) : (int)sizeof(int16_t); }

static bool changed_by_amount(const void* context, const uint8_t* old_value, uint8_t new_value[8])
{
    const ByAmount& b = *static_cast<const ByAmount*>(context);
    ChangedValue c = changed_bytes(old_value, *b.family, b.op, b.amount);
    if (c.outcome != CHANGE_GIVES) return false;
    int16_t whole = (int16_t)c.value;
    memcpy(new_value, b.family->real ? (const void*)&c.value : (const void*)&whole, (size_t)value_size(*b.family));
    return true;
}

StoreResult store_changed(RecordTable& t, int record, int offset, const EntryFamily& f, char op, const char* amount,
                          bool join)
{
    ByAmount b = {&f, op, amount};
    return store_values(t, record, offset, value_size(f), changed_by_amount, &b, join);
}

void store_result(RecordTable& t, int record, int offset, const EntryFamily& f, double value, bool join)
{
    int16_t whole = (int16_t)value;
    const void* bytes = f.real ? (const void*)&value : (const void*)&whole;
    int size = f.real ? (int)sizeof value : (int)sizeof whole;
    if (join)
        store_value_joined(t, record, offset, bytes, size);
    else
        store_value(t, record, offset, bytes, size);
}

// Enter on an amount: with no digit the entry is abandoned.
// On a marked record every marked record of its kind changes by the amount,
// or, when one of them breaks the rule, none: the entry goes on.
static EntryStep enter_relative(Entry& e, RecordTable& t)
{
    ChangedValue c = entry_result(e, t);
    if (c.outcome == CHANGE_NO_AMOUNT) return ENTRY_ABANDONED;
    StoreResult r = store_changed(t, e.record, e.offset, *e.family, e.relative, e.text);
    e.refused_record = r.refused;
    if (r.refused >= 0) return ENTRY_BREAKS_RULE;
    e.stored_in = r.count;
    return ENTRY_STORED;
}

EntryStep entry_key(Entry& e, RecordTable& t, int key, EntryReason* why)
{
    EntryReason reason = ENTRY_FITS;
    if (why) *why = ENTRY_FITS;
    if (key == KEY_ENTER && e.relative) return enter_relative(e, t);
    if (key == KEY_ENTER) {
        store(e, t);
        return ENTRY_STORED;
    }
    if (key == KEY_ESC) return ENTRY_ABANDONED;
    if (key == KEY_BACKSPACE && e.text_len > 0)
        erase(e);
    else if (entry_key_bound(key))
        ;  // nothing to take back, or a move the entry does not make
    else if ((reason = accepts(e, key)) == ENTRY_FITS)
        append(e, key);
    if (why) *why = reason;
    return ENTRY_GOES_ON;
}
