// A save replaces the object file by its path, so a fuzzed file lives in a
// directory of its own, in memory where there is one (syncs cost nothing there).
#pragma once

#include <stdio.h>
#include <stdlib.h>

inline const char* scratch_path()
{
    static char path[64];
    if (!path[0]) {
        char dir[] = "/dev/shm/kelmo-fuzz-XXXXXX";
        char tmp_dir[] = "/tmp/kelmo-fuzz-XXXXXX";
        const char* made = mkdtemp(dir);
        if (!made) made = mkdtemp(tmp_dir);
        if (!made) abort();
        snprintf(path, sizeof path, "%s/object", made);
    }
    return path;
}
