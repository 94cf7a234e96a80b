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
    int fd;          // the directory open, or -1
    int open_error;  // why it is not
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

static int open_place(const Place& p)
{
    if (p.beside) return open_parent(p.dir);
    return open(p.dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The same directory, however it was named.
static bool same_directory(const Place* places, int n, int fd)
{
    struct stat st, other;
    if (fstat(fd, &st) != 0) return false;
    for (int i = 0; i < n; i++)
        if (places[i].fd >= 0 && fstat(places[i].fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return true;
    return false;
}

// A directory that cannot be opened is known by its name alone.
static bool same_name(const Place* places, int n, const Place& p)
{
    size_t len = without_trailing_slashes(p.dir, p.dir_len);
    for (int i = 0; i < n; i++)
        if (without_trailing_slashes(places[i].dir, places[i].dir_len) == len && strncmp(places[i].dir, p.dir, len) == 0)
            return true;
    return false;
}

// Beside the file, $HOME, $TMPDIR, /tmp, in that order, each directory
// once, open. Close them with close_places.
static int open_places(const ObjectFile& f, Place places[KEEP_PLACES])
{
    int n = 0;
    for (const char* dir : {f.path, env_dir("HOME"), env_dir("TMPDIR"), "/tmp"}) {
        if (!dir) continue;
        Place& p = places[n];
        p.beside = n == 0;
        p.dir = dir;
        p.dir_len = p.beside ? (size_t)(last_part(dir) - dir) : strlen(dir);
        if (p.beside)
            base_beside(p.base, f.path);
        else
            base_elsewhere(p.base, f.real_path);
        p.fd = open_place(p);
        p.open_error = p.fd < 0 ? errno : 0;
        if (p.fd >= 0 ? same_directory(places, n, p.fd) : same_name(places, n, p)) {
            if (p.fd >= 0) close_file(p.fd);
            continue;
        }
        n++;
    }
    return n;
}

static void close_places(Place* places, int n)
{
    for (int i = 0; i < n; i++)
        if (places[i].fd >= 0) close_file(places[i].fd);
}

static void kept_name(const Place& p, int i, char name[KEPT_NAME_SIZE])
{
    if (i == 0)
        snprintf(name, KEPT_NAME_SIZE, "%s.save", p.base);
    else
        snprintf(name, KEPT_NAME_SIZE, "%s.save.%d", p.base, i);
}

static void mark_name(const char* copy, char mark[KEPT_NAME_SIZE + sizeof UNFINISHED])
{
    snprintf(mark, KEPT_NAME_SIZE + sizeof UNFINISHED, "%s%s", copy, UNFINISHED);
}

// The name as the user finds it: the directory as given, then the name.
// Returns where the name itself starts.
static int show(const Place& p, const char* name, char shown[SHOWN_NAME_MAX])
{
    bool slash = !p.beside && p.dir[p.dir_len - 1] != '/';
    snprintf(shown, SHOWN_NAME_MAX, "%.*s%s%s", (int)p.dir_len, p.dir, slash ? "/" : "", name);
    return (int)(p.dir_len + slash);
}

// The place as a failure names it: its directory, without a last '/'.
static void place_text(const Place& p, char text[PATH_MAX]) { directory_text(p.dir, p.dir_len, text); }

// A complete, synced hidden file gets its name, never over another file: a
// link, or where the file system has none, a rename that replaces nothing.
// EEXIST when the name is taken.
static int give_name(int dir_fd, const char* temp, const char* name)
{
    if (linkat(dir_fd, temp, dir_fd, name, 0) == 0) return 0;
    if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    return errno_of(renameat2(dir_fd, temp, dir_fd, name, RENAME_NOREPLACE));
}

// Something is there under the name already.
static bool name_taken(int dir_fd, const char* name)
{
    struct stat st;
    return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes the copy into the directory; returns 0 and the name used, or an
// errno. The name is one whose mark of an unfinished save is free too.
static int keep_in(int dir_fd, const Place& p, const ObjectFile& f, const RecordTable& t, int* tail_error,
                   char name[KEPT_NAME_SIZE])
{
    char temp[TEMP_NAME_MAX];
    int fd = create_hidden(dir_fd, "keep", temp);
    if (fd < 0) return hidden_file_failure(errno);
    int err = write_content_if_whole(fd, f, t, tail_error);
    if (int close_err = close_file(fd)) err = err ? err : close_err;
    // The first name free, its mark's name too; every one taken: EEXIST.
    int named = EEXIST;
    for (int i = 0; err == 0 && named == EEXIST && i < KEPT_NAMES; i++) {
        char mark[KEPT_NAME_SIZE + sizeof UNFINISHED];
        kept_name(p, i, name);
        mark_name(name, mark);
        if (!name_taken(dir_fd, mark)) named = give_name(dir_fd, temp, name);
    }
    if (err == 0) err = named;
    unlinkat(dir_fd, temp, 0);  // the copy has its own name now, or is not worth keeping
    // Its content is synced and its name is there: a directory that will not
    // sync does not make the copy less whole, and it is named all the same.
    if (err == 0) sync_directory(dir_fd);
    return err;
}

// No room for the whole copy, where the table alone may still fit.
static bool no_room(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

static bool keep_somewhere(const ObjectFile& f, const RecordTable& t, KeptCopy& k, Place* places, int n, int tail_error)
{
    k.places = 0;
    for (int i = 0; i < n; i++) {
        const Place& p = places[i];
        char name[KEPT_NAME_SIZE];
        int err = p.fd < 0 ? p.open_error : keep_in(p.fd, p, f, t, &tail_error, name);
        struct stat dir;
        if (err == 0 && fstat(p.fd, &dir) != 0) err = errno;
        if (err == 0) {
            k.kept = true;
            k.leaf = show(p, name, k.name);
            k.dir_dev = dir.st_dev;
            k.dir_ino = dir.st_ino;
            k.tail_error = tail_error;
            return true;
        }
        place_text(p, k.place[k.places]);
        k.place_error[k.places++] = err;
    }
    return false;
}

bool keep_table(const ObjectFile& f, const RecordTable& t, KeptCopy& k)
{
    kept_copy_reset(k);
    Place places[KEEP_PLACES];
    int n = open_places(f, places);
    int tail_error = f.tail_bytes > 0 ? tail_as_loaded(f) : 0;
    bool kept = keep_somewhere(f, t, k, places, n, tail_error);
    // Where no place had room for the whole copy, the edits go without the
    // bytes the file still holds beyond them.
    for (int i = 0; !kept && tail_error == 0 && f.tail_bytes > 0 && i < k.places; i++)
        if (no_room(k.place_error[i])) {
            tail_error = k.place_error[i];
            kept = keep_somewhere(f, t, k, places, n, tail_error);
        }
    close_places(places, n);
    return kept;
}

// ---------------------------------------------------- a copy once it is kept

int open_copy_directory(const KeptCopy& k)
{
    char dir[PATH_MAX];
    if (k.leaf >= (int)sizeof dir) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (k.leaf == 0)
        snprintf(dir, sizeof dir, ".");
    else
        snprintf(dir, sizeof dir, "%.*s", k.leaf, k.name);
    // Found again by its name, it must be the directory the copy went to:
    // a link swapped meanwhile must not take the mark or give the tail.
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != k.dir_dev || st.st_ino != k.dir_ino)) {
        close_file(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

int open_kept_copy(int dir_fd, const KeptCopy& k) { return openat(dir_fd, k.name + k.leaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

// Made like a copy, under a hidden name first: nothing already at the
// mark's name is ever opened, followed or written over.
int mark_unfinished(int dir_fd, const ObjectFile& f, const KeptCopy& k)
{
    char temp[TEMP_NAME_MAX], mark[KEPT_NAME_SIZE + sizeof UNFINISHED];
    mark_name(k.name + k.leaf, mark);
    int fd = create_hidden(dir_fd, "mark", temp);
    if (fd < 0) return hidden_file_failure(errno);
    // Which file the copy belongs to, for a person who finds it and for the
    // openings and saves that heed only the marks of their own file.
    size_t n = strlen(f.real_path);
    int err = write_all(fd, (const uint8_t*)f.real_path, (long long)n, 0);
    if (err == 0) err = write_all(fd, (const uint8_t*)"\n", 1, (off_t)n);
    if (err == 0) err = sync_file(fd);
    if (int close_err = close_file(fd)) err = err ? err : close_err;
    if (err == 0) err = give_name(dir_fd, temp, mark);
    unlinkat(dir_fd, temp, 0);
    if (err == 0 && (err = sync_directory(dir_fd)) != 0) unlinkat(dir_fd, mark, 0);
    return err;
}

void clear_unfinished(int dir_fd, const KeptCopy& k)
{
    char mark[KEPT_NAME_SIZE + sizeof UNFINISHED];
    mark_name(k.name + k.leaf, mark);
    unlinkat(dir_fd, mark, 0);
}

void remove_kept_copy(int dir_fd, const KeptCopy& k)
{
    clear_unfinished(dir_fd, k);
    unlinkat(dir_fd, k.name + k.leaf, 0);
}

void discard_kept_copy(KeptCopy& k)
{
    int dir_fd = k.kept ? open_copy_directory(k) : -1;
    if (dir_fd >= 0) {
        remove_kept_copy(dir_fd, k);
        close_file(dir_fd);
    }
    kept_copy_reset(k);
}

// ------------------------------------------------------ copies kept earlier

// A directory this small is read in one pass, which costs less than the
// thousand look-ups of the names a copy may have; a larger one (by its size
// on ext4, xfs, btrfs and tmpfs alike, about 3,000 entries) costs no more
// than those look-ups, however many files it holds.
constexpr off_t SMALL_DIRECTORY = 64 * 1024;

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

// Calls on(name) for each name in the place that a copy of this file may
// have and that is there, or may be. The entries are read into a buffer of
// its own: nothing is allocated, also when a save calls this.
template <typename On>
static void each_kept_name(const Place& p, On on)
{
    static char entries[1 << 15];
    struct stat st;
    if (fstat(p.fd, &st) == 0 && st.st_size <= SMALL_DIRECTORY && lseek(p.fd, 0, SEEK_SET) == 0) {
        ssize_t n;
        bool read_some = false;
        while ((n = getdents64(p.fd, entries, sizeof entries)) > 0) {
            read_some = true;
            for (ssize_t at = 0; at < n;) {
                const struct dirent64* entry = (const struct dirent64*)(entries + at);
                if (is_kept_name(p, entry->d_name)) on(entry->d_name);
                at += entry->d_reclen;
            }
        }
        // A read that failed half-way ends the search there: looking the
        // names up now would count the ones seen twice.
        if (n == 0 || read_some) return;
    }
    for (int i = 0; i < KEPT_NAMES; i++) {
        char name[KEPT_NAME_SIZE];
        kept_name(p, i, name);
        on(name);
    }
}

static bool owned_regular_file(int dir_fd, const char* name, struct stat* st)
{
    return fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st->st_mode) && st->st_uid == geteuid();
}

// A mark holds the real path of the file whose save it tells of, and a line
// end. Only one that names this file counts: a name it shares with the
// marks of this file's copies says nothing of which file it is. One that
// cannot be read is another's, and stays.
static bool marks_this_file(int dir_fd, const char* mark, const ObjectFile& f)
{
    struct stat st;
    if (!owned_regular_file(dir_fd, mark, &st)) return false;
    size_t n = strlen(f.real_path);
    if (st.st_size != (off_t)(n + 1)) return false;
    int fd = openat(dir_fd, mark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[PATH_MAX + 1];
    bool same = pread(fd, text, n + 1, 0) == (ssize_t)(n + 1) && memcmp(text, f.real_path, n) == 0 && text[n] == '\n';
    close_file(fd);
    return same;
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

// Is the name a copy of this file, and is its save unfinished?
static void consider(EarlierCopies& e, const ObjectFile& f, const Place& p, const char* name)
{
    struct stat st, mark_st;
    if (!owned_regular_file(p.fd, name, &st)) return;
    note_copy(e, p, name, st.st_mtim);
    char mark[KEPT_NAME_SIZE + sizeof UNFINISHED];
    mark_name(name, mark);
    // A mark is made after its copy: an older one was left beside an
    // earlier copy of the same name.
    if (owned_regular_file(p.fd, mark, &mark_st) && !newer(st.st_mtim, mark_st.st_mtim) &&
        (!e.unfinished || newer(st.st_mtim, e.unfinished_save.written)) && marks_this_file(p.fd, mark, f)) {
        e.unfinished = true;
        show(p, name, e.unfinished_save.name);
        e.unfinished_save.written = st.st_mtim;
    }
}

void find_kept_copies(const ObjectFile& f, EarlierCopies& e)
{
    memset(&e, 0, sizeof e);
    Place places[KEEP_PLACES];
    int n = open_places(f, places);
    for (int i = 0; i < n; i++)
        if (places[i].fd >= 0) each_kept_name(places[i], [&](const char* name) { consider(e, f, places[i], name); });
    close_places(places, n);
}

void clear_unfinished_marks(const ObjectFile& f)
{
    Place places[KEEP_PLACES];
    int n = open_places(f, places);
    for (int i = 0; i < n; i++)
        if (places[i].fd >= 0)
            each_kept_name(places[i], [&](const char* name) {
                char mark[KEPT_NAME_SIZE + sizeof UNFINISHED];
                mark_name(name, mark);
                if (marks_this_file(places[i].fd, mark, f)) unlinkat(places[i].fd, mark, 0);
            });
    close_places(places, n);
}
