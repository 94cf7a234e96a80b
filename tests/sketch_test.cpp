// The sketch of the scene against its conventions: pixel by pixel where the
// value is exact, within a stated tolerance where it is not.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "examples/scene.h"
#include "scene/sketch.h"

namespace {

struct Shot {
    int width, height;
    std::vector<uint8_t> rgb;
    std::vector<int16_t> hit;
    Picture picture;

    Shot(int w, int h) : width(w), height(h), rgb((size_t)(w * h * 3)), hit((size_t)(w * h))
    {
        picture = {w, h, rgb.data(), hit.data()};
    }
    const uint8_t* at(int x, int y) const { return &rgb[(size_t)(3 * (y * width + x))]; }
    // Outside the picture: no record.
    int hit_at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? -1 : hit[(size_t)(y * width + x)];
    }
};

ObjectRecord record_of(const std::string& bytes)
{
    ObjectRecord r;
    memcpy(&r, bytes.data(), sizeof r);
    return r;
}

// Records from file bytes, drawn from the eye of the conventions.
Shot shoot(const std::string& bytes, int w = 101, int h = 101, Eye* eye = nullptr)
{
    static Sketch s;
    std::vector<ObjectRecord> records;
    for (size_t i = 0; i + 68 <= bytes.size(); i += 68) records.push_back(record_of(bytes.substr(i, 68)));
    sketch_scene(records.data(), (int)records.size(), s);
    Eye e;
    eye_reset(e);
    Shot shot(w, h);
    draw_sketch(s, eye ? *eye : e, shot.picture, 0, h);
    return shot;
}

// The pixel whose ray passes nearest the point, seen from the eye at the
// origin looking along +z with 60 degrees.
void pixel_of(double x, double y, double z, const Shot& s, int* px, int* py)
{
    double half_height = std::tan(M_PI / 6), half_width = half_height * s.width / s.height;
    *px = (int)std::floor((x / z / half_width + 1) / 2 * s.width);
    *py = (int)std::floor((1 - y / z / half_height) / 2 * s.height);
}

uint8_t srgb(double linear)
{
    return (uint8_t)std::lround(255 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055));
}

// A light: a small glowing sphere.
std::string light_at(double x, double y, double z, int16_t level = 255)
{
    return record_bytes({SPHERE, {x, y, z, 0.5, 0, 0}, {0, 0, 0, 0, 0, 0, level, level, level}});
}

std::string ball(double x, double y, double z, double r, int16_t diffusion, int16_t reflectance = 0,
                 int16_t glow_green = 0)
{
    return record_bytes({SPHERE, {x, y, z, r, 0, 0}, {reflectance, reflectance, reflectance, diffusion, diffusion, diffusion, 0, glow_green, 0}});
}

std::string floor_at(double y, int16_t diffusion)
{
    return record_bytes({PLANE, {0, 1, 0, 0, y, 0}, {0, 0, 0, diffusion, diffusion, diffusion, 0, 0, 0}});
}

}  // namespace

TEST(Sketch, ALitBallStraightAhead)
{
    // The light behind the eye, on its axis: the ball's nearest point faces it.
    Shot s = shoot(ball(0, 0, 20, 5, 100) + light_at(0, 0, -10));
    for (int c = 0; c < 3; c++) EXPECT_EQ(s.at(50, 50)[c], 255) << c;
    EXPECT_EQ(s.hit_at(50, 50), 0);
    // Half the light: the sRGB transfer function, rounded.
    Shot half = shoot(ball(0, 0, 20, 5, 50) + light_at(0, 0, -10));
    EXPECT_EQ(half.at(50, 50)[0], srgb(0.5));
    EXPECT_EQ(srgb(0.5), 188);
    // The edge: the ball spans asin(5/20) either side of the axis; beyond it, black.
    double edge = std::tan(std::asin(5.0 / 20)) / std::tan(M_PI / 6) * 50.5;
    int inside = 50 + (int)std::floor(edge) - 1, outside = 50 + (int)std::ceil(edge) + 1;
    EXPECT_EQ(s.hit_at(inside, 50), 0);
    EXPECT_EQ(s.hit_at(outside, 50), -1);
    for (int c = 0; c < 3; c++) EXPECT_EQ(s.at(outside, 50)[c], 0);
    // Near the edge the surface turns away from the light: Lambert's cosine, within a pixel's angle.
    EXPECT_LT(s.at(inside, 50)[0], s.at(50, 50)[0]);
    EXPECT_EQ(s.at(0, 0)[0], 0);
    EXPECT_EQ(s.hit_at(0, 0), -1);
}

