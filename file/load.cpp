// Loading the record table, byte for byte: nothing is decoded on the way in
// or out, so records of unknown kinds, odd values and a short remainder all
// go back to the file exactly as they came. Here too the file's state at
// loading is taken, which every later write checks against.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "file/file_io.h"
#include "file/object_file.h"

constexpr int LOAD_TRIES = 3;

void object_file_reset(ObjectFile& f, const char* path)
{
    memset(&f, 0, sizeof f);
    f.path = path;
    f.handle = -1;
}

static bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A write by another program shows in the size or the modification time; one
// that put the modification time back shows in the change time.
static bool same_state(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

int file_changed(const ObjectFile& f) { return f.saves > 0 ? SAVE_CHANGED_SINCE_SAVE : SAVE_CHANGED; }

int check_unchanged(const ObjectFile& f)
{
    if (f.unsteady) return file_changed(f);
    struct stat st;
    if (stat(f.path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? file_changed(f) : errno;
    return same_state(st, f.loaded) ? 0 : file_changed(f);
}

// Taking the file's last name away (a delete, a rename over it) sets its
// change time too, but leaves the open file's bytes as they were.
int tail_as_loaded(const ObjectFile& f)
{
    struct stat st;
    if (f.unsteady || fstat(f.handle, &st) != 0) return file_changed(f);
    const struct stat& was = f.loaded;
    bool names_gone = st.st_nlink < was.st_nlink;
    bool same = st.st_size == was.st_size && same_time(st.st_mtim, was.st_mtim) &&
                (same_time(st.st_ctim, was.st_ctim) || names_gone);
    return same ? 0 : file_changed(f);
}

// The first 6120 bytes from the handle's position on; 0 or the read's errno.
static int read_first_bytes(ObjectFile& f, RecordTable& t)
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
    return 0;
}

// The path that names the file itself, whatever way it was typed: copies
// kept elsewhere are named after it, so two files never share one. Where
// the path cannot be resolved (the working directory removed, say), the
// kernel still knows the open file's own.
void take_real_path(ObjectFile& f)
{
    if (realpath(f.path, f.real_path)) return;
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", f.handle);
    ssize_t n = f.handle >= 0 ? readlink(link, f.real_path, sizeof f.real_path - 1) : -1;
    if (n > 0 && f.real_path[0] == '/') {
        f.real_path[n] = 0;
        return;
    }
    snprintf(f.real_path, sizeof f.real_path, "%s", f.path);
}

int load_table(ObjectFile& f, RecordTable& t)
{
    take_real_path(f);
    // Its state before and after the reads: a change between them could
    // otherwise count as what was loaded. A pipe is read once, as it comes.
    f.unsteady = true;
    for (int i = 0; i < LOAD_TRIES && f.unsteady; i++) {
        struct stat before;
        if (fstat(f.handle, &before) != 0) return errno;
        if (i > 0 && lseek(f.handle, 0, SEEK_SET) != 0) return errno;
        if (int err = read_first_bytes(f, t)) return err;
        if (fstat(f.handle, &f.loaded) != 0) return errno;
        f.unsteady = S_ISREG(before.st_mode) && !same_state(before, f.loaded);
    }
    memcpy(f.as_loaded, table_bytes(t), (size_t)t.byte_count);
    f.head_bytes = t.byte_count;
    f.tail_bytes = t.byte_count == LOAD_MAX && f.loaded.st_size > LOAD_MAX ? f.loaded.st_size - LOAD_MAX : 0;
    return 0;
}

const char* failure_text(int error)
{
    if (error == SAVE_CHANGED) return "file changed since it was opened";
    if (error == SAVE_CHANGED_SINCE_SAVE) return "file changed since it was last saved";
    if (error == OPEN_NOT_REGULAR) return "Not a regular file";
    if (error == SAVE_UNKEPT) return "no copy could be kept to write it in place";
    if (error == SAVE_NO_NAME) return "no free name for a temporary file";
    return strerror(error);
}

int write_content(int fd, const ObjectFile& f, const RecordTable& t, bool with_tail, bool* tail_unread)
{
    TailSource tail = {f.handle, f.head_bytes, with_tail ? f.tail_bytes : 0};
    return write_content_from(fd, t, tail, fd == f.handle, tail_unread);
}

int write_content_from(int fd, const RecordTable& t, TailSource tail, bool in_place, bool* tail_unread)
{
    off_t length = t.byte_count + tail.bytes;
    // Room first, on a file that holds nothing yet: a full disk shows here.
    // (Reserving on the object file itself could grow it on a full disk.)
    // The tail's holes stay holes, and take no room.
    if (!in_place) {
        if (int err = reserve(fd, 0, t.byte_count)) return err;
        if (tail.bytes > 0)
            if (int err = reserve_copy(tail.fd, tail.at, fd, t.byte_count, tail.bytes, tail_unread)) return err;
    }
    if (int err = write_all(fd, table_bytes(t), t.byte_count, 0)) return err;
    // In place, after a deletion, the tail moves down, front to back.
    if (tail.bytes > 0 && !(tail.fd == fd && tail.at == t.byte_count))
        if (int err = copy_bytes(tail.fd, tail.at, fd, t.byte_count, tail.bytes, in_place ? ONTO_OLD : ONTO_NEW, tail_unread))
            return err;
    // The length is set whatever was written: a hole at the end is no write.
    if (int err = set_length(fd, length)) return err;
    return sync_file(fd);
}

int write_content_if_whole(int fd, const ObjectFile& f, const RecordTable& t, int* tail_error)
{
    bool unread = false;
    int err = write_content(fd, f, t, *tail_error == 0, &unread);
    if (err == 0 && *tail_error == 0 && f.tail_bytes > 0 && tail_as_loaded(f) != 0) {
        *tail_error = file_changed(f);  // written to while it was copied
        err = write_content(fd, f, t, false);
    } else if (err && unread) {
        *tail_error = tail_as_loaded(f) ? file_changed(f) : err;
        err = write_content(fd, f, t, false);
    }
    return err;
}

int close_object_file(ObjectFile& f)
{
    int err = close_file(f.handle);
    f.handle = -1;
    return err;
}
