// Building object records as file bytes: for the sample scene and for the
// fixtures of the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

struct RecordValues {
    uint16_t kind;
    double reals[6];
    int16_t integers[9];  // reflectance, diffusion, luminance
};

inline std::string record_bytes(const RecordValues& v)
{
    std::string bytes(68, '\0');
    memcpy(&bytes[0], &v.kind, 2);
    for (int i = 0; i < 6; i++) memcpy(&bytes[2 + 8 * i], &v.reals[i], 8);
    for (int i = 0; i < 9; i++) memcpy(&bytes[50 + 2 * i], &v.integers[i], 2);
    return bytes;
}

// A PLANE: its normal, a point on it, then the nine integer components.
inline std::string plane_bytes(double nx, double ny, double nz, double px, double py, double pz,
                               int16_t refl, int16_t diff, int16_t lum)
{
    return record_bytes({2, {nx, ny, nz, px, py, pz}, {refl, refl, refl, diff, diff, diff, lum, lum, lum}});
}

// A SPHERE: its location and radius; the two reals after the radius are
// kept by the editor but not shown.
inline std::string sphere_bytes(double x, double y, double z, double radius, int16_t refl, int16_t diff,
                                int16_t lum)
{
    return record_bytes({1, {x, y, z, radius, 63.0, 63.0}, {refl, refl, refl, diff, diff, diff, lum, lum, lum}});
}

// The bundled sample: a floor, a back wall, three spheres and a light.
inline std::string sample_scene()
{
    return plane_bytes(0, 1, 0, 0, -10, 0, 30, 70, 0) +
           plane_bytes(0, 0, -1, 0, 0, 200, 10, 60, 0) +
           sphere_bytes(0, 0, 60, 10, 80, 20, 0) +
           sphere_bytes(-25, -2, 80, 8, 20, 80, 0) +
           sphere_bytes(25, -4, 70, 6, 50, 50, 0) +
           sphere_bytes(0, 60, 40, 15, 0, 0, 255);
}

// A crowded scene for the picture's benchmarks: a floor, a back wall, 84
// spheres in rows, and 4 lights above them: 90 records.
inline std::string crowd_scene()
{
    std::string bytes = plane_bytes(0, 1, 0, 0, -10, 0, 20, 80, 0) + plane_bytes(0, 0, -1, 0, 0, 300, 0, 60, 0);
    for (int row = 0; row < 7; row++)
        for (int i = 0; i < 12; i++)
            bytes += sphere_bytes(-55 + 10 * i, -6 + 2 * row, 60 + 25 * row, 4, (int16_t)(10 * (i % 4)), 70, 0);
    for (int l = 0; l < 4; l++) bytes += sphere_bytes(-60 + 40 * l, 80, 100 + 30 * l, 5, 0, 0, 90);
    return bytes;
}
