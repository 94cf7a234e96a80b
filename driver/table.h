// The object file and the record table held in memory.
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
constexpr int INSERT_LIMIT = 19;

struct RecordTable {
    ObjectRecord records[TABLE_SLOTS];
    int16_t record_count;
    int16_t byte_count;  // 68 x record_count + the remainder after the last record
    int file_handle;
    bool read_only;       // the create step found the file and could open it only for reading
    int open_errno;       // why it could not be opened for writing
    long long tail_bytes; // bytes of the file beyond the first 6120, kept as they are
    int error;            // errno of the last load or save that failed, else 0
};

extern RecordTable table;

inline uint8_t* table_bytes() { return reinterpret_cast<uint8_t*>(table.records); }
inline int record_kind(int i) { return table_bytes()[i * RECORD_SIZE]; }

// Reads the table from file_handle; a failed read leaves an empty table and
// its errno in error.
void load_table();
// Writes the table back; error tells how it went. A failure before the first
// write (no room, a file open for reading only) leaves the file as it was.
void save_table();
// Writes what save_table would write into a new file beside the object file,
// PATH.save (or PATH.save.1, .2, ... when that is taken), never over an
// existing one. Returns the name used, or nullptr when no file could be written.
const char* keep_table(const char* path);
// Closes file_handle; returns 0 or the errno of a failed close.
int close_table_file();
