#include "file/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int errno_of(int result) { return result == 0 ? 0 : errno; }

int write_all(int fd, const uint8_t* bytes, long long n, off_t at)
{
    while (n > 0) {
        ssize_t w = at == AT_ITS_PLACE ? write(fd, bytes, (size_t)n) : pwrite(fd, bytes, (size_t)n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        bytes += w;
        n -= w;
        if (at != AT_ITS_PLACE) at += w;
    }
    return 0;
}

// Every byte as it is, holes read as zeros.
static int copy_plain(int from_fd, off_t from, int to_fd, off_t to, long long n, bool* unread)
{
    static uint8_t chunk[1 << 18];
    while (n > 0) {
        size_t want = n < (long long)sizeof chunk ? (size_t)n : sizeof chunk;
        ssize_t got = pread(from_fd, chunk, want, from);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 && unread) *unread = true;
        if (got < 0) return errno;
        if (got == 0) return EIO;  // the source is shorter than it was
        if (int err = write_all(to_fd, chunk, got, to)) return err;
        from += got;
        to += got;
        n -= got;
    }
    return 0;
}

// The first stretch of data of fd in [at, end): [*data, *data_end), or
// *data == end when only a hole is left there. A file system that cannot
// say (EINVAL) has data throughout; ENXIO means a hole to the file's end.
static int find_data(int fd, off_t at, off_t end, off_t* data, off_t* data_end)
{
    *data = *data_end = end;
    off_t d = lseek(fd, at, SEEK_DATA);
    if (d < 0 && errno == EINVAL) {
        *data = at;
        return 0;
    }
    if (d < 0) return errno == ENXIO ? 0 : errno;
    if (d >= end) return 0;
    off_t h = lseek(fd, d, SEEK_HOLE);
    if (h < 0 && errno == EINVAL) h = end;
    else if (h < 0) return errno == ENXIO ? EIO : errno;  // it ended just now: shorter than it was
    *data = d;
    *data_end = h < end ? h : end;
    return 0;
}

// A hole to the end of the range is there only when the file still reaches it.
static int reaches(int fd, off_t end)
{
    uint8_t last;
    ssize_t got;
    do got = pread(fd, &last, 1, end - 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? 0 : got < 0 ? errno : EIO;
}

// n bytes of zeros at `at`, over what was there: a hole punched, or zeros
// written where the file system punches none.
static int make_hole(int fd, off_t at, off_t n)
{
    int err;
    do err = errno_of(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, n));
    while (err == EINTR);
    if (err != EOPNOTSUPP && err != ENOSYS) return err;
    static const uint8_t zeros[1 << 16] = {};
    for (; n > 0; at += (off_t)sizeof zeros, n -= (off_t)sizeof zeros)
        if (int err = write_all(fd, zeros, n < (off_t)sizeof zeros ? n : (off_t)sizeof zeros, at)) return err;
    return 0;
}

// Calls on_data(data, data_end) for each stretch of the source's data in
// [from, from + n), front to back, and on_hole(at, hole_end) for each hole
// before one or at the end; 0 or the first failure. A failure to tell data
// from holes sets *unread, as a failed read does.
template <typename OnData, typename OnHole>
static int each_stretch(int fd, off_t from, long long n, bool* unread, OnData on_data, OnHole on_hole)
{
    off_t end = from + n;
    for (off_t at = from; at < end;) {
        off_t data, data_end;
        int err = find_data(fd, at, end, &data, &data_end);
        if (err == 0 && data == end) err = reaches(fd, end);
        if (err) {
            if (unread) *unread = true;
            return err;
        }
        if (data > at)
            if (int err = on_hole(at, data)) return err;
        if (data < end)
            if (int err = on_data(data, data_end)) return err;
        at = data < end ? data_end : end;
    }
    return 0;
}

int copy_bytes(int from_fd, off_t from, int to_fd, off_t to, long long n, CopyOnto onto, bool* unread)
{
    off_t shift = to - from;
    return each_stretch(
        from_fd, from, n, unread,
        [&](off_t data, off_t data_end) { return copy_plain(from_fd, data, to_fd, data + shift, data_end - data, unread); },
        [&](off_t at, off_t hole_end) {
            if (onto == ONTO_NEW) return 0;
            off_t new_at = at + shift, new_end = hole_end + shift;
            // Moving down within one file, what of the hole's new place lies
            // in its old one holds zeros already.
            if (from_fd == to_fd && new_end > at) new_end = at;
            return make_hole(to_fd, new_at, new_end - new_at);
        });
}

int reserve(int fd, off_t at, off_t n)
{
    if (n == 0) return 0;
    int err;
    do err = posix_fallocate(fd, at, n);
    while (err == EINTR);
    if (err == EOPNOTSUPP || err == ENOSYS) return 0;
    return err;
}

