// System calls for the file transfers, each answering 0 or an errno and
// retrying what a signal interrupted.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <sys/types.h>

#include <cstdint>

int errno_of(int result);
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
// to name. EEXIST when every name it tries is taken.
constexpr int TEMP_NAME_MAX = 48;
int create_hidden(int dir_fd, const char* suffix, char name[TEMP_NAME_MAX]);

// The directory part of path ("" or up to its last '/') and its last part.
const char* last_part(const char* path);
// The length of a directory's name without its last '/'s ("/" stays).
size_t without_trailing_slashes(const char* dir, size_t n);
// A directory, the first n bytes of dir, as a message names it: without a
// last '/', and "." when it is empty (a path typed without one).
void directory_text(const char* dir, size_t n, char text[PATH_MAX]);
// Opens the directory that holds path as typed.
int open_parent(const char* path);