TEST(Sketch, TheFloorBelowTheHorizonAndNothingAbove)
{
    // A floor 10 below the eye with its normal up, lit from above.
    Shot s = shoot(floor_at(-10, 100) + light_at(0, 100, 40));
    for (int y = 0; y < 101; y++)
        for (int x = 0; x < 101; x++) {
            if (y < 50) {
                EXPECT_NE(s.hit_at(x, y), 0) << x << "," << y;  // the sky, or the light
            } else if (y > 50) {
                EXPECT_EQ(s.hit_at(x, y), 0) << x << "," << y;
            }
        }
    // Straight below the light, lit almost from overhead: bright.
    int px, py;
    pixel_of(0, -10, 40, s, &px, &py);
    EXPECT_GT(s.at(px, py)[1], 240);
    // The normal is relative: any length, and either side faces the eye.
    Shot upside = shoot(record_bytes({PLANE, {0, -7, 0, 0, -10, 0}, {0, 0, 0, 100, 100, 100, 0, 0, 0}}) +
                        light_at(0, 100, 40));
    EXPECT_EQ(upside.rgb, s.rgb);
}

TEST(Sketch, ABallCastsAHardShadow)
{
    // The light above a ball above the floor: the floor under the ball is dark.
    Shot s = shoot(floor_at(-10, 100) + ball(0, 10, 40, 3, 100) + light_at(0, 30, 40));
    int px, py;
    pixel_of(0, -10, 40, s, &px, &py);
    EXPECT_EQ(s.hit_at(px, py), 0);
    for (int c = 0; c < 3; c++) EXPECT_EQ(s.at(px, py)[c], 0) << "in the shadow";
    pixel_of(10, -10, 40, s, &px, &py);
    EXPECT_EQ(s.hit_at(px, py), 0);
    EXPECT_GT(s.at(px, py)[0], 100) << "beside it";
    // A light's own sphere does not shadow it, however large.
    Shot big = shoot(floor_at(-10, 100) + record_bytes({SPHERE, {0, 30, 40, 5, 0, 0}, {0, 0, 0, 0, 0, 0, 255, 255, 255}}));
    pixel_of(0, -10, 40, big, &px, &py);
    EXPECT_EQ(big.at(px, py)[0], 255);
}

TEST(Sketch, AMirrorShowsWhatIsBehindTheEye)
{
    // A mirror ball ahead, a red glow behind the eye: the ray that comes
    // straight back sees it whole (100 percent of the red).
    Shot s = shoot(ball(0, 0, 20, 5, 0, 100) +
                   record_bytes({SPHERE, {0, 0, -10, 2, 0, 0}, {0, 0, 0, 0, 0, 0, 255, 0, 0}}));
    EXPECT_EQ(s.hit_at(50, 50), 0);
    EXPECT_EQ(s.at(50, 50)[0], 255);
    EXPECT_EQ(s.at(50, 50)[1], 0);
    EXPECT_EQ(s.at(50, 50)[2], 0);
    // Two facing mirrors end after a few bounces.
    Shot hall = shoot(record_bytes({PLANE, {0, 0, 1, 0, 0, 10}, {100, 100, 100, 0, 0, 0, 0, 0, 0}}) +
                      record_bytes({PLANE, {0, 0, 1, 0, 0, -10}, {100, 100, 100, 0, 0, 0, 0, 0, 0}}) +
                      light_at(3, 3, 5, 100));
    EXPECT_EQ(hall.hit_at(50, 50), 0);
}

TEST(Sketch, AGlowIsItsOwnLightAndNoLightMeansBlack)
{
    Shot s = shoot(ball(0, 0, 20, 5, 100, 0, 128));
    EXPECT_EQ(s.at(50, 50)[0], 0);
    EXPECT_EQ(s.at(50, 50)[1], srgb(128 / 255.0));
    EXPECT_EQ(s.at(50, 50)[2], 0);
    // No light at all: a surface is drawn (it is hit) but black.
    Shot dark = shoot(ball(0, 0, 20, 5, 100));
    EXPECT_EQ(dark.hit_at(50, 50), 0);
    for (int c = 0; c < 3; c++) EXPECT_EQ(dark.at(50, 50)[c], 0);
    // Values outside the entry ranges are used as they are: twice the light clamps at white.
    Shot bright = shoot(ball(0, 0, 20, 5, 200) + light_at(0, 0, -10, 100));
    EXPECT_EQ(bright.at(50, 50)[0], srgb(2 * 100 / 255.0 > 1 ? 1 : 2 * 100 / 255.0));
}

TEST(Sketch, WhatCannotBeDrawnIsNot)
{
    const std::string cases[] = {
        record_bytes({PLANE, {0, 0, 0, 0, -10, 0}, {0, 0, 0, 100, 100, 100, 9, 9, 9}}),         // zero normal
        record_bytes({PLANE, {0, NAN, 1, 0, -10, 0}, {0, 0, 0, 100, 100, 100, 9, 9, 9}}),       // NaN normal
        record_bytes({PLANE, {0, 1, 0, 0, INFINITY, 0}, {0, 0, 0, 100, 100, 100, 9, 9, 9}}),    // infinite point
        record_bytes({SPHERE, {0, 0, 20, -5, 0, 0}, {0, 0, 0, 100, 100, 100, 9, 9, 9}}),       // negative radius
        record_bytes({SPHERE, {0, 0, 20, 0, 0, 0}, {0, 0, 0, 100, 100, 100, 9, 9, 9}}),        // zero radius
        record_bytes({SPHERE, {0, 0, 20, INFINITY, 0, 0}, {0, 0, 0, 100, 100, 100, 9, 9, 9}}), // infinite radius
        record_bytes({SPHERE, {NAN, 0, 20, 5, 0, 0}, {0, 0, 0, 100, 100, 100, 9, 9, 9}}),      // NaN centre
        record_bytes({7, {0, 0, 20, 5, 0, 0}, {0, 0, 0, 100, 100, 100, 9, 9, 9}}),             // another kind
    };
    for (const std::string& bytes : cases) {
        Shot s = shoot(bytes, 21, 21);
        for (int y = 0; y < 21; y++)
            for (int x = 0; x < 21; x++) ASSERT_EQ(s.hit_at(x, y), -1) << x << "," << y;
        for (uint8_t v : s.rgb) ASSERT_EQ(v, 0);
    }
    // Only the first 90 records are the table's.
    std::string many;
    for (int i = 0; i < 90; i++) many += ball(1000, 1000, -1000, 1, 0);
    Shot s = shoot(many + ball(0, 0, 20, 5, 0, 0, 255), 11, 11);
    EXPECT_EQ(s.hit_at(5, 5), -1);
}

