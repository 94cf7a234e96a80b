#include "file/new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

void new_file_reset(NewFile& n)
{
    n.fd = -1;
    n.dir = -1;
    n.unnamed = false;
    n.temp[0] = 0;
    n.real[0] = 0;
    n.suffix = "new";
}

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

NewFileStart open_new_file(const char* path, int stat_error, mode_t mode, const char* suffix, NewFile& n)
{
    new_file_reset(n);
    n.suffix = suffix;
    if (int err = follow_links(path, n.real)) return {NEW_FILE_FAILED, err};
    // "DIR/" names no file, whatever is there.
    if (*last_part(n.real) == 0) return {NEW_FILE_FAILED, stat_error ? stat_error : EISDIR};
    n.dir = open_parent(n.real);
    if (n.dir < 0) return {NEW_FILE_NO_ROOM_IN_DIRECTORY, errno};
    n.fd = create_unnamed(n.dir);
    n.unnamed = n.fd >= 0;
    if (n.fd < 0 && errno == EOPNOTSUPP) n.fd = create_hidden(n.dir, n.suffix, n.temp);
    int err = n.fd < 0 ? errno : errno_of(fchmod(n.fd, mode));
    if (err) {
        drop_new_file(n);
        return {NEW_FILE_NO_ROOM_IN_DIRECTORY, err};
    }
    return {NEW_FILE_READY, 0};
}

void drop_new_file(NewFile& n)
{
    if (n.fd >= 0) close_file(n.fd);
    if (n.dir >= 0 && n.temp[0]) unlinkat(n.dir, n.temp, 0);
    if (n.dir >= 0) close_file(n.dir);
    n.fd = n.dir = -1;
    n.temp[0] = 0;
}

// Over whatever is there, or only where nothing is: a file made meanwhile
// at a name that was free is not replaced unasked.
static int rename_to(const NewFile& n, Naming naming)
{
    const char* name = last_part(n.real);
    if (naming == REPLACING) return errno_of(renameat(n.dir, n.temp, n.dir, name));
    return errno_of(renameat2(n.dir, n.temp, n.dir, name, RENAME_NOREPLACE));
}

int put_new_file(NewFile& n, Naming naming, bool keep_open)
{
    int err = sync_file(n.fd);
    if (!err && n.unnamed) err = name_hidden(n.dir, n.fd, n.suffix, n.temp);
    if (!keep_open) {
        int closed = close_file(n.fd);
        n.fd = -1;
        if (!err) err = closed;
    }
    if (!err) err = rename_to(n, naming);
    bool renamed = !err;
    if (renamed) {
        n.temp[0] = 0;  // it is the file now
        err = sync_directory(n.dir);
    }
    // A file renamed is the caller's (when kept open); one that is not to be goes.
    int fd = renamed ? n.fd : -1;
    if (renamed) n.fd = -1;
    drop_new_file(n);
    n.fd = fd;
    return err;
}
