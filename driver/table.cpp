// Loading and saving the record table, byte for byte: nothing is decoded on
// the way in or out, so records of unknown kinds, odd values and a short
// remainder all go back to the file exactly as they came.
#include "driver/table.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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
    struct stat st;
    table.tail_bytes = 0;
    if (got == LOAD_MAX && fstat(table.file_handle, &st) == 0 && st.st_size > LOAD_MAX)
        table.tail_bytes = st.st_size - LOAD_MAX;
    return 0;
}

void load_table() { table.error = read_table(); }

static int write_all(const uint8_t* bytes, long long n, off_t at)
{
    while (n > 0) {
        ssize_t w = pwrite(table.file_handle, bytes, (size_t)n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        bytes += w;
        n -= w;
        at += w;
    }
    return 0;
}

// After deletions the bytes beyond the first 6120 move down to follow the
// table. The copy runs front to back, so it never reads what it overwrote.
static int move_tail()
{
    static uint8_t chunk[1 << 16];
    off_t from = LOAD_MAX, to = table.byte_count;
    long long left = table.tail_bytes;
    if (from == to) return 0;
    while (left > 0) {
        size_t want = left < (long long)sizeof chunk ? (size_t)left : sizeof chunk;
        ssize_t n = pread(table.file_handle, chunk, want, from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // the file shrank under us
        if (int err = write_all(chunk, n, to)) return err;
        from += n;
        to += n;
        left -= n;
    }
    return 0;
}

static int reserve(off_t length)
{
    if (length == 0) return 0;
    int err;
    do err = posix_fallocate(table.file_handle, 0, length);
    while (err == EINTR);
    // A file system that cannot reserve space still takes the writes.
    if (err == EOPNOTSUPP || err == ENOSYS) return 0;
    return err;
}

static int write_table()
{
    if (table.read_only) return table.open_errno ? table.open_errno : EBADF;
    off_t length = table.byte_count + table.tail_bytes;
    // Room first: a full disk shows here, before a byte of the file changes.
    if (int err = reserve(length)) return err;
    if (int err = write_all(table_bytes(), table.byte_count, 0)) return err;
    if (int err = move_tail()) return err;
    int err;
    do err = ftruncate(table.file_handle, length) == 0 ? 0 : errno;
    while (err == EINTR);
    if (err) return err;
    do err = fsync(table.file_handle) == 0 ? 0 : errno;
    while (err == EINTR);
    return err;
}

void save_table() { table.error = write_table(); }
