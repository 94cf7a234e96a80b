#include "tests/helpers.h"

#include <errno.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

RunResult run_kelmo(const std::vector<std::string>& args, const std::string& script, RunOptions options)
{
    // Scripts are small: the whole script waits in the pipe before the start.
    int keys[2];
    if (pipe(keys) != 0 || script.size() > 60000) abort();
    if (write(keys[1], script.data(), script.size()) != (ssize_t)script.size()) abort();
    close(keys[1]);
    int in_fd = keys[0];
    int out[2];
    if (options.on_terminal) {
        struct winsize ws = {SCREEN_ROWS, SCREEN_COLS, 0, 0};
        if (openpty(&out[0], &out[1], nullptr, nullptr, &ws) != 0) abort();
    } else if (pipe(out) != 0) {
        abort();
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out[1], 1);
        close(out[0]);
        for (const std::string& e : options.env) putenv((char*)e.c_str());
        if (options.file_size_limit >= 0) {
            struct rlimit rl = {(rlim_t)options.file_size_limit, (rlim_t)options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (options.as_nobody && getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        std::vector<char*> argv;
        argv.push_back((char*)KELMO_BINARY);
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(KELMO_BINARY, argv.data());
        _exit(126);
    }
    close(in_fd);
    close(out[1]);
    RunResult r;
    char buf[4096];
    ssize_t n;
    // A pseudo-terminal's reads end with EIO once the program has gone.
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) r.out.append(buf, (size_t)n);
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}
