// The object file: loading the record table from it, saving the table back
// crash-safely, and keeping copies of the edits when that cannot be done.
// Each operation reports by its result: 0 or an errno (or SAVE_CHANGED).
#pragma once

#include <sys/stat.h>

#include "model/table.h"

// Why a save did not happen, besides an errno.
constexpr int SAVE_CHANGED = -1;  // the path no longer names the file that was loaded

struct ObjectFile {
    const char* path;     // as typed
    int handle;
    bool read_only;       // the create step found the file and could open it only for reading
    int open_errno;       // why it could not be opened for writing
    long long tail_bytes; // bytes of the file beyond the first 6120, kept as they are
    struct stat loaded;   // the file as it was when it was loaded
    uint8_t as_loaded[LOAD_MAX];  // its first bytes, to put back when writing in place fails
};

void object_file_reset(ObjectFile& f, const char* path);

// What a failure code says to the user.
const char* failure_text(int error);

// Reads the table from the file's handle; a failed read leaves an empty table.
int load_table(ObjectFile& f, RecordTable& t);

struct SaveResult {
    int error;         // 0: saved
    const char* kept;  // a kept copy that the failed save left, else nullptr
    int keep_error;    // why it could keep none, else 0
    int restore_error; // writing in place failed, and so did putting the old bytes back: why
};

// Writes the table back; a failed save leaves the file as it was.
SaveResult save_table(ObjectFile& f, const RecordTable& t);

// Writes the new content into a kept copy: PATH.save (or PATH.save.1, ...)
// beside the file, else in $HOME, else in $TMPDIR or /tmp; never over an
// existing file, and under its name only once it is complete and synced.
// Returns the copy's name as the user can find it, or nullptr with the
// reason in *error.
const char* keep_table(const ObjectFile& f, const RecordTable& t, int* error);
// The name of a kept copy of this file beside it, or nullptr.
const char* find_kept_copy(const ObjectFile& f);

// Closes the handle; returns 0 or the errno of a failed close.
int close_object_file(ObjectFile& f);

// The new content (the table, then the bytes beyond the first 6120) into fd
// from offset 0; the length set, the data synced.
int write_content(int fd, const ObjectFile& f, const RecordTable& t);