TEST(Sketch, TheMarkOutlinesTheCursorsObject)
{
    // Two balls side by side; record 1 (the right one) marked.
    Shot s = shoot(ball(-6, 0, 20, 4, 100) + ball(6, 0, 20, 4, 100) + light_at(0, 0, -10));
    std::vector<uint8_t> before = s.rgb;
    int seen = mark_record(s.picture, 1);
    EXPECT_GT(seen, 100);
    int marked = 0;
    for (int y = 0; y < 101; y++)
        for (int x = 0; x < 101; x++) {
            bool mine = s.hit_at(x, y) == 1;
            // A neighbour outside the picture does not count (none is: the ball is well inside).
            bool edge = mine && (s.hit_at(x - 1, y) != 1 || s.hit_at(x + 1, y) != 1 || s.hit_at(x, y - 1) != 1 ||
                                 s.hit_at(x, y + 1) != 1);
            const uint8_t* px = s.at(x, y);
            bool yellow = px[0] == 255 && px[1] == 255 && px[2] == 0;
            if (edge) {
                EXPECT_TRUE(yellow) << x << "," << y;
                marked++;
            } else {
                EXPECT_EQ(memcmp(px, &before[(size_t)(3 * (y * 101 + x))], 3), 0) << x << "," << y;
            }
        }
    EXPECT_GT(marked, 20);
    EXPECT_LT(marked, seen);
    // An object out of view: nothing marked, and it says so.
    Shot behind = shoot(ball(0, 0, -20, 4, 100) + light_at(0, 0, -10));
    std::vector<uint8_t> unmarked = behind.rgb;
    EXPECT_EQ(mark_record(behind.picture, 0), 0);
    EXPECT_EQ(behind.rgb, unmarked);
}

TEST(Sketch, TheEyeTurns)
{
    // A ball to the right: straight ahead once the eye turns 90 degrees right.
    Eye e;
    eye_reset(e);
    e.forward = {1, 0, 0};
    Shot s = shoot(ball(20, 0, 0, 5, 100) + light_at(-10, 0, 0), 101, 101, &e);
    EXPECT_EQ(s.hit_at(50, 50), 0);
    EXPECT_EQ(s.at(50, 50)[0], 255);
    // Looking straight down at the floor is drawn too, +x to the right and
    // +z up: a ball at +x shows right of the centre, one at +z above it.
    e.forward = {0, -1, 0};
    Shot down = shoot(floor_at(-10, 100) + light_at(0, 100, 0) + ball(3, -8, 0, 1, 100) + ball(0, -8, 3, 1, 100), 21, 21, &e);
    EXPECT_EQ(down.hit_at(10, 10), 0);
    int px, py;
    bool right = false, above = false;
    for (int y = 0; y < 21; y++)
        for (int x = 0; x < 21; x++) {
            if (down.hit_at(x, y) == 2) right = right || (x > 10 && y >= 8 && y <= 12);
            if (down.hit_at(x, y) == 3) above = above || (y < 10 && x >= 8 && x <= 12);
        }
    (void)px;
    (void)py;
    EXPECT_TRUE(right) << "+x is not to the right";
    EXPECT_TRUE(above) << "+z is not up";
    // Very long and very short vectors are directions all the same.
    e.forward = {0, 0, 1e200};
    Shot huge = shoot(ball(0, 0, 20, 5, 100) + light_at(0, 0, -10), 11, 11, &e);
    e.forward = {0, 0, 1e-170};
    Shot tiny = shoot(ball(0, 0, 20, 5, 100) + light_at(0, 0, -10), 11, 11, &e);
    EXPECT_EQ(huge.hit_at(5, 5), 0);
    EXPECT_EQ(tiny.hit_at(5, 5), 0);
    Shot far_normal = shoot(record_bytes({PLANE, {0, 1e200, 0, 0, -10, 0}, {0, 0, 0, 100, 100, 100, 0, 0, 0}}) +
                            light_at(0, 100, 40), 11, 11);
    EXPECT_EQ(far_normal.hit_at(5, 9), 0) << "a huge normal";
}
