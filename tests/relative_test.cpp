// '+' and '*' change a stored value by a typed amount, worked out exactly on
// the listing's decimals; a result the field's rule refuses is not stored.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/editor_helpers.h"
#include "tests/save_helpers.h"

namespace {

// A plane whose point x is 13.577, reflectance 33, luminance 250; a sphere
// of radius 5 at x 9999.99.
const std::string scene = plane_bytes(0, 0, 0, 13.577, 0, 0, 33, 0, 250) + sphere_bytes(9999.99, 0, 0, 5, 0, 0, 0);
// From the PLANE heading, where the cursor starts, the first Down reaches the plane, the second
// the SPHERE heading and the third the sphere. It is a macro of string literals so that the keys
// of a case can follow it directly, as in SPHERE_LINE "+.01\r".
#define SPHERE_LINE DOWN DOWN DOWN

// What the listing says in one record's column (1: reals[0]).
std::string listed(const std::string& listing, int record, int column)
{
    std::istringstream lines(listing);
    std::string line;
    // Reads record + 2 lines and keeps the last: one line stands above the records, so record 0 is
    // on the second line and record 1 on the third.
    for (int i = 0; i <= record + 1 && std::getline(lines, line);) i++;
    std::istringstream cells(line);
    std::string cell;
    // Reads column + 1 cells, since a cell stands before reals[0]: column 1 is the second cell of
    // the line.
    for (int c = 0; c <= column && std::getline(cells, cell, '\t');) c++;
    return cell;
}

// One edit that is saved and then looked up in the file. The run adds Esc and y after the keys, so
// a case whose refused entry stays open must bring an Esc of its own; otherwise the added one
// would only close the entry.
struct StoreCase {
    const char* name;
    std::string keys;   // after the help page, before Esc
    int record, column;  // the listing's column: 1-6 reals, 7-15 integers
    const char* text;    // what the listing says, which strtod reads to the stored bits
};

// On screen a plane's point comes before its normal, but in the file the normal is first: no RIGHT
// is column 4, three are column 1, and from six on the column is one more than the count. A
// sphere's fields start at column 1. ] and [ nudge by one step, } and { by ten: for the position,
// 13.577 + 1 + 10 + 10 - 1 = 33.577. Where a nudge is refused, the ones before it count: 33 - 30 =
// 3, and the fourth { would give -7.
const StoreCase store_cases[] = {
    {"0.1 three times", DOWN RIGHT "+.1\r" LEFT "+.1\r" LEFT "+0.1\r", 0, 5, "0.3"},
    {"13.577 + 1", DOWN "+1\r", 0, 4, "14.577"},
    {"a minus amount", DOWN "+-2.5\r", 0, 4, "11.077"},
    {"a product", DOWN "*-0.5\r", 0, 4, "-6.7885"},
    {"33 * 1.5 rounds half away from zero", DOWN + repeat(RIGHT, 6) + "*1.5\r", 0, 7, "50"},
    {"33 * .5 rounds half away from zero", DOWN + repeat(RIGHT, 7) + "*.5\r", 0, 8, "17"},
    {"33 * .49 rounds to the nearest", DOWN + repeat(RIGHT, 8) + "*.49\r", 0, 9, "16"},
    {"the limit reached", DOWN + repeat(RIGHT, 12) + "+5\r", 0, 13, "255"},
    {"past the limit: stays open, Esc abandons", DOWN + repeat(RIGHT, 12) + "+6\r" ESC, 0, 13, "250"},
    {"9999.99 + 0.01 is 10000: refused", SPHERE_LINE "+.01\r" ESC, 1, 1, "9999.99"},
    {"9999.99 + 0.009 stays below", SPHERE_LINE "+.009\r", 1, 1, "9999.999"},
    {"a radius below 0 refused", SPHERE_LINE + repeat(RIGHT, 3) + "*-1\r" ESC, 1, 4, "5"},
    {"a radius of 0 taken", SPHERE_LINE + repeat(RIGHT, 3) + "*0\r", 1, 4, "0"},
    {"Enter on the lone sign abandons", DOWN "+\r*-\r", 0, 4, "13.577"},
    {"Backspace on the lone sign does nothing", DOWN "+\b\b2\r", 0, 4, "15.577"},
    {"no more characters than the field's width", DOWN + repeat(RIGHT, 6) + "*1.500\r", 0, 7, "50"},
    {"three nudges of 0.1", DOWN + repeat(RIGHT, 3) + "]]]", 0, 1, "0.3"},
    {"ten nudges of 0.1 back", DOWN + repeat(RIGHT, 4) + "}[", 0, 2, "0.9"},
    {"a position's nudge", DOWN "]}}[", 0, 4, "33.577"},
    {"an integer's nudges", DOWN + repeat(RIGHT, 6) + "{{{[", 0, 7, "2"},
    {"a nudge past the limit refused", DOWN + repeat(RIGHT, 12) + "]]]]]]", 0, 13, "255"},
    {"a nudge below 0 refused", DOWN + repeat(RIGHT, 6) + "{{{{", 0, 7, "3"},
    {"a radius nudged to 0, not below", SPHERE_LINE + repeat(RIGHT, 3) + "[[[[[[", 1, 4, "0"},
    {"a position nudged to the edge, not past it", SPHERE_LINE "[]]", 1, 1, "9999.99"},
    {"nudges in a row undone as one", DOWN + repeat(RIGHT, 3) + "]]]u", 0, 1, "0"},
    {"and redone as one", DOWN + repeat(RIGHT, 3) + "]]]ur", 0, 1, "0.3"},
    {"a key between parts them", DOWN + repeat(RIGHT, 3) + "]]" LEFT RIGHT "]u", 0, 1, "0.2"},
};

}  // namespace

