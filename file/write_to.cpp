// "Write to": the table into a file of another name. The file is made as a
// save by rename makes one, and afterwards it is the file being edited,
// so that the editing goes on where a save can no longer go (a file made
// immutable, or changed by another program).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/new_file.h"
#include "file/object_file.h"

int look_at_target(const ObjectFile& f, const char* path, WriteTarget* target)
{
    struct stat st, open_file;
    if (stat(path, &st) != 0) {
        *target = WRITE_NEW;
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return OPEN_NOT_REGULAR;
    bool same = fstat(f.handle, &open_file) == 0 && st.st_dev == open_file.st_dev && st.st_ino == open_file.st_ino;
    *target = same ? WRITE_THE_OPEN_FILE : WRITE_OVER_ANOTHER;
    return 0;
}

// The new file as the one being edited: its path as typed, its identity,
// its head, its tail if it took one.
static void edit_new_file(ObjectFile& f, const RecordTable& t, const char* path, int fd, bool with_tail)
{
    hold_as_saved(f, t, fd, with_tail);
    snprintf(f.typed, sizeof f.typed, "%s", path);
    f.path = f.typed;
    f.read_only = false;
    f.open_errno = 0;
    take_real_path(f);
}

int write_table_to(ObjectFile& f, const RecordTable& t, const char* path, WriteTarget target, int* tail_error)
{
    struct stat st;
    int stat_error = stat(path, &st) == 0 ? 0 : errno;
    mode_t mode = stat_error == 0 ? st.st_mode & 0777 : new_file_mode();
    NewFile n;
    NewFileStart start = open_new_file(path, stat_error, mode, "tmp", n);
    if (start.refusal != NEW_FILE_READY) return start.error;
    *tail_error = f.tail_bytes > 0 ? tail_as_loaded(f) : 0;
    int err = write_content_if_whole(n.fd, f, t, tail_error);
    bool with_tail = f.tail_bytes > 0 && *tail_error == 0;
    if (err) {
        drop_new_file(n);
        return err;
    }
    err = put_new_file(n, target == WRITE_NEW ? REPLACING_NOTHING : REPLACING, true);
    if (n.fd >= 0 && err == 0) edit_new_file(f, t, path, n.fd, with_tail);
    else if (n.fd >= 0) close_file(n.fd);
    return err;
}
