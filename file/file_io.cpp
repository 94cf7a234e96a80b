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

int copy_bytes(int from_fd, off_t from, int to_fd, off_t to, long long n, bool* unread)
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

int reserve(int fd, off_t length)
{
    if (length == 0) return 0;
    int err;
    do err = posix_fallocate(fd, 0, length);
    while (err == EINTR);
    if (err == EOPNOTSUPP || err == ENOSYS) return 0;
    return err;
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

int create_hidden(int dir_fd, const char* suffix, char name[TEMP_NAME_MAX])
{
    // Short, so it fits whatever the object file is called; the process id
    // keeps two editors apart, the count steps over what a crash left.
    for (int i = 0; i < 100; i++) {
        snprintf(name, TEMP_NAME_MAX, ".kelmo-%ld-%d.%s", (long)getpid(), i, suffix);
        int fd = openat(dir_fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        // The umask may have taken the owner's own bits away.
        if (fd >= 0 && fchmod(fd, 0600) != 0) {
            int err = errno;
            close_file(fd);
            unlinkat(dir_fd, name, 0);
            errno = err;
            return -1;
        }
        return fd;
    }
    return -1;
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

int open_parent(const char* path)
{
    static char dir[PATH_MAX];
    size_t n = (size_t)(last_part(path) - path);
    if (n == 0) return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (n >= sizeof dir) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(dir, path, n);
    dir[n] = 0;
    return open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
