// A file written anew, in another's place or where none was: beside it
// with no name (or a hidden one), synced, named and renamed over it, the
// directory synced, so that the path names the old file or the new one
// whole, never a part of it. A symbolic link is followed, so that it goes
// on naming the file.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include "file/file_io.h"

struct NewFile {
    int fd;    // what is written to
    int dir;   // the directory it is named in; -1 where it is none of this (a FIFO, a device)
    bool unnamed;               // the new file has no name yet
    char temp[TEMP_NAME_MAX];   // else its hidden name
    const char* suffix;         // of the hidden name: what the file is
    char real[PATH_MAX];        // the path replaced: the one given, its links followed
};

void new_file_reset(NewFile& n);

// What a new file gets: 0666 less the umask. A file that replaces one
// takes that one's mode instead (its owner chose it).
mode_t new_file_mode();

// Why a new file could not be begun.
enum NewFileRefusal { NEW_FILE_READY, NEW_FILE_FAILED, NEW_FILE_NO_ROOM_IN_DIRECTORY };
struct NewFileStart {
    NewFileRefusal refusal;
    int error;  // the errno, unless ready
};

// The new file for path, with this mode; stat_error is what a stat of path
// said (ENOENT for nothing there), so that "DIR/" is refused with it.
NewFileStart open_new_file(const char* path, int stat_error, mode_t mode, const char* suffix, NewFile& n);

enum Naming { REPLACING, REPLACING_NOTHING };
// Synced, named and renamed to its path (REPLACING_NOTHING: only while
// nothing is there, else EEXIST), the directory synced; 0 or an errno. A
// failure before the rename leaves the old file, and removes the new one.
// With keep_open its descriptor stays open in fd for the caller, else it is
// closed (its close's failure is the write's).
int put_new_file(NewFile& n, Naming naming, bool keep_open);
// Closes a new file that is not to be, leaving nothing behind (real stays).
void drop_new_file(NewFile& n);
