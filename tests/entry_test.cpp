// Numeric field entry: typed text, what the field shows, what is stored.
#include <gtest/gtest.h>

#include "tests/editor_helpers.h"

enum Member { POSITION, NORMAL, RADIUS, PERCENT, LEVEL };

struct EntryCase {
    Member member;
    std::string typed;  // the keys after the one that starts the entry
    std::string shown;  // the field's columns just before Enter
    double stored;      // the value after Enter (integers as doubles)
};

static const EntryCase entry_cases[] = {
    {POSITION, "1234", "1234", 1234},
    {POSITION, "12345", "1234", 1234},
    {POSITION, "-12345", "-1234", -1234},
    {POSITION, "1234.5678", "1234.567", 1234.567},
    {POSITION, "-1234.5678", "-1234.56", -1234.56},
    {POSITION, ".123456789", ".1234567", .1234567},
    {POSITION, "1234.5", "1234.5", 1234.5},
    {POSITION, "5.", "5.", 5},
    {POSITION, ".", ".", 0},
    {POSITION, "1.2.3", "1.23", 1.23},
    {POSITION, "1.\b.5", "1.5", 1.5},
    {POSITION, "12345\b\b6", "126", 126},         // Backspace over a digit lets another in
    {POSITION, "1234.\b5", "1234", 1234},         // without the point the fifth digit is refused again
    {POSITION, "\b\b1", "1", 1},                  // Backspace on an empty text does nothing
    {POSITION, "5-", "5", 5},
    {POSITION, "--5", "-5", -5},
    {POSITION, "-\b-3", "-3", -3},
    {POSITION, "\x1b[A1\x1b[2~\xe9" "2", "12", 12},  // cursor keys and letters are ignored
    {POSITION, std::string("1\0" "5\0.\0\r" "2", 8), "12", 12},  // so are extended keys, whatever their scan code
    {NORMAL, "12", "1", 1},
    {NORMAL, "-12", "-1", -1},
    {NORMAL, "1.23456", "1.2345", 1.2345},
    {NORMAL, "-1.2345", "-1.234", -1.234},
    {NORMAL, "-.12345", "-.1234", -.1234},
    {RADIUS, "-5", "5", 5},
    {RADIUS, "5-", "5", 5},
    {RADIUS, "12345", "1234", 1234},
    {PERCENT, "100", "100", 100},
    {PERCENT, "101", "10", 10},
    {PERCENT, "110", "11", 11},
    {PERCENT, "999", "99", 99},
    {PERCENT, "099", "099", 99},
    {PERCENT, "-5.5", "55", 55},
    {PERCENT, "1\b", "", 0},
    {PERCENT, "", "", 0},
    {LEVEL, "255", "255", 255},
    {LEVEL, "256", "25", 25},
    {LEVEL, "260", "26", 26},
    {LEVEL, "249", "249", 249},
    {LEVEL, "007", "007", 7},
};

static const EntryFamily* const members[] = {&enter_position, &enter_normal, &enter_radius, &enter_percent,
                                             &enter_level};

// Runs one member on a field that holds old, with these keys; shown is the
// text it shows when Enter comes.
static double run_entry(Member m, const std::string& keys, double old, std::string* shown)
{
    RecordTable& t = ts().table;
    table_reset(t);
    t.record_count = 1;
    t.byte_count = RECORD_SIZE;
    bool real = m <= RADIUS;
    const int offset = real ? 10 : 52;  // reals[1], reflectance[1]
    int16_t old_integer = (int16_t)old;
    store_value(t, 0, offset, real ? (const void*)&old : (const void*)&old_integer, real ? 8 : 2);
    const Field field = {30, (int16_t)offset, "", nullptr, members[m], ""};
    Entry e;
    start_entry(e, field, 0, 3);
    open_console_with_keys(keys);
    for (;;) {
        int k = con_getkey();
        if (k == '\r' && shown) *shown = e.text;
        if (is_stop(k) || entry_key(e, t, k) != ENTRY_GOES_ON) break;
    }
    double v;
    int16_t integer;
    if (real) {
        memcpy(&v, (const uint8_t*)&t.records[0] + offset, 8);
        return v;
    }
    memcpy(&integer, (const uint8_t*)&t.records[0] + offset, 2);
    return integer;
}

