// A small ray tracer: first hits, Lambert's law from point lights with hard
// shadows, mirrors followed for a few bounces, no ambient light and no
// fall-off with distance.
#include "scene/sketch.h"

#include <algorithm>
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
// Of unit length, by way of its largest component, so that neither a huge
// nor a tiny vector overflows or vanishes on the way.
static Vec3 unit(Vec3 a)
{
    double largest = std::fmax(std::fabs(a.x), std::fmax(std::fabs(a.y), std::fabs(a.z)));
    Vec3 b = scale(a, 1 / largest);
    return scale(b, 1 / length(b));
}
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
        // A radius whose square is beyond the doubles (above 1.3e154) has no surface to find.
        if (!finite(o.at) || !std::isfinite(o.radius) || !(o.radius > 0) || !std::isfinite(o.radius * o.radius))
            return false;
    } else {
        Vec3 normal = triple(r, 0);
        o.at = triple(r, 3);
        if (!finite(o.at) || !finite(normal) || (normal.x == 0 && normal.y == 0 && normal.z == 0)) return false;
        o.normal = unit(normal);  // relative: only its direction counts
    }
    for (int c = 0; c < 3; c++) {
        o.mirror[c] = r.reflectance[c] / 100.0;
        o.diffuse[c] = r.diffusion[c] / 100.0;
        o.glow[c] = r.luminance[c] / 255.0;
    }
    return true;
}

static double axis(Vec3 v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// The box of spheres[first .. first + count), split at the median of its
// longest side until a box holds two spheres or fewer. Returns its index.
static int build_box(Sketch& s, int first, int count)
{
    int index = s.boxes++;
    SketchBox& b = s.box[index];
    b.low = {INFINITY, INFINITY, INFINITY};
    b.high = {-INFINITY, -INFINITY, -INFINITY};
    for (int i = first; i < first + count; i++) {
        const SketchObject& o = s.object[s.sphere[i]];
        b.low = {std::fmin(b.low.x, o.at.x - o.radius), std::fmin(b.low.y, o.at.y - o.radius), std::fmin(b.low.z, o.at.z - o.radius)};
        b.high = {std::fmax(b.high.x, o.at.x + o.radius), std::fmax(b.high.y, o.at.y + o.radius), std::fmax(b.high.z, o.at.z + o.radius)};
    }
    b.first = first;
    b.count = count;
    b.left = b.right = -1;
    if (count <= 2) return index;
    Vec3 size = sub(b.high, b.low);
    int longest = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    int half = count / 2;
    std::nth_element(s.sphere + first, s.sphere + first + half, s.sphere + first + count,
                     [&](int a, int c) { return axis(s.object[a].at, longest) < axis(s.object[c].at, longest); });
    int left = build_box(s, first, half), right = build_box(s, first + half, count - half);
    s.box[index].left = left;
    s.box[index].right = right;
    s.box[index].count = 0;
    return index;
}

void sketch_scene(const ObjectRecord* records, int count, Sketch& s)
{
    s.count = s.lights = s.planes = s.spheres = s.boxes = 0;
    if (count > SKETCH_MAX) count = SKETCH_MAX;
    for (int i = 0; i < count; i++) {
        SketchObject& o = s.object[s.count];
        if (!sketch_object(records[i], i, o)) continue;
        if (o.sphere && (o.glow[0] != 0 || o.glow[1] != 0 || o.glow[2] != 0)) s.light[s.lights++] = s.count;
        if (o.sphere)
            s.sphere[s.spheres++] = s.count;
        else
            s.plane[s.planes++] = s.count;
        s.count++;
    }
    if (s.spheres > 0) build_box(s, 0, s.spheres);
}

// ----------------------------------------------------------------- rays

struct Ray {
    Vec3 from, along;  // along is of unit length
};

// How far along the ray o is hit, beyond EPSILON and nearer than limit;
// infinity when it is not.
static double distance_to(const SketchObject& o, const Ray& r, double limit)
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
    if (middle + o.radius <= EPSILON || middle - o.radius >= limit) return MISS;  // wholly behind, or beyond
    double gap = dot(to_centre, to_centre) - middle * middle;  // squared distance of the centre from the ray
    double half_chord2 = o.radius * o.radius - gap;
    if (half_chord2 < 0) return MISS;
    double half_chord = std::sqrt(half_chord2);
    if (middle - half_chord > EPSILON) return middle - half_chord;
    if (middle + half_chord > EPSILON) return middle + half_chord;  // from inside the sphere
    return MISS;
}

// Where the ray enters the box, or infinity when it misses it before limit.
static double enters(const SketchBox& b, const Ray& r, Vec3 inverse, double limit)
{
    double near = 0, far = limit;
    for (int a = 0; a < 3; a++) {
        double from = axis(r.from, a), low = axis(b.low, a), high = axis(b.high, a);
        if (axis(r.along, a) == 0) {  // parallel to the sides: between them or not at all
            if (from < low || from > high) return INFINITY;
            continue;
        }
        double inv = axis(inverse, a), t1 = (low - from) * inv, t2 = (high - from) * inv;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > near) near = t1;
        if (t2 < far) far = t2;
        if (near > far) return INFINITY;
    }
    return near;
}

// The nearest object along the ray within *t, skipping one; -1 if none, or
// with any_hit the first found at all.
static int find_hit(const Sketch& s, const Ray& r, double* t, int skip, bool any_hit)
{
    int found = -1;
    for (int i = 0; i < s.planes; i++) {
        int o = s.plane[i];
        double d = o == skip ? INFINITY : distance_to(s.object[o], r, *t);
        if (d < *t) {
            *t = d;
            found = o;
            if (any_hit) return found;
        }
    }
    if (s.spheres == 0) return found;
    Vec3 inverse = {1 / r.along.x, 1 / r.along.y, 1 / r.along.z};
    int stack[2 * SKETCH_MAX], depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const SketchBox& b = s.box[stack[--depth]];
        if (enters(b, r, inverse, *t) == INFINITY) continue;
        if (b.count == 0) {
            stack[depth++] = b.right;
            stack[depth++] = b.left;
            continue;
        }
        for (int i = b.first; i < b.first + b.count; i++) {
            int o = s.sphere[i];
            double d = o == skip ? INFINITY : distance_to(s.object[o], r, *t);
            if (d < *t) {
                *t = d;
                found = o;
                if (any_hit) return found;
            }
        }
    }
    return found;
}

static int nearest(const Sketch& s, const Ray& r, double limit, int skip, double* t)
{
    *t = limit;
    return find_hit(s, r, t, skip, false);
}

// The surface's normal at p, turned to face the ray: planes are two-sided,
// and a sphere seen from inside shows its inside.
static Vec3 facing_normal(const SketchObject& o, Vec3 p, const Ray& r)
{
    Vec3 n = o.sphere ? scale(sub(p, o.at), 1 / o.radius) : o.normal;
    return dot(n, r.along) > 0 ? scale(n, -1) : n;
}

// Anything between p and the light, but the light's own sphere.
static bool in_shadow(const Sketch& s, Vec3 p, Vec3 to_light, double distance, int light)
{
    Ray r = {p, to_light};
    double t = distance;
    return find_hit(s, r, &t, light, true) >= 0;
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

int pixels_of(const Picture& p, int record)
{
    int seen = 0;
    for (int i = 0; i < p.width * p.height; i++) seen += p.hit[i] == record;
    return seen;
}

int mark_record(Picture& p, int record)
{
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (on_outline(p, x, y, record)) memcpy(p.rgb + 3 * (y * p.width + x), MARK_RGB, 3);
    return pixels_of(p, record);
}
