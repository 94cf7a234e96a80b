// Loaded with LD_PRELOAD into the editor by the benchmarks: logs the size of
// every write to a terminal, one line each, to $KELMO_WRITE_LOG. One write
// is one frame: the editor sends each frame with a single write.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" ssize_t write(int fd, const void* buf, size_t n)
{
    using write_fn = ssize_t (*)(int, const void*, size_t);
    static write_fn next = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
    static int log_fd = -2;
    if (log_fd == -2) {
        const char* path = getenv("KELMO_WRITE_LOG");
        log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    ssize_t r = next(fd, buf, n);
    if (log_fd >= 0 && fd != log_fd && isatty(fd) && r > 0) {
        char line[32];
        int len = snprintf(line, sizeof line, "%zd\n", r);
        next(log_fd, line, (size_t)len);
    }
    return r;
}
