// Test-only interposer, loaded with LD_PRELOAD: makes the Nth call of one
// file operation fail with a chosen errno, or kills the process there.
//
//   KELMO_FAULT=write:3:ENOSPC   the third write (write, pwrite) fails
//   KELMO_FAULT=rename:1:KILL    SIGKILL at the first rename, before it is done
//   KELMO_FAULT=link:1:TOUCH     at the first link, another program's touch of
//                                KELMO_FAULT_TOUCH (its mtime set back), then the link
//   KELMO_FAULT=read:2+:TOUCH    the same at the second read and at every one after it
//   KELMO_FAULT_FIRED=PATH       created when the fault struck; it holds one
//                                line: the name, what the call worked on
//                                ("file", "directory" or the path) and
//                                "after-rename" once a rename has succeeded
//
// Calls counted, by name (a save's every step, and nothing the terminal or
// the load's open of the object file does):
//   open       open, open64, openat, openat64 whose flags hold O_CREAT or O_DIRECTORY
//   read       read, pread, pread64 of a regular file
//   write      write, pwrite, pwrite64 of a regular file
//   copy       copy_file_range, sendfile, sendfile64 (the kernel's copying from file to file)
//   seek       lseek, lseek64 of a regular file asking for its data or holes (SEEK_DATA, SEEK_HOLE)
//   fallocate  posix_fallocate, posix_fallocate64, fallocate, fallocate64
//   ftruncate  ftruncate, ftruncate64
//   fsync      fsync, fdatasync of a regular file or a directory
//   rename     rename, renameat, renameat2
//   link       link, linkat
//   close      close of a regular file or a directory
//   close-stdout  close of descriptor 1, standard output, whatever it is
//   unlink     unlink, unlinkat
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

constexpr int KILL = -1;   // the actions that are no errno
constexpr int TOUCH = -2;

static char fault_name[32];
static long fault_n = -1, calls;
static bool from_then_on;  // every call from the Nth on, not the Nth alone
static int fault_action;
static bool renamed;  // a rename has succeeded in this process

static void setup()
{
    static bool done;
    if (done) return;
    done = true;
    const char* fault = getenv("KELMO_FAULT");
    char action[32], plus[2] = "";
    if (!fault || (sscanf(fault, "%31[^:]:%ld:%31s", fault_name, &fault_n, action) != 3 &&
                   sscanf(fault, "%31[^:]:%ld%1[+]:%31s", fault_name, &fault_n, plus, action) != 4))
        return;
    from_then_on = plus[0] == '+';
    static const struct {
        const char* name;
        int value;
    } actions[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EFBIG", EFBIG}, {"EINTR", EINTR},
                   {"EPERM", EPERM},   {"EACCES", EACCES}, {"EINVAL", EINVAL}, {"EOPNOTSUPP", EOPNOTSUPP},
                   {"KILL", KILL},     {"TOUCH", TOUCH}};
    for (const auto& a : actions)
        if (strcmp(action, a.name) == 0) {
            fault_action = a.value;
            return;
        }
    fault_n = -1;  // an action not known strikes nothing
}

enum Kind { ANY, FILES, FILES_AND_DIRECTORIES };

static const char* kind_of(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return "other";
    return S_ISREG(st.st_mode) ? "file" : S_ISDIR(st.st_mode) ? "directory" : "other";
}

static bool counted(const char* kind, Kind wanted)
{
    if (wanted == ANY) return true;
    if (strcmp(kind, "file") == 0) return true;
    return wanted == FILES_AND_DIRECTORIES && strcmp(kind, "directory") == 0;
}

// Leaves the mark by system calls of its own, which nothing here counts.
static void mark_fired(const char* what)
{
    const char* fired = getenv("KELMO_FAULT_FIRED");
    if (!fired) return;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, fired, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[4200];
    int n = snprintf(line, sizeof line, "%s %s%s\n", fault_name, what, renamed ? " after-rename" : "");
    if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
    if (syscall(SYS_write, fd, line, (size_t)n) < 0) {}
    syscall(SYS_close, fd);
}

// True when this call is the one to fail; with KILL it never returns.
static bool strike(const char* name, const char* what)
{
    setup();
    if (fault_n < 0 || strcmp(name, fault_name) != 0) return false;
    if (++calls != fault_n && !(from_then_on && calls > fault_n)) return false;
    mark_fired(what);
    if (fault_action == KILL) {
        syscall(SYS_kill, getpid(), SIGKILL);
        for (;;) pause();
    }
    if (fault_action == TOUCH) {
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        if (const char* path = getenv("KELMO_FAULT_TOUCH")) syscall(SYS_utimensat, AT_FDCWD, path, times, 0);
        return false;  // and the call goes on
    }
    return true;
}

static bool strike_fd(const char* name, int fd, Kind wanted)
{
    setup();
    if (fault_n < 0 || strcmp(name, fault_name) != 0) return false;
    const char* kind = kind_of(fd);
    return counted(kind, wanted) && strike(name, kind);
}

static int fail(int result = -1) { return errno = fault_action, result; }

#define NEXT(name) reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name))

// The mode argument is there only when the flags ask to create a file.
#define MODE_ARG(flags)                                                \
    mode_t mode = 0;                                                   \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                           \
        va_list ap;                                                    \
        va_start(ap, flags);                                           \
        mode = (mode_t)va_arg(ap, int);                                \
        va_end(ap);                                                    \
    }

static bool strike_open(int flags, const char* path)
{
    return (flags & (O_CREAT | O_DIRECTORY)) && strike("open", path);
}