// Checks each result twice, as the listing's text and as the bytes in the file. Adding 0.1 three
// times in binary gives 0.30000000000000004, whose bits are not those of 0.3, so sums made in
// doubles would fail here.
TEST(Relative, StoresTheNearestDoubleToTheExactDecimal)
{
    for (const StoreCase& c : store_cases) {
        SaveScratch s;
        write_file(s.path, scene);
        RunOptions o;
        o.env = s.env();
        RunResult r = run_kelmo({s.path}, " " + c.keys + ESC "y", o);
        EXPECT_EQ(r.status, 0) << c.name;
        // A second run reads the file back, so the text comes from what was saved and not from the
        // editor's memory.
        RunResult list = run_kelmo({"--list", s.path}, "", o);
        EXPECT_EQ(listed(list.out, c.record, c.column), c.text) << c.name;
        std::string bytes = read_file(s.path);
        // The offsets below index into these bytes, so a file of another size has to stop the test
        // first.
        ASSERT_EQ(bytes.size(), scene.size()) << c.name;
        if (c.column <= 6) {
            double want = strtod(c.text, nullptr);
            // A record is 68 bytes: 2 for the kind, then six reals of 8. Record 1, column 4 is at
            // 68 + 2 + 24 = 94. Comparing bytes also tells -0 from 0, which == would not.
            EXPECT_EQ(memcmp(&bytes[68 * c.record + 2 + 8 * (c.column - 1)], &want, 8), 0) << c.name;
        } else {
            int16_t want = (int16_t)atoi(c.text);
            // The nine integers of 2 bytes follow the reals at 2 + 6 * 8 = 50, so column 13 is at
            // 50 + 12 = 62.
            EXPECT_EQ(memcmp(&bytes[68 * c.record + 50 + 2 * (c.column - 7)], &want, 2), 0) << c.name;
        }
    }
}

