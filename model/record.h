// One scene object, 68 bytes, the same in the file and in memory.
#pragma once

#include <cstdint>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "records are held in memory exactly as in the file, which is little-endian"
#endif

enum RecordKind : uint8_t { SPHERE = 1, PLANE = 2 };

struct __attribute__((packed)) ObjectRecord {
    uint16_t kind;  // told by its low byte alone
    double reals[6];
    int16_t reflectance[3];
    int16_t diffusion[3];
    int16_t luminance[3];
};
static_assert(sizeof(ObjectRecord) == 68, "a record is 68 bytes in the file");

constexpr int RECORD_SIZE = 68;
constexpr int TABLE_SLOTS = 100;
constexpr int LOAD_MAX = 6120;  // 90 records
constexpr int INSERT_LIMIT = LOAD_MAX / RECORD_SIZE;  // the records one load brings, all that is edited: 90
// A full table and the remainder that rides behind its last record.
constexpr int TABLE_BYTES_MAX = LOAD_MAX + RECORD_SIZE - 1;
