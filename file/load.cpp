// Loading the record table, byte for byte: nothing is decoded on the way in
// or out, so records of unknown kinds, odd values and a short remainder all
// go back to the file exactly as they came.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "file/file_io.h"
#include "file/object_file.h"

void object_file_reset(ObjectFile& f, const char* path)
{
    memset(&f, 0, sizeof f);
    f.path = path;
    f.handle = -1;
}

int load_table(ObjectFile& f, RecordTable& t)
{
    table_reset(t);
    int got = 0;
    while (got < LOAD_MAX) {
        ssize_t n = read(f.handle, table_bytes(t) + got, (size_t)(LOAD_MAX - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            table_reset(t);
            return err;
        }
        if (n == 0) break;
        got += (int)n;
    }
    t.byte_count = (int16_t)got;
    t.record_count = (int16_t)(got / RECORD_SIZE);
    memcpy(f.as_loaded, table_bytes(t), (size_t)got);
    // What the file was at load is what a save checks it still is.
    if (fstat(f.handle, &f.loaded) != 0) return errno;
    f.tail_bytes = got == LOAD_MAX && f.loaded.st_size > LOAD_MAX ? f.loaded.st_size - LOAD_MAX : 0;
    return 0;
}

const char* failure_text(int error)
{
    if (error == SAVE_CHANGED) return "file changed since it was opened";
    return strerror(error);
}

int write_content(int fd, const ObjectFile& f, const RecordTable& t)
{
    off_t length = t.byte_count + f.tail_bytes;
    // Room first, on a file that holds nothing yet: a full disk shows here.
    if (int err = reserve(fd, length)) return err;
    if (int err = write_all(fd, table_bytes(t), t.byte_count, 0)) return err;
    if (int err = copy_bytes(f.handle, LOAD_MAX, fd, t.byte_count, f.tail_bytes)) return err;
    if (int err = set_length(fd, length)) return err;
    return sync_file(fd);
}

int close_object_file(ObjectFile& f)
{
    int err = close_file(f.handle);
    f.handle = -1;
    return err;
}
