// Kept copies of the edits: written whole under a hidden name, synced, and
// only then linked to their own name, so a copy that exists is complete, and
// never put over a file that is already there. A copy beside the file is
// named after the file; one kept elsewhere after the file's real path, so
// that copies of two files never share a name, and an opening finds exactly
// its own by looking their names up.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "file/file_io.h"
#include "file/object_file.h"

constexpr int KEPT_NAMES = 1000;  // NAME.save, then NAME.save.1 to NAME.save.999
static const char UNFINISHED[] = ".unfinished";
// Room for the longest suffix and for the marker of an unfinished save.
constexpr int SUFFIX_ROOM = sizeof ".save.999" - 1 + sizeof UNFINISHED - 1;
constexpr int BASE_MAX = NAME_MAX - SUFFIX_ROOM;
constexpr int HASH_DIGITS = 16;
constexpr int HASHED_TAIL = 100;  // the bytes of a long real path that stay readable
constexpr int KEPT_NAME_SIZE = NAME_MAX + 1;

// One place a copy may go: its directory as the user knows it, and the
// base its names are made of there.
struct Place {
    const char* dir;
    size_t dir_len;
    bool beside;  // the file's own directory, as typed
    char base[BASE_MAX + 1];
};

void kept_copy_reset(KeptCopy& k) { memset(&k, 0, sizeof k); }

static uint64_t fnv1a(const char* s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (; *s; s++) h = (h ^ (uint8_t)*s) * 0x100000001b3ull;
    return h;
}

// A base that would be too long keeps its first part and gains the hash
// of the whole, so that two long names never share one.
static void hashed_base(char base[BASE_MAX + 1], const char* head, size_t head_len, const char* whole)
{
    size_t room = BASE_MAX - 1 - HASH_DIGITS;
    if (head_len > room) head_len = room;
    snprintf(base, BASE_MAX + 1, "%.*s-%016llx", (int)head_len, head, (unsigned long long)fnv1a(whole));
}

// Beside the file: the file's own name.
static void base_beside(char base[BASE_MAX + 1], const char* path)
{
    const char* name = last_part(path);
    size_t n = strlen(name);
    if (n <= (size_t)BASE_MAX)
        memcpy(base, name, n + 1);
    else
        hashed_base(base, name, n, name);
}

// Elsewhere: the real path with each '/' written as '%'; when that holds a
// '%' already, or does not fit, its last bytes and the hash of the path.
static void base_elsewhere(char base[BASE_MAX + 1], const char* real)
{
    size_t n = strlen(real);
    const char* from = real;
    bool whole = n <= (size_t)BASE_MAX && !strchr(real, '%');
    if (!whole && n > (size_t)HASHED_TAIL) from = real + n - HASHED_TAIL;
    char form[BASE_MAX + 1];
    size_t len = strlen(from) < (size_t)BASE_MAX ? strlen(from) : BASE_MAX;
    for (size_t i = 0; i < len; i++) form[i] = from[i] == '/' ? '%' : from[i];
    form[len] = 0;
    if (whole)
        memcpy(base, form, len + 1);
    else
        hashed_base(base, form, len, real);
}

// A directory named by the environment, used only when it is absolute.
static const char* env_dir(const char* variable)
{
    const char* dir = getenv(variable);
    return dir && dir[0] == '/' ? dir : nullptr;
}

static size_t without_trailing_slashes(const char* dir)
{
    size_t n = strlen(dir);
    while (n > 1 && dir[n - 1] == '/') n--;
    return n;
}

static bool already_a_place(const Place* places, int n, const char* dir)
{
    size_t len = without_trailing_slashes(dir);
    for (int i = 0; i < n; i++)
        if (!places[i].beside && without_trailing_slashes(places[i].dir) == len && strncmp(places[i].dir, dir, len) == 0)
            return true;
    return false;
}

// Beside the file, $HOME, $TMPDIR, /tmp, in that order, each once.
static int keep_places(const ObjectFile& f, Place places[KEEP_PLACES])
{
    Place& beside = places[0];
    beside.dir = f.path;
    beside.dir_len = (size_t)(last_part(f.path) - f.path);
    beside.beside = true;
    base_beside(beside.base, f.path);
    int n = 1;
    for (const char* dir : {env_dir("HOME"), env_dir("TMPDIR"), "/tmp"}) {
        if (!dir || already_a_place(places, n, dir)) continue;
        Place& p = places[n++];
        p.dir = dir;
        p.dir_len = strlen(dir);
        p.beside = false;
        base_elsewhere(p.base, f.real_path);
    }
    return n;
}