TEST(Relative, StatusLineSaysWhatTheAmountGives)
{
    struct Case {
        const char* name;
        // Each case has its own bytes because a value that is NaN or infinite cannot be typed in
        // first. Most keys stop in the middle of an entry, since the status line is read as they
        // leave it.
        std::string bytes, keys;
        const char* status;  // the left text, from the second cell
    } cases[] = {
        {"the lone sign", scene, DOWN "+", "Point x  stored 13.577  Enter stores, Esc abandons"},
        {"a digit typed", scene, DOWN "+1", "Point x  stored 13.577  gives 14.577  Enter stores, Esc abandons"},
        {"past the rule", scene, DOWN + repeat(RIGHT, 6) + "*4\r", "gives 132: Reflectance takes 0 to 100"},
        {"Diffusion's rule", scene, DOWN + repeat(RIGHT, 9) + "+101\r", "gives 101: Diffusion takes 0 to 100"},
        {"Luminance's rule", scene, DOWN + repeat(RIGHT, 12) + "+6\r", "gives 256: Luminance takes 0 to 255"},
        {"a position's rule", scene, SPHERE_LINE "+.01\r",
         "gives 10000: A position takes more than -10000 and less than 10000"},
        {"a normal's rule", scene, DOWN + repeat(RIGHT, 3) + "+-10\r",
         "gives -10: A normal component takes more than -10 and less than 10"},
        {"a radius's rule", scene, SPHERE_LINE + repeat(RIGHT, 3) + "+-6\r",
         "gives -1: A radius takes 0 or more and less than 10000"},
        {"the next key ends the refusal", scene, DOWN + repeat(RIGHT, 6) + "*4\r\b3",
         "Reflectance red  stored 33  gives 99  Enter stores, Esc abandons"},
        {"a nudge past the rule", scene, DOWN + repeat(RIGHT, 12) + "]]]]]]", "Luminance takes 0 to 255"},
        {"a nudge of a radius below 0", scene, SPHERE_LINE + repeat(RIGHT, 3) + "{", "A radius takes 0 or more and less than 10000"},
        {"a nudged value shown", scene, DOWN + repeat(RIGHT, 6) + "]", "PLANE 1/1  record 1  Reflectance red  34  "},
        {"a nudge of what is not a number", plane_bytes(0, 0, 0, NAN, 0, 0, 0, 0, 0), DOWN "]",
         "The value is not a number: type a new one"},
        {"not a number", plane_bytes(0, 0, 0, NAN, 0, 0, 0, 0, 0), DOWN "+", "The value is not a number: type a new one"},
        {"nor infinity", plane_bytes(0, 0, 0, INFINITY, 0, 0, 0, 0, 0), DOWN "*",
         "The value is not a number: type a new one"},
    };
    for (const Case& c : cases) {
        edit(c.bytes, c.keys);
        std::string row = screen_text(25);
        EXPECT_EQ(row.substr(1, strlen(c.status)), c.status) << c.name;
        // Two blanks must follow, or a longer message that only begins with the expected text
        // would pass.
        EXPECT_EQ(row.substr(1 + strlen(c.status), 2), "  ") << c.name;
    }
}

TEST(Relative, FieldShowsTheSignAndAmountInRed)
{
    edit(scene, DOWN + repeat(RIGHT, 6) + "*.5");
    // substr counts cells from 0 and con_col() from 1: the amount fills cells 44 to 46, and the
    // cursor in column 48 is on cell 47, the blank after it.
    EXPECT_EQ(screen_text(3).substr(44, 4), "*.5 ");
    EXPECT_EQ(screen_attrs(3).substr(44, 4), std::string(3, '\x4f') + '\x1f');
    EXPECT_EQ(con_col(), 48);  // after the amount
    // Wider than the field: its end, nothing over the bar after it.
    edit(scene, DOWN + repeat(RIGHT, 5) + "+-1.234");
    // The amount has seven characters with its sign and the field six cells, so the plus is what
    // drops out of sight. The cursor then stands on the bar, cell 43.
    EXPECT_EQ(screen_text(3).substr(37, 7), "-1.234\xba");
    EXPECT_EQ(screen_attrs(3).substr(37, 7), std::string(6, '\x4f') + '\x1f');
    EXPECT_EQ(con_col(), 44);
    // Not a number: no entry opens, the value stays as it was.
    edit(plane_bytes(0, 0, 0, NAN, 0, 0, 0, 0, 0), DOWN "+5" ESC);
    // The refused + opens nothing, so the 5 starts a plain entry, which Esc abandons. NaN equals
    // nothing, not even itself, hence isnan.
    EXPECT_TRUE(std::isnan(real_at(0, 3)));
}

