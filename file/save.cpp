// Saving the table. The new content normally replaces the file whole: it is
// written to a new file beside it, synced and renamed over the path, so the
// path names the old content or the new, never a mix. Where a new file would
// lose what the user relies on (other hard links, extended attributes, an
// owner it cannot be given, a directory that takes no new file), the content
// is written in place instead, but only behind a complete kept copy, and a
// failure puts the old bytes back.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "file/file_io.h"
#include "file/object_file.h"

constexpr int CANNOT_REPLACE = -2;

// The path must still name the file as it was loaded: another program may
// have deleted, replaced, cut or extended it since, and its version wins.
static int check_unchanged(const ObjectFile& f)
{
    struct stat st;
    if (stat(f.path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? SAVE_CHANGED : errno;
    const struct stat& was = f.loaded;
    bool same = st.st_dev == was.st_dev && st.st_ino == was.st_ino && st.st_size == was.st_size &&
                st.st_mtim.tv_sec == was.st_mtim.tv_sec && st.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
    return same ? 0 : SAVE_CHANGED;
}

// Extended attributes and ACLs stay with the old inode; the SELinux label
// is the one a new file gets from its directory anyway, so it alone does
// not stop a replace (else every save on such a system would go in place).
static bool has_attributes_to_lose(int fd)
{
    static char names[65536];
    ssize_t n = flistxattr(fd, names, sizeof names);
    if (n < 0) return errno == ERANGE;  // more names than fit: certainly some
    for (const char* name = names; name < names + n; name += strlen(name) + 1)
        if (strcmp(name, "security.selinux") != 0) return true;
    return false;
}

// A new inode would part the file from its other names, and from its
// extended attributes.
static bool replace_keeps_everything(const ObjectFile& f, const struct stat& st)
{
    return st.st_nlink == 1 && !has_attributes_to_lose(f.handle);
}

// The directory that really holds the file, and the file's name in it: a
// symbolic link is followed, so that it goes on pointing at the file. A
// directory the user may not open is no place for a new file; any other
// failure fails the save.
static int open_real_parent(const char* path, const char** name, int* err)
{
    static char real[PATH_MAX];
    struct stat st;
    *err = CANNOT_REPLACE;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!realpath(path, real)) return -1;
        path = real;
    }
    *name = last_part(path);
    int fd = open_parent(path);
    if (fd < 0 && errno != EACCES && errno != EPERM) *err = errno;
    return fd;
}

// The new file gets the old one's owner, group and mode before its content.
static int take_over_owner_and_mode(int fd, const struct stat& was)
{
    struct stat now;
    if (fstat(fd, &now) != 0) return errno;
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) && fchown(fd, was.st_uid, was.st_gid) != 0)
        return errno == EPERM ? CANNOT_REPLACE : errno;
    return errno_of(fchmod(fd, was.st_mode & 07777));
}

static int sync_directory(int dir_fd)
{
    int err = sync_file(dir_fd);
    return err == EINVAL ? 0 : err;  // a file system that cannot sync a directory
}

static int replace_file(const ObjectFile& f, const RecordTable& t)
{
    struct stat was;
    if (fstat(f.handle, &was) != 0) return errno;
    if (!replace_keeps_everything(f, was)) return CANNOT_REPLACE;
    const char* name;
    int err;
    int dir_fd = open_real_parent(f.path, &name, &err);
    if (dir_fd < 0) return err;
    char temp[TEMP_NAME_MAX];
    int fd = create_hidden(dir_fd, "tmp", temp);
    if (fd < 0) {
        int err = errno;
        close_file(dir_fd);
        return err == EACCES || err == EPERM ? CANNOT_REPLACE : err;
    }
    err = take_over_owner_and_mode(fd, was);
    if (err == 0) err = write_content(fd, f, t);
    if (int close_err = close_file(fd)) err = err ? err : close_err;
    if (err == 0) err = check_unchanged(f);  // once more, as late as can be
    if (err == 0 && renameat(dir_fd, temp, dir_fd, name) != 0) err = errno == EPERM || errno == EACCES ? CANNOT_REPLACE : errno;
    if (err)
        unlinkat(dir_fd, temp, 0);
    else
        err = sync_directory(dir_fd);  // the rename itself is a change of the directory
    close_file(dir_fd);
    return err;
}

static int write_in_place(const ObjectFile& f, const RecordTable& t)
{
    int fd = f.handle;
    if (int err = write_all(fd, table_bytes(t), t.byte_count, 0)) return err;
    // After a deletion the bytes beyond the table move down, front to back.
    if (t.byte_count != LOAD_MAX)
        if (int err = copy_bytes(fd, LOAD_MAX, fd, t.byte_count, f.tail_bytes)) return err;
    if (int err = set_length(fd, t.byte_count + f.tail_bytes)) return err;
    return sync_file(fd);
}

// What the file held at load: its first bytes from memory, the bytes beyond
// them (which the kept copy holds too, moved down by any deletion) from the copy.
// 0, or why the file could not be given back its old content.
static int put_back(const ObjectFile& f, const RecordTable& t, const char* kept)
{
    int fd = f.handle;
    off_t size = f.loaded.st_size;
    int err = write_all(fd, f.as_loaded, size < LOAD_MAX ? size : LOAD_MAX, 0);
    if (err == 0 && f.tail_bytes > 0 && t.byte_count != LOAD_MAX) {
        int copy = open(kept, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        err = copy < 0 ? errno : copy_bytes(copy, t.byte_count, fd, LOAD_MAX, f.tail_bytes);
        if (copy >= 0) close_file(copy);
    }
    if (err == 0) err = set_length(fd, size);
    if (err == 0) err = sync_file(fd);
    return err;
}

static SaveResult save_in_place(const ObjectFile& f, const RecordTable& t)
{
    SaveResult r = {0, nullptr, 0, 0};
    const char* kept = keep_table(f, t, &r.keep_error);
    if (!kept) {
        r.error = r.keep_error;
        return r;
    }
    r.kept = kept;
    // The copy took its time: the file must still be the one loaded.
    if ((r.error = check_unchanged(f)) != 0) return r;
    if ((r.error = write_in_place(f, t)) != 0) {
        r.restore_error = put_back(f, t, kept);
        return r;
    }
    r.kept = nullptr;
    unlink(kept);  // the file holds the edits now
    return r;
}

SaveResult save_table(ObjectFile& f, const RecordTable& t)
{
    SaveResult r = {0, nullptr, 0, 0};
    if (f.read_only)
        r.error = f.open_errno ? f.open_errno : EBADF;
    else if ((r.error = check_unchanged(f)) == 0 && (r.error = replace_file(f, t)) == CANNOT_REPLACE)
        r = save_in_place(f, t);
    return r;
}
