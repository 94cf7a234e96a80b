// Opening the object file: the one way every run (the editor, a listing, a
// render) comes to hold it, before load_table reads it.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_io.h"
#include "file/object_file.h"

// Only regular files are opened where the run depends on it. What else
// stands at a path is never opened (a FIFO would wait for a writer, a
// device may act on an open); the open does not block should that change
// in between.
static int open_regular(const char* path, int flags, mode_t mode)
{
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close_file(fd);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Why the path cannot be edited at all: 0 when it can be tried.
static int not_editable(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0) {
        // Nothing at all, not even a dangling symbolic link: a file may be made.
        int err = errno;
        return err == ENOENT && lstat(path, &st) != 0 && errno == ENOENT ? OPEN_NOTHING_THERE : err;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return S_ISREG(st.st_mode) ? 0 : OPEN_NOT_REGULAR;
}

static int opening_failure(int err) { return err == EINVAL ? OPEN_NOT_REGULAR : err; }

// For reading and writing, else for reading, the reason kept.
static int open_to_edit(ObjectFile& f)
{
    if (int err = not_editable(f.path)) return err;
    f.handle = open_regular(f.path, O_RDWR, 0);
    if (f.handle >= 0) return 0;
    f.open_errno = errno;
    f.handle = open_regular(f.path, O_RDONLY, 0);
    if (f.handle < 0) return opening_failure(errno);
    f.read_only = true;
    return 0;
}

int open_object_file(ObjectFile& f, const char* path, OpenFor purpose)
{
    object_file_reset(f, path);
    switch (purpose) {
    case OPEN_TO_EDIT: return open_to_edit(f);
    case OPEN_TO_RENDER:
        f.handle = open_regular(path, O_RDONLY, 0);
        return f.handle < 0 ? opening_failure(errno) : 0;
    case OPEN_TO_LIST:
        f.handle = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        return f.handle < 0 ? errno : 0;
    }
    return EINVAL;
}

int create_object_file(ObjectFile& f)
{
    f.handle = open_regular(f.path, O_RDWR | O_CREAT | O_EXCL, 0666);
    return f.handle < 0 ? errno : 0;
}