TEST(Relative, NudgeKeepsTheCursorAndShowsTheValue)
{
    edit(scene, DOWN + repeat(RIGHT, 3) + "]]}");
    // Unlike a stored entry, after which the cases above need LEFT to return to the same field, a
    // nudge stays on its field: 0 + 0.1 + 0.1 + 1 is shown as 1.200, with the cursor on the
    // field's first cell.
    EXPECT_EQ(ts().editor.cur_field, 3);
    EXPECT_EQ(con_col(), 26);
    EXPECT_EQ(screen_text(3).substr(25, 6), " 1.200");
}

// A refused key says why on the status line, in place of the whole left
// text, until the next key; a bound key with nothing to do says nothing.
TEST(Refusals, SayWhyInAnEntryAndInTheTable)
{
    // The status line with no refusal on it. Cases that expect this text show either that a key
    // was silent or that the next key cleared the message.
    const std::string cursor = "PLANE 1/1  record 1  Point x  13.577";
    const struct {
        // A std::string and not a char pointer, because one case sends a NUL byte, which would end
        // a C string.
        std::string keys;
        std::string status;
    } cases[] = {
        {DOWN + repeat(RIGHT, 6) + "101", "Reflectance takes 0 to 100"},
        {DOWN + repeat(RIGHT, 9) + "-", "Diffusion takes 0 to 100"},
        {DOWN + repeat(RIGHT, 12) + "256", "Luminance takes 0 to 255"},
        {DOWN + repeat(RIGHT, 12) + "1000", "3 characters at most"},
        {SPHERE_LINE + repeat(RIGHT, 3) + "-", "A radius takes no sign"},
        {DOWN "5-", "A minus sign goes first"},
        {DOWN "+1-", "A minus sign goes first"},
        {DOWN + repeat(RIGHT, 3) + "12", "A normal component takes 1 digit before the point"},
        {DOWN "12345", "A position takes 4 digits before the point"},
        {SPHERE_LINE + repeat(RIGHT, 3) + "12345", "A radius takes 4 digits before the point"},
        {DOWN "1234.5678", "8 characters at most"},
        {DOWN + repeat(RIGHT, 3) + "1.23456", "6 characters at most"},
        {DOWN "+123456789", "8 characters at most"},
        {DOWN "1.2.", "One point at most"},
        {DOWN "+1..", "One point at most"},
        {DOWN "1x", "x does nothing in an entry"},
        {DOWN "1\x1b[15~", "F5 does nothing in an entry"},
        {DOWN "1" DEL, "Del does nothing in an entry"},
        {DOWN "12345\b", "Point x  stored 13.577  Enter stores, Esc abandons"},
        {DOWN "x", "x does nothing here: F1 shows the keys"},
        {DOWN "X", "X does nothing here: F1 shows the keys"},
        {DOWN "\x18", "Ctrl-X does nothing here: F1 shows the keys"},
        {DOWN "\x1b[15~", "F5 does nothing here: F1 shows the keys"},
        {DOWN "\x03", "Ctrl-C does nothing here: F1 shows the keys"},
        {DOWN "\x1c", "Ctrl-\\ does nothing here: F1 shows the keys"},
        {DOWN + std::string("\0\x03", 2), "Ctrl-@ does nothing here: F1 shows the keys"},
        {"x", "x does nothing here: F1 shows the keys"},
        {DOWN "x" LEFT, cursor},
        // Bound, with nothing to act on here: silent.
        {DOWN "c", cursor}, {DOWN "C", cursor}, {DOWN "\x1b[Z", cursor},
        {DOWN "\b", cursor}, {DOWN LEFT, cursor}, {DOWN DOWN DOWN DOWN, "SPHERE 1/1  record 2"},
        {UP, "PLANE section: 1 record"}, {"+", "PLANE section: 1 record"}, {"]", "PLANE section: 1 record"},
    };
    for (const auto& c : cases) {
        edit(scene, c.keys);
        std::string row = screen_text(25);
        EXPECT_EQ(row.substr(1, c.status.size()), c.status) << c.status;
        // As above, the blanks prove that the message ends here and that nothing of the replaced
        // text is left right behind it.
        EXPECT_EQ(row.substr(1 + c.status.size(), 2), "  ") << c.status;
    }
}
