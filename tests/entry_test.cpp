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

static void (*const members[])(void*) = {enter_position, enter_normal, enter_radius, enter_percent, enter_level};
static const int widths[] = {8, 6, 8, 3, 3};

// Runs one member at column 30, row 7, on a field that holds old.
static double run_entry(Member m, const std::string& keys, double old, std::string* shown)
{
    open_console_with_keys(keys);
    con_goto(30, 7);
    uint8_t field[8];
    int16_t old_integer = (int16_t)old;
    bool real = m <= RADIUS;
    if (real)
        memcpy(field, &old, 8);
    else
        memcpy(field, &old_integer, 2);
    members[m](field);
    if (shown) {
        *shown = screen_text(7).substr(29, (size_t)widths[m]);
        shown->erase(shown->find_last_not_of(' ') + 1);
    }
    double v;
    int16_t i;
    if (real) {
        memcpy(&v, field, 8);
        return v;
    }
    memcpy(&i, field, 2);
    return i;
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
    open_console_with_keys("12\b\r");
    con_bg(4);
    con_fg(15);
    con_goto(30, 7);
    uint8_t field[8] = {};
    enter_position(field);
    EXPECT_EQ(screen_text(7).substr(29, 9), "1        ");  // the 8 blanks, one digit left
    EXPECT_EQ(screen_attrs(7).substr(29, 8), std::string(8, '\x4f'));
    EXPECT_EQ(screen_attrs(7)[37], '\x07');
    EXPECT_EQ(con_col(), 31);  // on the blanked column
    EXPECT_EQ(con_row(), 7);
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
    const ObjectRecord& p = table.records[0];
    const ObjectRecord& s = table.records[1];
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
    EXPECT_EQ(editor.cur_field, 12);
    // The redrawn lines show the stored values in the table's format.
    EXPECT_EQ(screen_text(3).substr(0, 43), "    1.00    2.00    3.00\xba 4.000 5.000 6.000");
    EXPECT_EQ(screen_text(6).substr(25, 8), "    4.00");
    EXPECT_EQ(screen_attrs(3), std::string(80, '\x1f'));
}
