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
// symbolic link is followed, so that it goes on pointing at the file (*used
// is the path it went by). A directory the user may not open is no place for
// a new file; any other failure fails the save.
static int open_real_parent(const char* path, const char** used, const char** name, int* err)
{
    static char real[PATH_MAX];
    *err = CANNOT_REPLACE;
    if (follow_links(path, real) != 0) return -1;
    *used = real;
    *name = last_part(real);
    int fd = open_parent(real);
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

// A rename the path does not allow: refused to the user, or a file that is
// a mount point (a bind mount) or on another file system than its directory.
static bool rename_refused(int err) { return err == EPERM || err == EACCES || err == EBUSY || err == EXDEV; }


void hold_as_saved(ObjectFile& f, const RecordTable& t, int fd, bool with_tail)
{
    if (fd != f.handle) {
        close_file(f.handle);  // the old file's data is no one's now
        f.handle = fd;
    }
    f.head_bytes = t.byte_count;
    memcpy(f.as_loaded, table_bytes(t), (size_t)t.byte_count);
    if (!with_tail) f.tail_bytes = 0;
    // A file whose state cannot be had cannot be checked: no save goes over it.
    f.unsteady = fstat(f.handle, &f.loaded) != 0;
    f.saves++;
}

// dir names the directory where no name was free (SAVE_NO_NAME).
static int replace_file(ObjectFile& f, const RecordTable& t, char dir[PATH_MAX])
{
    struct stat was;
    if (fstat(f.handle, &was) != 0) return errno;
    if (!replace_keeps_everything(f, was)) return CANNOT_REPLACE;
    const char *path, *name;
    int err;
    int dir_fd = open_real_parent(f.path, &path, &name, &err);
    if (dir_fd < 0) return err;
    char temp[TEMP_NAME_MAX];
    int fd = create_hidden(dir_fd, "tmp", temp);
    if (fd < 0) {
        int err = hidden_file_failure(errno);
        close_file(dir_fd);
        if (err == SAVE_NO_NAME) directory_text(path, (size_t)(name - path), dir);
        return err == EACCES || err == EPERM ? CANNOT_REPLACE : err;
    }
    err = take_over_owner_and_mode(fd, was);
    if (err == 0) err = write_content(fd, f, t, true);
    if (err == 0) err = check_unchanged(f);  // once more, as late as can be
    if (err == 0 && renameat(dir_fd, temp, dir_fd, name) != 0) err = rename_refused(errno) ? CANNOT_REPLACE : errno;
    if (err) {
        unlinkat(dir_fd, temp, 0);
        close_file(fd);
    } else {
        // The path names the new file now, whatever the directory's sync
        // says: it is the file the next save checks against. (Its data was
        // synced; the descriptor stays open as the file's handle.)
        hold_as_saved(f, t, fd, true);
        err = sync_directory(dir_fd);  // the rename itself is a change of the directory
    }
    close_file(dir_fd);
    return err;
}

// What the file held at load (or at the last save): its head from memory,
// the bytes after it (which the kept copy holds too, after the new table)
// from the copy.
// 0, or why the file could not be given back its old content; *written_back
// when every byte went back and only making sure of it failed.
static int put_back(const ObjectFile& f, const RecordTable& t, int copy_dir, const KeptCopy& k, bool* written_back)
{
    int fd = f.handle;
    off_t size = f.loaded.st_size;
    *written_back = false;
    int err = write_all(fd, f.as_loaded, f.head_bytes, 0);
    if (err == 0 && f.tail_bytes > 0 && t.byte_count != f.head_bytes) {
        int copy = open_kept_copy(copy_dir, k);
        err = copy < 0 ? errno : copy_bytes(copy, t.byte_count, fd, f.head_bytes, f.tail_bytes, ONTO_OLD);
        if (copy >= 0) close_file(copy);
    }
    if (err == 0) err = set_length(fd, size);
    if (err) return err;
    *written_back = true;
    return sync_file(fd);
}

// n bytes of two files alike from their offsets.
static bool same_bytes(int a, off_t a_at, int b, off_t b_at, long long n)
{
    static uint8_t x[1 << 16], y[1 << 16];
    while (n > 0) {
        size_t want = n < (long long)sizeof x ? (size_t)n : sizeof x;
        if (pread(a, x, want, a_at) != (ssize_t)want || pread(b, y, want, b_at) != (ssize_t)want) return false;
        if (memcmp(x, y, want) != 0) return false;
        a_at += (off_t)want;
        b_at += (off_t)want;
        n -= (long long)want;
    }
    return true;
}

// A write that was refused may have changed nothing (a file made immutable
// or append-only): then no damage is to be reported.
static bool holds_old_bytes(const ObjectFile& f, const RecordTable& t, int copy_dir, const KeptCopy& k)
{
    static uint8_t first[TABLE_BYTES_MAX];
    struct stat st;
    size_t head = (size_t)f.head_bytes;
    if (fstat(f.handle, &st) != 0 || st.st_size != f.loaded.st_size) return false;
    if (pread(f.handle, first, head, 0) != (ssize_t)head || memcmp(first, f.as_loaded, head) != 0) return false;
    if (f.tail_bytes == 0) return true;
    int copy = open_kept_copy(copy_dir, k);
    if (copy < 0) return false;
    bool same = same_bytes(f.handle, f.head_bytes, copy, t.byte_count, f.tail_bytes);
    close_file(copy);
    return same;
}

// Behind a complete copy of the new content, and a mark that tells the next
// opening where that copy is should the writing not finish.
// The new content over the old: a table that grew over the head's end
// would write over the tail before it moved, so the tail comes from the
// copy then.
static int write_over(const ObjectFile& f, const RecordTable& t, int copy_dir, const KeptCopy& k)
{
    if (f.tail_bytes == 0 || t.byte_count <= f.head_bytes) return write_content(f.handle, f, t, true);
    int copy = open_kept_copy(copy_dir, k);
    if (copy < 0) return errno;
    int err = write_content_from(f.handle, t, {copy, t.byte_count, f.tail_bytes}, true);
    close_file(copy);
    return err;
}

// The old bytes put back are a write of this run: the file is as it was,
// and is held so, else the next save would take it for changed.
static void hold_as_put_back(ObjectFile& f) { f.unsteady = fstat(f.handle, &f.loaded) != 0; }

static int write_behind_copy(ObjectFile& f, const RecordTable& t, int copy_dir, const KeptCopy& k, int* restore_error)
{
    if (int err = mark_unfinished(copy_dir, f, k)) return err;
    // The copy took its time: the file must still be the one loaded.
    if (int err = check_unchanged(f)) {
        clear_unfinished(copy_dir, k);
        return err;
    }
    int err = write_over(f, t, copy_dir, k);
    if (err) {
        bool written_back;
        *restore_error = put_back(f, t, copy_dir, k, &written_back);
        // Bytes read back from memory after a failed sync prove nothing of
        // the disk; after refused writes they show what the file holds.
        if (*restore_error && !written_back && holds_old_bytes(f, t, copy_dir, k)) *restore_error = 0;
        // Where the old bytes are not back, the mark stays: the file is not whole.
        if (*restore_error == 0) {
            clear_unfinished(copy_dir, k);
            hold_as_put_back(f);
        }
        return err;
    }
    remove_kept_copy(copy_dir, k);  // the file holds the edits now
    return 0;
}

static SaveResult save_in_place(ObjectFile& f, const RecordTable& t, KeptCopy& k)
{
    SaveResult r = {};
    if (!keep_table(f, t, k)) {
        r.error = SAVE_UNKEPT;
        return r;
    }
    // A copy without the bytes beyond the table could not put them back.
    if ((r.error = k.tail_error) != 0) return r;
    int copy_dir = open_copy_directory(k);
    if (copy_dir < 0) {
        r.error = errno;
        return r;
    }
    r.error = write_behind_copy(f, t, copy_dir, k, &r.restore_error);
    close_file(copy_dir);
    if (r.error == SAVE_NO_NAME) directory_text(k.name, (size_t)k.leaf, r.dir);  // the mark's
    if (r.error == 0) {
        kept_copy_reset(k);
        hold_as_saved(f, t, f.handle, true);
    }
    return r;
}

SaveResult save_table(ObjectFile& f, const RecordTable& t, KeptCopy& k)
{
    kept_copy_reset(k);
    SaveResult r = {};
    if (f.read_only)
        r.error = f.open_errno ? f.open_errno : EBADF;
    else if ((r.error = check_unchanged(f)) == 0 && (r.error = replace_file(f, t, r.dir)) == CANNOT_REPLACE)
        r = save_in_place(f, t, k);
    // A save that went through leaves no mark of an earlier one unfinished.
    if (r.error == 0) clear_unfinished_marks(f);
    return r;
}