int reserve_copy(int from_fd, off_t from, int to_fd, off_t to, long long n, bool* unread)
{
    return each_stretch(
        from_fd, from, n, unread, [&](off_t data, off_t data_end) { return reserve(to_fd, data + to - from, data_end - data); },
        [](off_t, off_t) { return 0; });
}

int set_length(int fd, off_t length)
{
    int err;
    do err = errno_of(ftruncate(fd, length));
    while (err == EINTR);
    return err;
}

int sync_file(int fd)
{
    int err;
    do err = errno_of(fsync(fd));
    while (err == EINTR);
    return err;
}

int sync_directory(int dir_fd)
{
    int err = sync_file(dir_fd);
    return err == EINVAL ? 0 : err;
}

int close_file(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : errno; }

// The hidden names in turn, until make finds one free (it fails with
// EEXIST on one that is taken); make's result.
static int first_free_name(int dir_fd, const char* suffix, char name[TEMP_NAME_MAX], int (*make)(int dir_fd, const char* name, int fd),
                           int fd)
{
    // Short, so it fits whatever the object file is called; the process id
    // keeps two editors apart, the count steps over what a crash left.
    for (int i = 0; i < 100; i++) {
        snprintf(name, TEMP_NAME_MAX, ".kelmo-%ld-%d.%s", (long)getpid(), i, suffix);
        int made = make(dir_fd, name, fd);
        if (made >= 0) return made;
        if (errno != EEXIST) break;
    }
    name[0] = 0;  // none is this process's
    return -1;
}

static int open_new(int dir_fd, const char* name, int)
{
    return openat(dir_fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int create_hidden(int dir_fd, const char* suffix, char name[TEMP_NAME_MAX])
{
    int fd = first_free_name(dir_fd, suffix, name, open_new, -1);
    // The umask may have taken the owner's own bits away.
    if (fd >= 0 && fchmod(fd, 0600) != 0) {
        int err = errno;
        close_file(fd);
        unlinkat(dir_fd, name, 0);
        name[0] = 0;
        errno = err;
        return -1;
    }
    return fd;
}

// The name of an open file as the kernel gives it to this process.
static void self_link(int fd, char link[32]) { snprintf(link, 32, "/proc/self/fd/%d", fd); }

int create_unnamed(int dir_fd)
{
    int fd = openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A kernel older than O_TMPFILE opens the directory itself.
        if (errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
        return -1;
    }
    // Its name comes through /proc: without it there would be none.
    char link[32];
    struct stat own, seen;
    self_link(fd, link);
    if (fstat(fd, &own) == 0 && stat(link, &seen) == 0 && own.st_dev == seen.st_dev && own.st_ino == seen.st_ino &&
        fchmod(fd, 0600) == 0)
        return fd;
    close_file(fd);
    errno = EOPNOTSUPP;
    return -1;
}

static int link_to(int dir_fd, const char* name, int fd)
{
    char link[32];
    self_link(fd, link);
    return linkat(AT_FDCWD, link, dir_fd, name, AT_SYMLINK_FOLLOW);
}

int name_hidden(int dir_fd, int fd, const char* suffix, char name[TEMP_NAME_MAX])
{
    return errno_of(first_free_name(dir_fd, suffix, name, link_to, fd));
}

const char* last_part(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

size_t without_trailing_slashes(const char* dir, size_t n)
{
    while (n > 1 && dir[n - 1] == '/') n--;
    return n;
}

void directory_text(const char* dir, size_t n, char text[PATH_MAX])
{
    n = without_trailing_slashes(dir, n);
    if (n == 0)
        snprintf(text, PATH_MAX, ".");
    else
        snprintf(text, PATH_MAX, "%.*s", (int)n, dir);
}

int parent_path(const char* path, char dir[PATH_MAX])
{
    size_t n = (size_t)(last_part(path) - path);
    if (n >= PATH_MAX) return ENAMETOOLONG;
    directory_text(path, n, dir);
    return 0;
}

int open_parent(const char* path)
{
    static char dir[PATH_MAX];
    if (int err = parent_path(path, dir)) {
        errno = err;
        return -1;
    }
    return open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int follow_links(const char* path, char real[PATH_MAX])
{
    static char target[PATH_MAX];
    if (strlen(path) >= PATH_MAX) return ENAMETOOLONG;
    strcpy(real, path);
    for (int hops = 0; hops < 40; hops++) {  // the kernel's own limit
        ssize_t n = readlink(real, target, sizeof target);
        // No link (or nothing to be seen there): what comes next says why.
        if (n < 0) return 0;
        if (n == (ssize_t)sizeof target) return ENAMETOOLONG;
        target[n] = 0;
        // A relative target is taken from the link's own directory.
        size_t keep = target[0] == '/' ? 0 : (size_t)(last_part(real) - real);
        if (keep + (size_t)n >= PATH_MAX) return ENAMETOOLONG;
        memcpy(real + keep, target, (size_t)n + 1);
    }
    return ELOOP;
}