TEST(Entry, Table)
{
    for (const EntryCase& c : entry_cases) {
        std::string shown;
        double v = run_entry(c.member, c.typed + "\r", 77, &shown);
        EXPECT_EQ(shown, c.shown) << "typed '" << c.typed << "' member " << c.member;
        EXPECT_EQ(v, c.stored) << "typed '" << c.typed << "' member " << c.member;
    }
}

TEST(Entry, TextsWithoutDigitsStoreZero)
{
    struct Case {
        Member member;
        const char* typed;
        bool negative;
    } cases[] = {
        {POSITION, "-", true}, {POSITION, "-.", true}, {NORMAL, "-", true}, {POSITION, "-0", true},
        {POSITION, ".", false}, {POSITION, "", false}, {RADIUS, "-", false}, {RADIUS, ".", false},
    };
    for (const Case& c : cases) {
        double v = run_entry(c.member, std::string(c.typed) + "\r", 77, nullptr);
        uint64_t bits;
        memcpy(&bits, &v, 8);
        EXPECT_EQ(bits, c.negative ? 0x8000000000000000ull : 0ull) << c.typed;
    }
}

TEST(Entry, EscKeepsTheOldValueBitForBit)
{
    const double odd = -NAN;
    for (Member m : {POSITION, NORMAL, RADIUS}) {
        double v = run_entry(m, "12\x1b", odd, nullptr);
        EXPECT_EQ(memcmp(&v, &odd, 8), 0);
    }
    EXPECT_EQ(run_entry(PERCENT, "12\x1b", 42, nullptr), 42);
}

TEST(Entry, BlanksTheFieldAndMendsItOnBackspace)
{
    // The keys end during the entry: the screen shows it as it stands.
    edit(plane_bytes(1234.5, 0, 0, 0, 0, 0, 0, 0, 0), DOWN RIGHT "12\b");
    EXPECT_EQ(screen_text(3).substr(8, 8), "1       ");  // the 8 blanks, one digit left
    EXPECT_EQ(screen_attrs(3).substr(8, 8), std::string(8, '\x4f'));
    EXPECT_EQ(screen_attrs(3)[16], '\x1f');
    EXPECT_EQ(con_col(), 10);  // on the blanked column
    EXPECT_EQ(con_row(), 3);
}

TEST(Entry, ThroughTheKeyLoopIntoEveryField)
{
    // A value typed into every field of a plane and of a sphere, each ended
    // with Enter, lands in the right place of the record.
    std::string keys = DOWN;
    const char* plane_texts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"};
    for (const char* t : plane_texts) keys += std::string(t) + "\r";
    keys += DOWN DOWN + repeat(LEFT, 14);
    for (int i = 0; i < SPHERE_FIELDS; i++) keys += std::string(plane_texts[i]) + "\r";
    edit(plane(9) + sphere(9), keys + ESC);
    const ObjectRecord& p = ts().table.records[0];
    const ObjectRecord& s = ts().table.records[1];
    double plane_reals[6] = {4, 5, 6, 1, 2, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(real_at(0, i), plane_reals[i]) << i;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(p.reflectance[i], 7 + i);
        EXPECT_EQ(p.diffusion[i], 10 + i);
        EXPECT_EQ(p.luminance[i], 13 + i);
    }
    double sphere_reals[6] = {1, 2, 3, 4, 63, 63};  // the last two are not fields
    for (int i = 0; i < 6; i++) EXPECT_EQ(real_at(1, i), sphere_reals[i]) << i;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s.reflectance[i], 5 + i);
        EXPECT_EQ(s.diffusion[i], 8 + i);
        EXPECT_EQ(s.luminance[i], 11 + i);
    }
    EXPECT_EQ(ts().editor.cur_field, 12);
    // The redrawn lines show the stored values in the table's format.
    EXPECT_EQ(screen_text(3).substr(0, 43), "    1.00    2.00    3.00\xba 4.000 5.000 6.000");
    EXPECT_EQ(screen_text(6).substr(25, 8), "    4.00");
    EXPECT_EQ(screen_attrs(3), std::string(80, '\x1f'));
}
