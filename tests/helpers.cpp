#include "tests/helpers.h"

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
    if (pipe(out) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out[1], 1);
        close(out[0]);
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
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, (size_t)n);
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}
