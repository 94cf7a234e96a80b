// A save replaces the object file by its path, so a fuzzed file lives in a
// directory of its own, in memory where there is one (syncs cost nothing
// there), removed again when the fuzzer ends.
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

inline char* scratch_dir()
{
    static char dir[64];
    return dir;
}

// The file and whatever a save left beside it (kept copies of a failed save).
inline void remove_scratch()
{
    char* dir = scratch_dir();
    if (DIR* d = opendir(dir)) {
        char path[400];
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
                unlink(path);
            }
        closedir(d);
    }
    rmdir(dir);
}

inline const char* scratch_path()
{
    static char path[80];
    if (!path[0]) {
        char* dir = scratch_dir();
        snprintf(dir, 64, "/dev/shm/kelmo-fuzz-XXXXXX");
        if (!mkdtemp(dir)) {
            snprintf(dir, 64, "/tmp/kelmo-fuzz-XXXXXX");
            if (!mkdtemp(dir)) abort();
        }
        atexit(remove_scratch);
        snprintf(path, sizeof path, "%s/object", dir);
    }
    return path;
}
