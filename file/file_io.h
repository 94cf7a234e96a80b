// System calls for the file transfers, each answering 0 or an errno and
// retrying what a signal interrupted.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include <cstdint>

int errno_of(int result);
// Writes at the offset at, or with AT_ITS_PLACE where the descriptor stands
// (a pipe, a device).
constexpr off_t AT_ITS_PLACE = -1;
int write_all(int fd, const uint8_t* bytes, long long n, off_t at);
// Copies n bytes from one file (or place) to another; EIO when the source
// ends early, and then, or when a read fails, *unread is set. Within one
// file it runs front to back, so `to` must not lie beyond `from`.
int copy_bytes(int from_fd, off_t from, int to_fd, off_t to, long long n, bool* unread = nullptr);
// Reserves room for the file's first length bytes; a file system that cannot
// reserve still takes the writes.
int reserve(int fd, off_t length);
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
// to name.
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
// The directory that holds path as typed, as a failure names it: without a
// last '/', "." for none. 0 or ENAMETOOLONG.
int parent_path(const char* path, char dir[PATH_MAX]);
// Opens the directory that holds path as typed.
int open_parent(const char* path);
// The path a replace writes to: path itself, or where its chain of symbolic
// links ends (a file that need not exist yet), so that the links go on
// naming the new file. 0, or ELOOP or ENAMETOOLONG.
int follow_links(const char* path, char real[PATH_MAX]);
