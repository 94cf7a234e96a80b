// System calls for the file transfers, each answering 0 or an errno and
// retrying what a signal interrupted.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <sys/types.h>

#include <cstdint>

int errno_of(int result);
// Writes at the offset at, or with AT_ITS_PLACE where the descriptor stands
// (a pipe, a device).
constexpr off_t AT_ITS_PLACE = -1;
int write_all(int fd, const uint8_t* bytes, long long n, off_t at);

// What a copy goes onto: a new file, whose bytes never written read as zeros
// once its length is set, or bytes already there (a file written in place,
// or given back its old content), where every hole of the source is made
// again: punched, or written as zeros where the file system cannot punch.
enum CopyOnto { ONTO_NEW, ONTO_OLD };

// Copies n bytes from one file (or place) to another, the source's holes
// kept: only its data is read and written, found by SEEK_DATA and SEEK_HOLE
// (all of it is data where the file system cannot say). EIO when the source
// ends early, and then, or when a read or a seek in it fails, *unread is
// set. Within one file it runs front to back, so `to` must not lie beyond
// `from`.
int copy_bytes(int from_fd, off_t from, int to_fd, off_t to, long long n, CopyOnto onto, bool* unread = nullptr);
// Reserves room for n bytes of the file from at; a file system that cannot
// reserve still takes the writes.
int reserve(int fd, off_t at, off_t n);
// Reserves room in to_fd for what copy_bytes will write there: the source's
// data alone, so that a sparse file's copy stays sparse. *unread as there.
int reserve_copy(int from_fd, off_t from, int to_fd, off_t to, long long n, bool* unread = nullptr);
int set_length(int fd, off_t length);
int sync_file(int fd);
// A directory's entries to disk; a file system that cannot sync a directory
// (EINVAL) has nothing to sync.
int sync_directory(int dir_fd);
// On Linux a close that fails with EINTR has closed the descriptor all the
// same, so it is not retried.
int close_file(int fd);

// Opens a new file with a hidden name in the directory, exclusively and
// never through a symbolic link, mode 0600 whatever the umask; its name goes
// to name. EEXIST when every name it tries is taken.
constexpr int TEMP_NAME_MAX = 48;
int create_hidden(int dir_fd, const char* suffix, char name[TEMP_NAME_MAX]);
// A new file in the directory with no name yet, mode 0600, so that a run
// stopped before it is whole leaves nothing behind; -1 with errno, which is
// EOPNOTSUPP where no such file can be made and named later (create_hidden
// serves there). name_hidden gives it a hidden name: 0 or an errno.
int create_unnamed(int dir_fd);
int name_hidden(int dir_fd, int fd, const char* suffix, char name[TEMP_NAME_MAX]);

// The directory part of path ("" or up to its last '/') and its last part.
const char* last_part(const char* path);
// The length of a directory's name without its last '/'s ("/" stays).
size_t without_trailing_slashes(const char* dir, size_t n);
// A directory, the first n bytes of dir, as a message names it: without a
// last '/', and "." when it is empty (a path typed without one).
void directory_text(const char* dir, size_t n, char text[PATH_MAX]);
// The directory that holds path as typed, as a failure names it: without a
// last '/', "." for none. 0 or ENAMETOOLONG.
int parent_path(const char* path, char dir[PATH_MAX]);
// Opens the directory that holds path as typed.
int open_parent(const char* path);
// The path a replace writes to: path itself, or where its chain of symbolic
// links ends (a file that need not exist yet), so that the links go on
// naming the new file. 0, or ELOOP or ENAMETOOLONG.
int follow_links(const char* path, char real[PATH_MAX]);
