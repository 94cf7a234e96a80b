// Loading and saving the record table, byte for byte: nothing is decoded on
// the way in or out, so records of unknown kinds, odd values and a short
// remainder all go back to the file exactly as they came.
#include "driver/table.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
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

static int write_all(int fd, const uint8_t* bytes, long long n, off_t at)
{
    while (n > 0) {
        ssize_t w = pwrite(fd, bytes, (size_t)n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        bytes += w;
        n -= w;
        at += w;
    }
    return 0;
}

// 0 for a call that worked, else its errno.
static int errno_of(int result) { return result == 0 ? 0 : errno; }

// Copies the bytes beyond the first 6120 of the object file to follow the
// table in fd. Within the object file (after deletions) the copy runs front
// to back, so it never reads what it overwrote.
static int copy_tail(int fd)
{
    static uint8_t chunk[1 << 16];
    off_t from = LOAD_MAX, to = table.byte_count;
    long long left = table.tail_bytes;
    if (fd == table.file_handle && from == to) return 0;
    while (left > 0) {
        size_t want = left < (long long)sizeof chunk ? (size_t)left : sizeof chunk;
        ssize_t n = pread(table.file_handle, chunk, want, from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // the file shrank under us
        if (int err = write_all(fd, chunk, n, to)) return err;
        from += n;
        to += n;
        left -= n;
    }
    return 0;
}

static int reserve(int fd, off_t length)
{
    if (length == 0) return 0;
    int err;
    do err = posix_fallocate(fd, 0, length);
    while (err == EINTR);
    // A file system that cannot reserve space still takes the writes.
    if (err == EOPNOTSUPP || err == ENOSYS) return 0;
    return err;
}

// The table, then what lay beyond it, into fd; the length set, the data synced.
static int write_file(int fd)
{
    off_t length = table.byte_count + table.tail_bytes;
    // Room first: a full disk shows here, before a byte of the file changes.
    if (int err = reserve(fd, length)) return err;
    if (int err = write_all(fd, table_bytes(), table.byte_count, 0)) return err;
    if (int err = copy_tail(fd)) return err;
    int err;
    do err = errno_of(ftruncate(fd, length));
    while (err == EINTR);
    if (err) return err;
    do err = errno_of(fsync(fd));
    while (err == EINTR);
    return err;
}

static int write_table()
{
    if (table.read_only) return table.open_errno ? table.open_errno : EBADF;
    return write_file(table.file_handle);
}

void save_table() { table.error = write_table(); }

// On Linux a close that fails with EINTR has closed the descriptor all the
// same, so it is not retried; the data was synced before it.
static int close_file(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : errno; }

const char* keep_table(const char* path)
{
    static char name[4200];
    for (int i = 0; i < 1000; i++) {
        int n = i == 0 ? snprintf(name, sizeof name, "%s.save", path) : snprintf(name, sizeof name, "%s.save.%d", path, i);
        if (n >= (int)sizeof name) return nullptr;
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return nullptr;
        int err = write_file(fd);
        if (int close_err = close_file(fd)) err = err ? err : close_err;
        if (err == 0) return name;
        unlink(name);  // half a copy would only mislead
        return nullptr;
    }
    return nullptr;
}

int close_table_file()
{
    int err = close_file(table.file_handle);
    table.file_handle = -1;
    return err;
}
