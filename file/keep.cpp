// Kept copies of the edits: written whole under a hidden name, synced, and
// only then linked to their own name, so a copy that exists is complete, and
// never put over a file that is already there.
#include <errno.h>
#include <fcntl.h>
#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_io.h"
#include "file/object_file.h"

constexpr int KEPT_NAMES = 1000;               // PATH.save, then .save.1 to .save.999
constexpr int SUFFIX_ROOM = sizeof ".save.999" - 1;
constexpr int KEPT_NAME_SIZE = NAME_MAX + 16;  // the base is cut so a name fits NAME_MAX

static char base[NAME_MAX + 1];
static char shown[2 * PATH_MAX + NAME_MAX + 2];

// The object file's own name, cut so that every kept name fits NAME_MAX.
static void take_base(const char* path)
{
    const char* name = last_part(path);
    size_t n = strlen(name);
    if (n > (size_t)(NAME_MAX - SUFFIX_ROOM)) n = NAME_MAX - SUFFIX_ROOM;
    memcpy(base, name, n);
    base[n] = 0;
}

static void kept_name(int i, char name[KEPT_NAME_SIZE])
{
    if (i == 0)
        snprintf(name, KEPT_NAME_SIZE, "%s.save", base);
    else
        snprintf(name, KEPT_NAME_SIZE, "%s.save.%d", base, i);
}

// The name as the user finds it: the directory as given, then the name.
static const char* show(const char* dir, size_t dir_len, bool add_slash, const char* name)
{
    snprintf(shown, sizeof shown, "%.*s%s%s", (int)dir_len, dir, add_slash ? "/" : "", name);
    return shown;
}

// Writes the copy into the directory; returns 0 and the name used, or an errno.
static int keep_in(int dir_fd, const ObjectFile& f, const RecordTable& t, char name[KEPT_NAME_SIZE])
{
    char temp[TEMP_NAME_MAX];
    int fd = create_hidden(dir_fd, "keep", temp);
    if (fd < 0) return errno;
    int err = write_content(fd, f, t);
    if (int close_err = close_file(fd)) err = err ? err : close_err;
    for (int i = 0; err == 0; i++) {
        if (i == KEPT_NAMES) {
            err = EEXIST;
            break;
        }
        kept_name(i, name);
        if (linkat(dir_fd, temp, dir_fd, name, 0) == 0) break;
        if (errno != EEXIST) err = errno;
    }
    unlinkat(dir_fd, temp, 0);  // the copy has its own name now, or is not worth keeping
    if (err == 0) sync_file(dir_fd);  // the copy is whole and there whatever this says
    return err;
}

// A directory named by the environment, used only when it is absolute.
static const char* env_dir(const char* variable, const char* otherwise)
{
    const char* dir = getenv(variable);
    return dir && dir[0] == '/' ? dir : otherwise;
}

// The directory part of a path as typed: "" or up to its last '/'.
static size_t dir_length(const char* path) { return (size_t)(last_part(path) - path); }

// The copy into the directory open as dir_fd (closed here), shown as dir's
// first dir_len bytes; 0 and *kept set, or an errno.
static int keep_into(int dir_fd, const char* dir, size_t dir_len, bool add_slash, const ObjectFile& f,
                     const RecordTable& t, const char** kept)
{
    if (dir_fd < 0) return errno;
    char name[KEPT_NAME_SIZE];
    int err = keep_in(dir_fd, f, t, name);
    close_file(dir_fd);
    if (err == 0) *kept = show(dir, dir_len, add_slash, name);
    return err;
}

const char* keep_table(const ObjectFile& f, const RecordTable& t, int* error)
{
    take_base(f.path);
    const char* kept = nullptr;
    int first_err = keep_into(open_parent(f.path), f.path, dir_length(f.path), false, f, t, &kept);
    const char* elsewhere[2] = {env_dir("HOME", nullptr), env_dir("TMPDIR", "/tmp")};
    for (const char* dir : elsewhere) {
        if (kept || !dir) continue;
        size_t len = strlen(dir);
        keep_into(open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir, len, dir[len - 1] != '/', f, t, &kept);
    }
    if (!kept) *error = first_err;
    return kept;
}

// Which kept name this is: 0 for NAME.save, i for NAME.save.i, else -1.
static int kept_index(const char* entry)
{
    size_t n = strlen(base);
    if (strncmp(entry, base, n) != 0 || strncmp(entry + n, ".save", 5) != 0) return -1;
    const char* rest = entry + n + 5;
    if (*rest == 0) return 0;
    if (rest[0] != '.' || rest[1] < '1' || rest[1] > '9') return -1;
    int i = 0;
    for (const char* p = rest + 1; *p; p++) {
        if (*p < '0' || *p > '9' || i >= KEPT_NAMES) return -1;
        i = i * 10 + (*p - '0');
    }
    return i < KEPT_NAMES ? i : -1;
}

const char* find_kept_copy(const ObjectFile& f)
{
    take_base(f.path);
    int dir_fd = open_parent(f.path);
    DIR* dir = dir_fd < 0 ? nullptr : fdopendir(dir_fd);
    if (!dir) {
        if (dir_fd >= 0) close_file(dir_fd);
        return nullptr;
    }
    // One pass over the directory (this runs before the editor, where it may
    // allocate); the first name a copy would be kept under wins.
    int first = KEPT_NAMES;
    while (const struct dirent* e = readdir(dir)) {
        int i = kept_index(e->d_name);
        struct stat st;
        if (i >= 0 && i < first && fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            first = i;
    }
    closedir(dir);
    if (first == KEPT_NAMES) return nullptr;
    char name[KEPT_NAME_SIZE];
    kept_name(first, name);
    return show(f.path, dir_length(f.path), false, name);
}