extern "C" {

int open(const char* path, int flags, ...)
{
    MODE_ARG(flags);
    if (strike_open(flags, path)) return fail();
    return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    MODE_ARG(flags);
    if (strike_open(flags, path)) return fail();
    return NEXT(open64)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    MODE_ARG(flags);
    if (strike_open(flags, path)) return fail();
    return NEXT(openat)(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    MODE_ARG(flags);
    if (strike_open(flags, path)) return fail();
    return NEXT(openat64)(dir, path, flags, mode);
}

ssize_t read(int fd, void* buf, size_t n)
{
    if (strike_fd("read", fd, FILES)) return fail();
    return NEXT(read)(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at)
{
    if (strike_fd("read", fd, FILES)) return fail();
    return NEXT(pread)(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t at)
{
    if (strike_fd("read", fd, FILES)) return fail();
    return NEXT(pread64)(fd, buf, n, at);
}

ssize_t write(int fd, const void* buf, size_t n)
{
    if (strike_fd("write", fd, FILES)) return fail();
    return NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    if (strike_fd("write", fd, FILES)) return fail();
    return NEXT(pwrite)(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at)
{
    if (strike_fd("write", fd, FILES)) return fail();
    return NEXT(pwrite64)(fd, buf, n, at);
}

ssize_t copy_file_range(int from, loff_t* from_at, int to, loff_t* to_at, size_t n, unsigned flags)
{
    if (strike_fd("copy", to, FILES)) return fail();
    return NEXT(copy_file_range)(from, from_at, to, to_at, n, flags);
}

ssize_t sendfile(int to, int from, off_t* from_at, size_t n)
{
    if (strike_fd("copy", to, FILES)) return fail();
    return NEXT(sendfile)(to, from, from_at, n);
}

ssize_t sendfile64(int to, int from, off64_t* from_at, size_t n)
{
    if (strike_fd("copy", to, FILES)) return fail();
    return NEXT(sendfile64)(to, from, from_at, n);
}

// Only the questions of where data and holes are: other seeks are no step
// of a save's.
static bool strike_seek(int fd, int whence) { return (whence == SEEK_DATA || whence == SEEK_HOLE) && strike_fd("seek", fd, FILES); }

off_t lseek(int fd, off_t at, int whence)
{
    if (strike_seek(fd, whence)) return fail();
    return NEXT(lseek)(fd, at, whence);
}

off64_t lseek64(int fd, off64_t at, int whence)
{
    if (strike_seek(fd, whence)) return fail();
    return NEXT(lseek64)(fd, at, whence);
}

// posix_fallocate gives the error as its result, errno untouched.
int posix_fallocate(int fd, off_t at, off_t n)
{
    if (strike_fd("fallocate", fd, ANY)) return fault_action;
    return NEXT(posix_fallocate)(fd, at, n);
}

int posix_fallocate64(int fd, off64_t at, off64_t n)
{
    if (strike_fd("fallocate", fd, ANY)) return fault_action;
    return NEXT(posix_fallocate64)(fd, at, n);
}

int fallocate(int fd, int mode, off_t at, off_t n)
{
    if (strike_fd("fallocate", fd, ANY)) return fail();
    return NEXT(fallocate)(fd, mode, at, n);
}

int fallocate64(int fd, int mode, off64_t at, off64_t n)
{
    if (strike_fd("fallocate", fd, ANY)) return fail();
    return NEXT(fallocate64)(fd, mode, at, n);
}

int ftruncate(int fd, off_t n)
{
    if (strike_fd("ftruncate", fd, ANY)) return fail();
    return NEXT(ftruncate)(fd, n);
}

int ftruncate64(int fd, off64_t n)
{
    if (strike_fd("ftruncate", fd, ANY)) return fail();
    return NEXT(ftruncate64)(fd, n);
}

int fsync(int fd)
{
    if (strike_fd("fsync", fd, FILES_AND_DIRECTORIES)) return fail();
    return NEXT(fsync)(fd);
}

int fdatasync(int fd)
{
    if (strike_fd("fsync", fd, FILES_AND_DIRECTORIES)) return fail();
    return NEXT(fdatasync)(fd);
}

// A rename that worked is remembered: a fault after it strikes a file that
// already shows the new content.
static int renamed_if(int result)
{
    if (result == 0) renamed = true;
    return result;
}

int rename(const char* from, const char* to)
{
    if (strike("rename", to)) return fail();
    return renamed_if(NEXT(rename)(from, to));
}

int renameat(int from_dir, const char* from, int to_dir, const char* to)
{
    if (strike("rename", to)) return fail();
    return renamed_if(NEXT(renameat)(from_dir, from, to_dir, to));
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)
{
    if (strike("rename", to)) return fail();
    return renamed_if(NEXT(renameat2)(from_dir, from, to_dir, to, flags));
}

int link(const char* from, const char* to)
{
    if (strike("link", to)) return fail();
    return NEXT(link)(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    if (strike("link", to)) return fail();
    return NEXT(linkat)(from_dir, from, to_dir, to, flags);
}

int unlink(const char* path)
{
    if (strike("unlink", path)) return fail();
    return NEXT(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    if (strike("unlink", path)) return fail();
    return NEXT(unlinkat)(dir, path, flags);
}

int close(int fd)
{
    if ((fd == STDOUT_FILENO && strike("close-stdout", "standard output")) || strike_fd("close", fd, FILES_AND_DIRECTORIES)) {
        NEXT(close)(fd);  // as Linux does: the descriptor is gone whatever close says
        return fail();
    }
    return NEXT(close)(fd);
}
}
