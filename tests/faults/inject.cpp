// Test-only interposer, loaded with LD_PRELOAD: makes the Nth call of one
// file operation on a regular file fail with a chosen errno.
//
//   KELMO_FAULT=write:3:ENOSPC   the third write (write or pwrite) fails
//   KELMO_FAULT_FIRED=PATH       created when the fault was injected
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char fault_name[32];
static long fault_n = -1, calls;
static int fault_errno;

static void setup()
{
    static bool done;
    if (done) return;
    done = true;
    const char* fault = getenv("KELMO_FAULT");
    char err[32];
    if (!fault || sscanf(fault, "%31[^:]:%ld:%31s", fault_name, &fault_n, err) != 3) return;
    static const struct {
        const char* name;
        int value;
    } errnos[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EFBIG", EFBIG}, {"EINTR", EINTR}};
    for (const auto& e : errnos)
        if (strcmp(err, e.name) == 0) fault_errno = e.value;
}

static bool regular(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// True when this call is the one to fail.
static bool strike(const char* name, int fd)
{
    setup();
    if (fault_n < 0 || strcmp(name, fault_name) != 0 || !regular(fd)) return false;
    if (++calls != fault_n) return false;
    if (const char* fired = getenv("KELMO_FAULT_FIRED")) close(open(fired, O_WRONLY | O_CREAT, 0644));
    return true;
}

#define NEXT(name) reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name))

extern "C" {

ssize_t write(int fd, const void* buf, size_t n)
{
    if (strike("write", fd)) return errno = fault_errno, -1;
    return NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    if (strike("write", fd)) return errno = fault_errno, -1;
    return NEXT(pwrite)(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at)
{
    if (strike("write", fd)) return errno = fault_errno, -1;
    return NEXT(pwrite64)(fd, buf, n, at);
}

int posix_fallocate(int fd, off_t at, off_t n)
{
    if (strike("posix_fallocate", fd)) return fault_errno;
    return NEXT(posix_fallocate)(fd, at, n);
}

int posix_fallocate64(int fd, off64_t at, off64_t n)
{
    if (strike("posix_fallocate", fd)) return fault_errno;
    return NEXT(posix_fallocate64)(fd, at, n);
}

int ftruncate(int fd, off_t n)
{
    if (strike("ftruncate", fd)) return errno = fault_errno, -1;
    return NEXT(ftruncate)(fd, n);
}

int ftruncate64(int fd, off64_t n)
{
    if (strike("ftruncate", fd)) return errno = fault_errno, -1;
    return NEXT(ftruncate64)(fd, n);
}

int fsync(int fd)
{
    if (strike("fsync", fd)) return errno = fault_errno, -1;
    return NEXT(fsync)(fd);
}

int close(int fd)
{
    if (strike("close", fd)) {
        NEXT(close)(fd);  // as Linux does: the descriptor is gone whatever close says
        return errno = fault_errno, -1;
    }
    return NEXT(close)(fd);
}
}
