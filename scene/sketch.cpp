// A small ray tracer: first hits, Lambert's law from point lights with hard
// shadows, mirrors followed for a few bounces, no ambient light and no
// fall-off with distance.
#include "scene/sketch.h"

#include <cmath>
#include <cstring>

constexpr int BOUNCES = 4;         // mirror reflections followed after the first hit
constexpr double EPSILON = 1e-9;   // of a ray's length: what leaves a surface is not hit by it

static Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
static Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static Vec3 scale(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
static double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
static double length(Vec3 a) { return std::sqrt(dot(a, a)); }
static Vec3 unit(Vec3 a) { return scale(a, 1 / length(a)); }
static bool finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

void eye_reset(Eye& e)
{
    e.position = {0, 0, 0};
    e.forward = {0, 0, 1};
    e.fov = 60;
}

// ------------------------------------------------------------- the scene

// Reals 0-2 or 3-5 of the record (read one by one: the record is packed).
static Vec3 triple(const ObjectRecord& r, int first) { return {r.reals[first], r.reals[first + 1], r.reals[first + 2]}; }

// Whether the record can be drawn, and how, into o.
static bool sketch_object(const ObjectRecord& r, int index, SketchObject& o)
{
    int kind = r.kind & 0xFF;
    if (kind != PLANE && kind != SPHERE) return false;
    o.sphere = kind == SPHERE;
    o.record = index;
    if (o.sphere) {
        o.at = triple(r, 0);
        o.radius = r.reals[3];
        if (!finite(o.at) || !std::isfinite(o.radius) || !(o.radius > 0)) return false;
    } else {
        Vec3 normal = triple(r, 0);
        o.at = triple(r, 3);
        double n = length(normal);
        if (!finite(o.at) || !std::isfinite(n) || n == 0) return false;
        o.normal = scale(normal, 1 / n);  // relative: only its direction counts
    }
    for (int c = 0; c < 3; c++) {
        o.mirror[c] = r.reflectance[c] / 100.0;
        o.diffuse[c] = r.diffusion[c] / 100.0;
        o.glow[c] = r.luminance[c] / 255.0;
    }
    return true;
}

void sketch_scene(const ObjectRecord* records, int count, Sketch& s)
{
    s.count = s.lights = 0;
    if (count > SKETCH_MAX) count = SKETCH_MAX;
    for (int i = 0; i < count; i++) {
        SketchObject& o = s.object[s.count];
        if (!sketch_object(records[i], i, o)) continue;
        if (o.sphere && (o.glow[0] != 0 || o.glow[1] != 0 || o.glow[2] != 0)) s.light[s.lights++] = s.count;
        s.count++;
    }
}

// ----------------------------------------------------------------- rays

struct Ray {
    Vec3 from, along;  // along is of unit length
};

// How far along the ray o is hit, beyond EPSILON; infinity when it is not.
static double distance_to(const SketchObject& o, const Ray& r)
{
    constexpr double MISS = INFINITY;
    if (!o.sphere) {
        double facing = dot(o.normal, r.along);
        if (facing == 0) return MISS;
        double t = dot(sub(o.at, r.from), o.normal) / facing;
        return t > EPSILON ? t : MISS;
    }
    Vec3 to_centre = sub(o.at, r.from);
    double middle = dot(to_centre, r.along);
    double gap = dot(to_centre, to_centre) - middle * middle;  // squared distance of the centre from the ray
    double half_chord2 = o.radius * o.radius - gap;
    if (half_chord2 < 0) return MISS;
    double half_chord = std::sqrt(half_chord2);
    if (middle - half_chord > EPSILON) return middle - half_chord;
    if (middle + half_chord > EPSILON) return middle + half_chord;  // from inside the sphere
    return MISS;
}

// The nearest object along the ray within limit, skipping one; -1 if none.
static int nearest(const Sketch& s, const Ray& r, double limit, int skip, double* t)
{
    int found = -1;
    *t = limit;
    for (int i = 0; i < s.count; i++) {
        if (i == skip) continue;
        double d = distance_to(s.object[i], r);
        if (d < *t) {
            *t = d;
            found = i;
        }
    }
    return found;
}

// The surface's normal at p, turned to face the ray: planes are two-sided,
// and a sphere seen from inside shows its inside.
static Vec3 facing_normal(const SketchObject& o, Vec3 p, const Ray& r)
{
    Vec3 n = o.sphere ? scale(sub(p, o.at), 1 / o.radius) : o.normal;
    return dot(n, r.along) > 0 ? scale(n, -1) : n;
}

static bool in_shadow(const Sketch& s, Vec3 p, Vec3 to_light, double distance, int light)
{
    double t;
    Ray r = {p, to_light};
    return nearest(s, r, distance, light, &t) >= 0;
}

static void trace(const Sketch& s, const Ray& r, int bounces, double* colour, int* first);

// The light that leaves object o at p towards the ray's start.
static void shade(const Sketch& s, int object, Vec3 p, const Ray& r, int bounces, double* colour)
{
    const SketchObject& o = s.object[object];
    Vec3 n = facing_normal(o, p, r);
    for (int c = 0; c < 3; c++) colour[c] = o.glow[c];
    if (o.diffuse[0] != 0 || o.diffuse[1] != 0 || o.diffuse[2] != 0)
        for (int l = 0; l < s.lights; l++) {
            if (s.light[l] == object) continue;  // lit from inside: its surface faces away
            const SketchObject& light = s.object[s.light[l]];
            Vec3 to = sub(light.at, p);
            double distance = length(to);
            if (distance == 0) continue;
            Vec3 towards = scale(to, 1 / distance);
            double cosine = dot(n, towards);
            if (cosine <= 0 || in_shadow(s, p, towards, distance, s.light[l])) continue;
            for (int c = 0; c < 3; c++) colour[c] += o.diffuse[c] * cosine * light.glow[c];
        }
    if (bounces == 0 || (o.mirror[0] == 0 && o.mirror[1] == 0 && o.mirror[2] == 0)) return;
    Ray bounce = {p, unit(sub(r.along, scale(n, 2 * dot(r.along, n))))};
    double seen[3];
    int ignored;
    trace(s, bounce, bounces - 1, seen, &ignored);
    for (int c = 0; c < 3; c++) colour[c] += o.mirror[c] * seen[c];
}

// The light that comes back along the ray; first gets the object it hits
// first, or -1 (the background, black).
static void trace(const Sketch& s, const Ray& r, int bounces, double* colour, int* first)
{
    double t;
    *first = nearest(s, r, INFINITY, -1, &t);
    if (*first < 0) {
        colour[0] = colour[1] = colour[2] = 0;
        return;
    }
    shade(s, *first, add(r.from, scale(r.along, t)), r, bounces, colour);
}

// ------------------------------------------------------------- the picture

static uint8_t srgb_byte(double linear)
{
    if (!(linear > 0)) return 0;  // NaN too
    if (linear >= 1) return 255;
    double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return (uint8_t)std::lround(v * 255);
}

struct View {
    Vec3 forward, right, up;  // of unit length
    double half_height;       // of the picture plane at distance 1
};

// Right is level; looking straight up or down it is x.
static View view_of(const Eye& eye)
{
    View v;
    v.forward = unit(eye.forward);
    Vec3 right = cross({0, 1, 0}, v.forward);
    v.right = length(right) > 1e-12 ? unit(right) : Vec3{1, 0, 0};
    v.up = cross(v.forward, v.right);
    v.half_height = std::tan(eye.fov * M_PI / 360);
    return v;
}

void draw_sketch(const Sketch& s, const Eye& eye, Picture& p, int row_begin, int row_end)
{
    View v = view_of(eye);
    double half_width = v.half_height * p.width / p.height;
    for (int y = row_begin; y < row_end; y++)
        for (int x = 0; x < p.width; x++) {
            double across = (2 * (x + 0.5) / p.width - 1) * half_width;
            double down = (1 - 2 * (y + 0.5) / p.height) * v.half_height;
            Ray r = {eye.position, unit(add(v.forward, add(scale(v.right, across), scale(v.up, down))))};
            double colour[3];
            int first;
            trace(s, r, BOUNCES, colour, &first);
            int i = y * p.width + x;
            for (int c = 0; c < 3; c++) p.rgb[3 * i + c] = srgb_byte(colour[c]);
            p.hit[i] = (int16_t)(first < 0 ? -1 : s.object[first].record);
        }
}

static bool hits(const Picture& p, int x, int y, int record)
{
    return x < 0 || y < 0 || x >= p.width || y >= p.height || p.hit[y * p.width + x] == record;
}

bool on_outline(const Picture& p, int x, int y, int record)
{
    return p.hit[y * p.width + x] == record && !(hits(p, x - 1, y, record) && hits(p, x + 1, y, record) &&
                                                 hits(p, x, y - 1, record) && hits(p, x, y + 1, record));
}

int mark_record(Picture& p, int record)
{
    int seen = 0;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            seen += p.hit[y * p.width + x] == record;
            if (on_outline(p, x, y, record)) memcpy(p.rgb + 3 * (y * p.width + x), MARK_RGB, 3);
        }
    return seen;
}
