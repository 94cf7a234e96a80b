#include "tests/helpers.h"

#include <errno.h>
#include <signal.h>

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <time.h>

#include "tests/vt.h"

// The build directory may lie where nobody cannot enter (a checkout under
// /root, a private temporary folder): nobody runs a copy of the program in a
// directory of its own in test_tmp(), where it can reach it.
static std::string nobody_copy_dir;

static void remove_nobody_copy() { remove_tree(nobody_copy_dir); }

const char* program_path(bool as_nobody)
{
    if (!as_nobody || getuid() != 0) return KELMO_BINARY;
    static std::string copy;
    if (copy.empty()) {
        std::string dir = test_tmp() + "/kelmo-bin-XXXXXX";
        if (!mkdtemp(&dir[0]) || chmod(dir.c_str(), 0755) != 0) abort();
        nobody_copy_dir = dir;
        copy = nobody_copy_dir + "/kelmo";
        write_file(copy, read_file(KELMO_BINARY));
        if (chmod(copy.c_str(), 0755) != 0) abort();
        atexit(remove_nobody_copy);
    }
    return copy.c_str();
}

struct Started {
    pid_t pid;
    int out_fd;  // the program's standard output, read end (or pseudo-terminal master)
    int err_fd;  // a file that takes its standard error, or -1
};

// A file, not a pipe: what the program writes there never waits for the test.
static int stderr_file()
{
    char name[] = "/tmp/kelmo-stderr-XXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) abort();
    unlink(name);
    return fd;
}

static Started start(const std::vector<std::string>& args, int in_fd, const RunOptions& options)
{
    int out[2];
    if (options.on_terminal) {
        struct winsize ws = {SCREEN_ROWS, SCREEN_COLS, 0, 0};
        if (openpty(&out[0], &out[1], nullptr, nullptr, &ws) != 0) abort();
    } else if (pipe(out) != 0) {
        abort();
    }
    const char* binary = program_path(options.as_nobody);
    int err_fd = options.capture_stderr ? stderr_file() : -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out[1], 1);
        if (!options.stdout_file.empty()) {
            int fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(124);
            close(fd);
        }
        if (err_fd >= 0) dup2(err_fd, 2);
        close(out[0]);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(124);
        for (const std::string& e : options.env) putenv((char*)e.c_str());
        if (options.file_size_limit >= 0) {
            struct rlimit rl = {(rlim_t)options.file_size_limit, (rlim_t)options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        umask(options.umask);
        if (options.before_exec) options.before_exec();
        if (options.as_nobody && getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        std::vector<char*> argv;
        argv.push_back((char*)binary);
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(binary, argv.data());
        _exit(126);
    }
    close(in_fd);
    close(out[1]);
    return {pid, out[0], err_fd};
}

// Reads what is left of the output, then waits for the program.
static RunResult finish(const Started& s, RunResult r)
{
    char buf[4096];
    ssize_t n;
    // A pseudo-terminal's reads end with EIO once the program has gone.
    while ((n = read(s.out_fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) r.out.append(buf, (size_t)n);
    close(s.out_fd);
    int status;
    struct rusage usage;
    wait4(s.pid, &status, 0, &usage);
    r.peak_rss_kb = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (s.err_fd >= 0) {
        for (off_t at = 0; (n = pread(s.err_fd, buf, sizeof buf, at)) > 0; at += n) r.err.append(buf, (size_t)n);
        close(s.err_fd);
    }
    return r;
}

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
    return finish(start(args, in_fd, options), RunResult{});
}

static bool shows(const std::string& out, bool on_terminal, const std::string& text)
{
    if (!on_terminal) return out.find(text) != std::string::npos;
    Vt vt;
    vt.feed(out);
    for (int row = 1; row <= SCREEN_ROWS; row++)
        if (vt.text(row).find(text) != std::string::npos) return true;
    return false;
}

// Reads the output into out until it shows text; false when the program ended
// or the deadline passed first.
static bool read_until(int fd, std::string& out, bool on_terminal, const std::string& text)
{
    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    while (!shows(out, on_terminal, text)) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left_ms = 60000 - ((now.tv_sec - t0.tv_sec) * 1000 + (now.tv_nsec - t0.tv_nsec) / 1000000);
        if (left_ms <= 0) return false;
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, (int)left_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out.append(buf, (size_t)n);
    }
    return true;
}

RunResult run_kelmo_steps(const std::vector<std::string>& args, const std::vector<KeyStep>& steps, RunOptions options)
{
    signal(SIGPIPE, SIG_IGN);  // keys sent after the program has gone must not end the test
    int keys[2];
    if (pipe2(keys, O_CLOEXEC) != 0) abort();
    int in_fd = dup(keys[0]);  // without close-on-exec: the program's standard input
    close(keys[0]);
    Started s = start(args, in_fd, options);
    RunResult r{};
    for (const KeyStep& step : steps) {
        if (!step.wait_for.empty() && !read_until(s.out_fd, r.out, options.on_terminal, step.wait_for)) {
            r.missing = step.wait_for;
            kill(s.pid, SIGKILL);
            break;
        }
        if (step.act) step.act(s.pid);
        if (!step.keys.empty() && write(keys[1], step.keys.data(), step.keys.size()) < 0) break;
    }
    close(keys[1]);
    return finish(s, r);
}

std::vector<std::string> dir_entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

void remove_tree(const std::string& dir)
{
    for (const std::string& name : dir_entries(dir)) {
        std::string p = dir + "/" + name;
        struct stat st;
        if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            remove_tree(p);
        else
            unlink(p.c_str());
    }
    rmdir(dir.c_str());
}
