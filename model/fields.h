// The fields of a record line: one table, from which the display draws,
// the cursor moves and numeric entry edits.
#pragma once

#include <cstdint>

// How a value is typed (numeric entry's family of five members).
struct EntryFamily {
    int8_t width;         // blanks written, and the longest text
    bool real;            // a decimal real (64 bits); else a decimal integer (16 bits)
    bool sign;            // '-' may open the text
    int8_t before_point;  // digits allowed before the point (reals)
    int16_t limit;        // largest value (integers); the bound a real stays below
    const char* noun;     // what a refusal calls a real's field; integers: the field's group
};

extern const EntryFamily enter_position;  // PLANE point location, SPHERE location
extern const EntryFamily enter_normal;    // PLANE normal: relative, below 10
extern const EntryFamily enter_radius;    // SPHERE radius: no sign
extern const EntryFamily enter_percent;   // reflectance and diffusion: 0-100
extern const EntryFamily enter_level;     // luminance: 0-255

struct Field {
    int16_t column;             // where its value starts on the line: the cursor's column
    int16_t offset;             // where its value lies in the record
    const char* format;         // printf format of the value
    const char* heading;        // the heading of the group it opens, or nullptr inside a group
    const EntryFamily* family;  // how it is typed
    const char* name;           // what the status line calls it
};

constexpr int PLANE_FIELDS = 15;
constexpr int SPHERE_FIELDS = 13;

struct LineLayout {
    const Field* fields;
    int count;
};

// The layout of a PLANE or a SPHERE line (kind 2 or 1).
const LineLayout& line_layout(int kind);

// The field whose value lies at offset on a line of this kind.
int field_at_offset(int kind, int offset);

struct ObjectRecord;

// A value the field's rule allows: a position or a normal component more
// than -limit and less than limit, a radius not negative and less than its
// limit, an integer 0 to its limit.
bool obeys_rule(const EntryFamily& f, double value);
// The rule said: "Reflectance takes 0 to 100".
void rule_text(const Field& f, char* text, int size);

// The value a field shows of a record, by its family: a real, or an integer.
double field_real(const ObjectRecord& r, const Field& f);
int16_t field_integer(const ObjectRecord& r, const Field& f);

// The columns of the double bars that part the groups, on every line.
constexpr int BAR_COLUMNS[4] = {25, 44, 56, 68};
