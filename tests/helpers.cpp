#include "tests/helpers.h"

#include <errno.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

RunResult run_kelmo(const std::vector<std::string>& args, const std::string& script, RunOptions options)
{
    // A script that fits waits whole in a pipe before the start; a longer one
    // comes from a file.
    int in_fd;
    if (!options.keys_file.empty()) {
        in_fd = open(options.keys_file.c_str(), O_RDONLY);
    } else if (script.size() <= 60000) {
        int keys[2];
        if (pipe(keys) != 0 || write(keys[1], script.data(), script.size()) != (ssize_t)script.size()) abort();
        close(keys[1]);
        in_fd = keys[0];
    } else {
        char name[] = "/tmp/kelmo-keys-XXXXXX";
        in_fd = mkstemp(name);
        if (in_fd < 0 || write(in_fd, script.data(), script.size()) != (ssize_t)script.size()) abort();
        lseek(in_fd, 0, SEEK_SET);
        unlink(name);
    }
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
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    r.peak_rss_kb = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}
