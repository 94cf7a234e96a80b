// The object file and the record table held in memory.
#pragma once

#include <sys/stat.h>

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

// Why a save did not happen, besides an errno.
constexpr int SAVE_CHANGED = -1;  // the path no longer names the file that was loaded

struct RecordTable {
    ObjectRecord records[TABLE_SLOTS];
    int16_t record_count;
    int16_t byte_count;  // 68 x record_count + the remainder after the last record
    int file_handle;
    const char* path;     // as typed
    bool read_only;       // the create step found the file and could open it only for reading
    int open_errno;       // why it could not be opened for writing
    long long tail_bytes; // bytes of the file beyond the first 6120, kept as they are
    struct stat loaded;   // the file as it was when it was loaded
    uint8_t as_loaded[LOAD_MAX];  // its first bytes, to put back when writing in place fails
    int error;            // errno (or SAVE_CHANGED) of the last load or save that failed, else 0
    const char* kept;     // a kept copy that a failed save left, else nullptr
    int keep_error;       // why a failed save could not keep a copy, else 0
};

extern RecordTable table;

inline uint8_t* table_bytes() { return reinterpret_cast<uint8_t*>(table.records); }
inline int record_kind(int i) { return table_bytes()[i * RECORD_SIZE]; }

// What a failure code says to the user.
const char* failure_text(int error);

// Reads the table from file_handle; a failed read leaves an empty table and
// its errno in error.
void load_table();
// Writes the table back; error tells how it went. A failed save leaves the
// file as it was, and kept names the copy of the edits it made, if any.
void save_table();
// Closes file_handle; returns 0 or the errno of a failed close.
int close_table_file();

// The new content (the table, then the bytes beyond the first 6120) into fd
// from offset 0; the length set, the data synced.
int write_content(int fd);

// Writes the new content into a kept copy: PATH.save (or PATH.save.1, ...)
// beside the file, else in $HOME, else in $TMPDIR or /tmp; never over an
// existing file, and under its name only once it is complete and synced.
// Returns the copy's name as the user can find it, or nullptr with the
// reason in *error.
const char* keep_table(int* error);
// The name of a kept copy of this file beside it, or nullptr.
const char* find_kept_copy();
