#include "model/fields.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "model/record.h"

const EntryFamily enter_position = {8, true, true, 4, 10000, "A position"};
const EntryFamily enter_normal = {6, true, true, 1, 10, "A normal component"};
const EntryFamily enter_radius = {8, true, false, 4, 10000, "A radius"};
const EntryFamily enter_percent = {3, false, false, 0, 100, nullptr};
const EntryFamily enter_level = {3, false, false, 0, 255, nullptr};

// The reals follow the 2-byte kind, so REAL(3) is 2 + 24 = 26.
#define REAL(i) (int16_t)(offsetof(ObjectRecord, reals) + 8 * (i))
#define INTEGER(field, i) (int16_t)(offsetof(ObjectRecord, field) + 2 * (i))

// The values of a group follow each other: reals straight on, integers one
// blank apart. A PLANE line shows its point location (reals 3-5) before its
// normal (reals 0-2), the reverse of their order in the record.
#define TRIPLE_GROUPS                                                                                    \
    {45, INTEGER(reflectance, 0), "%3d", "Reflectance", &enter_percent, "Reflectance red"},                   \
        {49, INTEGER(reflectance, 1), " %3d", nullptr, &enter_percent, "Reflectance green"},                  \
        {53, INTEGER(reflectance, 2), " %3d", nullptr, &enter_percent, "Reflectance blue"},                   \
        {57, INTEGER(diffusion, 0), "%3d", "Diffusion", &enter_percent, "Diffusion red"},                     \
        {61, INTEGER(diffusion, 1), " %3d", nullptr, &enter_percent, "Diffusion green"},                      \
        {65, INTEGER(diffusion, 2), " %3d", nullptr, &enter_percent, "Diffusion blue"},                       \
        {69, INTEGER(luminance, 0), "%3d", "Luminance", &enter_level, "Luminance red"},                       \
        {73, INTEGER(luminance, 1), " %3d", nullptr, &enter_level, "Luminance green"},                        \
        {77, INTEGER(luminance, 2), " %3d", nullptr, &enter_level, "Luminance blue"}

// Columns must agree with the formats and BAR_COLUMNS: three reals of 8 from column 1 end at 24,
// before the bar at 25. An integer inside a group prints its blank first, so its column is one
// past the blank.
static const Field plane_fields[PLANE_FIELDS] = {
    {1, REAL(3), "%8.2lf", "PLANE Point Location", &enter_position, "Point x"},
    {9, REAL(4), "%8.2lf", nullptr, &enter_position, "Point y"},
    {17, REAL(5), "%8.2lf", nullptr, &enter_position, "Point z"},
    {26, REAL(0), "%6.3lf", "Normal", &enter_normal, "Normal x"},
    {32, REAL(1), "%6.3lf", nullptr, &enter_normal, "Normal y"},
    {38, REAL(2), "%6.3lf", nullptr, &enter_normal, "Normal z"},
    TRIPLE_GROUPS,
};

// Four reals and the nine shared integers make 13. With fewer entries than SPHERE_FIELDS the rest
// would be zeroed, with null formats and families, and still compile.
static const Field sphere_fields[SPHERE_FIELDS] = {
    {1, REAL(0), "%8.2lf", "SPHERE Location", &enter_position, "Location x"},
    {9, REAL(1), "%8.2lf", nullptr, &enter_position, "Location y"},
    {17, REAL(2), "%8.2lf", nullptr, &enter_position, "Location z"},
    {26, REAL(3), "%8.2lf", "Radius", &enter_radius, "Radius"},
    TRIPLE_GROUPS,
};

static const LineLayout plane_layout = {plane_fields, PLANE_FIELDS};
static const LineLayout sphere_layout = {sphere_fields, SPHERE_FIELDS};

// Any kind but PLANE gets the sphere layout.
const LineLayout& line_layout(int kind) { return kind == PLANE ? plane_layout : sphere_layout; }

int field_at_offset(int kind, int offset)
{
    const LineLayout& layout = line_layout(kind);
    for (int f = 0; f < layout.count; f++)
        if (layout.fields[f].offset == offset) return f;
    return 0;
}

// Read by bytes: the record is packed, its values unaligned.
double field_real(const ObjectRecord& r, const Field& f)
{
    double v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + f.offset, sizeof v);
    return v;
}

// The family is not checked here or in field_real: reading luminance blue, at offset 66, as a real
// would run past the record's 68 bytes.
int16_t field_integer(const ObjectRecord& r, const Field& f)
{
    int16_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + f.offset, sizeof v);
    return v;
}

// These are the values typing can store: a real's digits before the point
// keep it below the limit, and a signed one above its negative.
bool obeys_rule(const EntryFamily& f, double value)
{
    if (!f.real) return value >= 0 && value <= f.limit;
    return value < f.limit && (f.sign ? value > -f.limit : value >= 0);
}

void rule_text(const Field& f, char* text, int size)
{
    const EntryFamily& e = *f.family;
    if (!e.real) {
        // "Reflectance red": the group is the name's first word.
        int group = (int)strcspn(f.name, " ");
        snprintf(text, (size_t)size, "%.*s takes 0 to %d", group, f.name, e.limit);
    } else if (e.sign) {
        snprintf(text, (size_t)size, "%s takes more than -%d and less than %d", e.noun, e.limit, e.limit);
    } else {
        snprintf(text, (size_t)size, "%s takes 0 or more and less than %d", e.noun, e.limit);
    }
}