static int open_place(const Place& p)
{
    if (p.beside) return open_parent(p.dir);
    return open(p.dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

static void kept_name(const Place& p, int i, char name[KEPT_NAME_SIZE])
{
    if (i == 0)
        snprintf(name, KEPT_NAME_SIZE, "%s.save", p.base);
    else
        snprintf(name, KEPT_NAME_SIZE, "%s.save.%d", p.base, i);
}

// The name as the user finds it: the directory as given, then the name.
static void show(const Place& p, const char* name, char shown[SHOWN_NAME_MAX])
{
    bool slash = !p.beside && p.dir[p.dir_len - 1] != '/';
    snprintf(shown, SHOWN_NAME_MAX, "%.*s%s%s", (int)p.dir_len, p.dir, slash ? "/" : "", name);
}

// The place as a failure names it: its directory, without a last '/'.
static void place_text(const Place& p, char text[PATH_MAX])
{
    size_t n = p.dir_len;
    while (n > 1 && p.dir[n - 1] == '/') n--;
    if (n == 0)
        snprintf(text, PATH_MAX, ".");
    else
        snprintf(text, PATH_MAX, "%.*s", (int)n, p.dir);
}

// The content into the new copy. The bytes beyond the first 6120 come from
// the open file while it is as loaded; when they cannot be had the copy
// holds the table alone, and *tail_error says why, for this place and the next.
static int write_copy(int fd, const ObjectFile& f, const RecordTable& t, int* tail_error)
{
    bool unread = false;
    int err = write_content(fd, f, t, *tail_error == 0, &unread);
    if (err && unread) {
        *tail_error = tail_as_loaded(f) ? SAVE_CHANGED : err;
        err = write_content(fd, f, t, false);
    }
    return err;
}

// Writes the copy into the directory; returns 0 and the name used, or an errno.
static int keep_in(int dir_fd, const Place& p, const ObjectFile& f, const RecordTable& t, int* tail_error,
                   char name[KEPT_NAME_SIZE])
{
    char temp[TEMP_NAME_MAX];
    int fd = create_hidden(dir_fd, "keep", temp);
    if (fd < 0) return errno;
    int err = write_copy(fd, f, t, tail_error);
    if (int close_err = close_file(fd)) err = err ? err : close_err;
    for (int i = 0; err == 0; i++) {
        if (i == KEPT_NAMES) {
            err = EEXIST;
            break;
        }
        kept_name(p, i, name);
        if (linkat(dir_fd, temp, dir_fd, name, 0) == 0) break;
        if (errno != EEXIST) err = errno;
    }
    unlinkat(dir_fd, temp, 0);  // the copy has its own name now, or is not worth keeping
    if (err == 0) sync_file(dir_fd);  // the copy is whole and there whatever this says
    return err;
}

bool keep_table(const ObjectFile& f, const RecordTable& t, KeptCopy& k)
{
    kept_copy_reset(k);
    Place places[KEEP_PLACES];
    int n = keep_places(f, places);
    int tail_error = f.tail_bytes > 0 ? tail_as_loaded(f) : 0;
    for (int i = 0; i < n; i++) {
        const Place& p = places[i];
        char name[KEPT_NAME_SIZE];
        int dir_fd = open_place(p);
        int err = dir_fd < 0 ? errno : keep_in(dir_fd, p, f, t, &tail_error, name);
        if (dir_fd >= 0) close_file(dir_fd);
        if (err == 0) {
            k.kept = true;
            show(p, name, k.name);
            k.tail_error = tail_error;
            k.tail_bytes = tail_error ? f.tail_bytes : 0;
            return true;
        }
        place_text(p, k.place[k.places]);
        k.place_error[k.places++] = err;
    }
    return false;
}

// ------------------------------------------------ an unfinished save's mark

static void marker_path(const KeptCopy& k, char path[SHOWN_NAME_MAX + sizeof UNFINISHED])
{
    snprintf(path, SHOWN_NAME_MAX + sizeof UNFINISHED, "%s%s", k.name, UNFINISHED);
}

int mark_unfinished(const ObjectFile& f, const KeptCopy& k)
{
    char path[SHOWN_NAME_MAX + sizeof UNFINISHED];
    marker_path(k, path);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    // For a person who finds it: which file the copy belongs to.
    int err = errno_of(fchmod(fd, 0600));
    if (err == 0) err = write_all(fd, (const uint8_t*)f.real_path, (long long)strlen(f.real_path), 0);
    if (err == 0) err = write_all(fd, (const uint8_t*)"\n", 1, (off_t)strlen(f.real_path));
    if (err == 0) err = sync_file(fd);
    if (int close_err = close_file(fd)) err = err ? err : close_err;
    int dir_fd = err ? -1 : open_parent(path);
    if (dir_fd >= 0) {
        err = sync_file(dir_fd);
        if (err == EINVAL) err = 0;  // a file system that cannot sync a directory
        close_file(dir_fd);
    } else if (err == 0) {
        err = errno;
    }
    if (err) unlink(path);
    return err;
}

void clear_unfinished(const KeptCopy& k)
{
    char path[SHOWN_NAME_MAX + sizeof UNFINISHED];
    marker_path(k, path);
    unlink(path);
}

// ------------------------------------------------------ copies kept earlier

// A directory this small is read in one pass, which costs less than the
// thousand look-ups of the names a copy may have; a larger one (by its size
// on ext4, xfs, btrfs and tmpfs alike, about 3,000 entries) costs no more
// than those look-ups, however many files it holds.
constexpr off_t SMALL_DIRECTORY = 64 * 1024;

static bool owned_regular_file(int dir_fd, const char* name, struct stat* st)
{
    return fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st->st_mode) && st->st_uid == geteuid();
}

static bool newer(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Into the newest few, newest first.
static void note_copy(EarlierCopies& e, const Place& p, const char* name, const struct timespec& written)
{
    int shown = e.count < EARLIER_SHOWN ? e.count : EARLIER_SHOWN;
    e.count++;
    int at = shown;
    while (at > 0 && newer(written, e.newest[at - 1].written)) at--;
    if (at == EARLIER_SHOWN) return;
    if (shown == EARLIER_SHOWN) shown--;
    memmove(&e.newest[at + 1], &e.newest[at], (size_t)(shown - at) * sizeof e.newest[0]);
    show(p, name, e.newest[at].name);
    e.newest[at].written = written;
}

// A name a copy of this file may have in the place: is it one, and is its
// save unfinished?
static void consider(EarlierCopies& e, const Place& p, int dir_fd, const char* name)
{
    struct stat st, mark_st;
    if (!owned_regular_file(dir_fd, name, &st)) return;
    note_copy(e, p, name, st.st_mtim);
    char mark[KEPT_NAME_SIZE + sizeof UNFINISHED];
    snprintf(mark, sizeof mark, "%s%s", name, UNFINISHED);
    // A mark is made after its copy: an older one was left beside an
    // earlier copy of the same name.
    if (owned_regular_file(dir_fd, mark, &mark_st) && !newer(st.st_mtim, mark_st.st_mtim) &&
        (!e.unfinished || newer(st.st_mtim, e.unfinished_save.written))) {
        e.unfinished = true;
        show(p, name, e.unfinished_save.name);
        e.unfinished_save.written = st.st_mtim;
    }
}

// Whether a directory entry is one of the place's names: BASE.save, or
// BASE.save.N with N from 1 to 999 written without a leading zero.
static bool is_kept_name(const Place& p, const char* entry)
{
    size_t n = strlen(p.base);
    if (strncmp(entry, p.base, n) != 0 || strncmp(entry + n, ".save", 5) != 0) return false;
    const char* rest = entry + n + 5;
    if (*rest == 0) return true;
    if (rest[0] != '.' || rest[1] < '1' || rest[1] > '9') return false;
    size_t digits = strspn(rest + 1, "0123456789");
    return digits <= 3 && rest[1 + digits] == 0;
}

// Closes dir_fd.
static void read_directory(EarlierCopies& e, const Place& p, int dir_fd)
{
    DIR* dir = fdopendir(dir_fd);
    if (!dir) {
        close_file(dir_fd);
        return;
    }
    while (const struct dirent* entry = readdir(dir))
        if (is_kept_name(p, entry->d_name)) consider(e, p, dirfd(dir), entry->d_name);
    closedir(dir);
}

static void look_up_names(EarlierCopies& e, const Place& p, int dir_fd)
{
    for (int i = 0; i < KEPT_NAMES; i++) {
        char name[KEPT_NAME_SIZE];
        kept_name(p, i, name);
        consider(e, p, dir_fd, name);
    }
    close_file(dir_fd);
}

void find_kept_copies(const ObjectFile& f, EarlierCopies& e)
{
    memset(&e, 0, sizeof e);
    Place places[KEEP_PLACES];
    int n = keep_places(f, places);
    for (int i = 0; i < n; i++) {
        int dir_fd = open_place(places[i]);
        struct stat st;
        if (dir_fd < 0) continue;
        if (fstat(dir_fd, &st) == 0 && st.st_size <= SMALL_DIRECTORY)
            read_directory(e, places[i], dir_fd);
        else
            look_up_names(e, places[i], dir_fd);
    }
}
