// A sketch of the scene: the table's planes and spheres seen from an eye,
// lit by its glowing spheres, as an RGB picture. Records in, pixels out:
// pure, and nothing is allocated (the caller owns every buffer).
//
// Conventions: x to the right, y up, z away from the viewer; the eye looks
// along its forward direction with a vertical field of view, pixels square.
// The components 0, 1 and 2 of reflectance, diffusion and luminance are red,
// green and blue.
#pragma once

#include <cstdint>

#include "model/record.h"

struct Vec3 {
    double x, y, z;
};

struct Eye {
    Vec3 position;
    Vec3 forward;  // where it looks; any length but zero
    double fov;    // vertical field of view, degrees
};

// At (0, 0, 0), looking along +z, 60 degrees.
void eye_reset(Eye& e);

constexpr int SKETCH_MAX = LOAD_MAX / RECORD_SIZE;  // the table's records: all that is drawn

struct SketchObject {
    bool sphere;
    Vec3 at;      // a sphere's centre, a plane's point
    Vec3 normal;  // a plane's, of unit length
    double radius;
    double mirror[3], diffuse[3], glow[3];  // shares and light, linear, per channel
    int record;                              // its index in the table
};

// A box around some spheres, and what is in it: two boxes, or spheres.
struct SketchBox {
    Vec3 low, high;
    int first, count;  // spheres[first .. first + count), when a leaf
    int left, right;   // the boxes inside it, when not
};

struct Sketch {
    SketchObject object[SKETCH_MAX];
    int count;
    int light[SKETCH_MAX];  // the objects that glow: spheres whose luminance is not zero
    int lights;
    // Where to look: the planes one by one, the spheres through a tree of
    // boxes (box[0] holds them all), so that a ray passes most of them by.
    int plane[SKETCH_MAX], planes;
    int sphere[SKETCH_MAX], spheres;
    SketchBox box[2 * SKETCH_MAX];
    int boxes;
};

// What can be drawn of the first COUNT records (at most 90): planes with a
// finite point and a finite normal that is not zero, spheres with a finite
// centre and a radius that is positive and finite. Values outside the entry
// ranges are used as they are.
void sketch_scene(const ObjectRecord* records, int count, Sketch& s);

struct Picture {
    int width, height;
    uint8_t* rgb;  // width * height * 3, row by row from the top
    int16_t* hit;  // width * height: the record each pixel's first ray hits, or -1
};

// Rows [row_begin, row_end) of the picture: each pixel's colour (sRGB, 8
// bits) and the record its first ray hits. Rows apart may be drawn at once.
void draw_sketch(const Sketch& s, const Eye& eye, Picture& p, int row_begin, int row_end);

constexpr uint8_t MARK_RGB[3] = {255, 255, 0};

// Whether pixel (x, y) is on the outline of RECORD's object: its first ray
// hits it while one of its 4 neighbours' rays does not (a neighbour outside
// the picture does not count).
bool on_outline(const Picture& p, int x, int y, int record);

// The pixels whose first ray hits RECORD's object: 0 when it is out of view.
int pixels_of(const Picture& p, int record);

// The outline of RECORD's object, drawn over the whole picture: every pixel
// whose first ray hits it while one of its 4 neighbours' rays does not (a
// neighbour outside the picture does not count). Returns the pixels of the
// object seen, 0 when it is out of view.
int mark_record(Picture& p, int record);
