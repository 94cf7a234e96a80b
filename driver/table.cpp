// Loading the record table, byte for byte: nothing is decoded on the way in
// or out, so records of unknown kinds, odd values and a short remainder all
// go back to the file exactly as they came.
#include "driver/table.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "driver/file_io.h"

RecordTable table;

static int read_table()
{
    int got = 0;
    while (got < LOAD_MAX) {
        ssize_t n = read(table.file_handle, table_bytes() + got, (size_t)(LOAD_MAX - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            table.byte_count = table.record_count = 0;
            return errno;
        }
        if (n == 0) break;
        got += (int)n;
    }
    table.byte_count = (int16_t)got;
    table.record_count = (int16_t)(got / RECORD_SIZE);
    memcpy(table.as_loaded, table_bytes(), (size_t)got);
    // What the file was at load is what a save checks it still is.
    if (fstat(table.file_handle, &table.loaded) != 0) return errno;
    table.tail_bytes = got == LOAD_MAX && table.loaded.st_size > LOAD_MAX ? table.loaded.st_size - LOAD_MAX : 0;
    return 0;
}

void load_table() { table.error = read_table(); }

const char* failure_text(int error)
{
    if (error == SAVE_CHANGED) return "file changed since it was opened";
    return strerror(error);
}

int write_content(int fd)
{
    off_t length = table.byte_count + table.tail_bytes;
    // Room first, on a file that holds nothing yet: a full disk shows here.
    if (int err = reserve(fd, length)) return err;
    if (int err = write_all(fd, table_bytes(), table.byte_count, 0)) return err;
    if (int err = copy_bytes(table.file_handle, LOAD_MAX, fd, table.byte_count, table.tail_bytes)) return err;
    if (int err = set_length(fd, length)) return err;
    return sync_file(fd);
}

int close_table_file()
{
    int err = close_file(table.file_handle);
    table.file_handle = -1;
    return err;
}
