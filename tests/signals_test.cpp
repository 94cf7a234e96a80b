// Signals that end the run when the program cannot get on with it: while a
// frame's write is blocked because the terminal stopped taking output.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>

#include <fstream>

#include "tests/editor_helpers.h"

static double seconds_now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Waits, up to a generous deadline, for what the check looks for.
template <class Check>
static bool eventually(Check check, double deadline_s = 30)
{
    double end = seconds_now() + deadline_s;
    while (seconds_now() < end) {
        if (check()) return true;
        usleep(2000);
    }
    return false;
}

// The system call the process is blocked in (-1 when it cannot be told).
static int blocked_in(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    int call = -1;
    f >> call;
    return call;
}

// What the screen of a pseudo-terminal shows so far.
static void take_output(int master, std::string& out)
{
    char buf[4096];
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, (size_t)n);
    }
}

TEST(Signals, ServedWhileTheTerminalTakesNoOutput)
{
    std::string dir = temp_dir(), path = dir + "/scene.obj", expected = dir + "/expected.obj";
    write_file(path, sample_scene());
    write_file(expected, sample_scene());
    const std::string edits = " " DOWN "7\r", stalled = INS;
    ASSERT_EQ(run_kelmo({expected}, edits + stalled + ESC "y").status, 0);  // what the kept copy must hold

    int keys[2], master, slave;
    ASSERT_EQ(pipe(keys), 0);
    struct winsize ws = {SCREEN_ROWS, SCREEN_COLS, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(keys[0], 0);
        dup2(slave, 1);
        close(keys[1]);
        close(master);
        execl(KELMO_BINARY, KELMO_BINARY, path.c_str(), (char*)nullptr);
        _exit(126);
    }
    close(keys[0]);
    close(slave);
    ASSERT_EQ(write(keys[1], edits.data(), edits.size()), (ssize_t)edits.size());
    std::string out;
    ASSERT_TRUE(eventually([&] {
        take_output(master, out);
        return out.find("7.00") != std::string::npos;
    })) << "the edit never showed";

    // Ctrl-S: the terminal stops its output, as a stalled link does. Once the
    // key is read, the frame it brings cannot be written, and the program
    // waits for the terminal (in write, or in poll for room to write).
    ASSERT_EQ(write(master, "\x13", 1), 1);
    ASSERT_EQ(write(keys[1], stalled.data(), stalled.size()), (ssize_t)stalled.size());
    const int SYS_WRITE = 1, SYS_POLL = 7;
    bool waiting = eventually([&] {
        int unread = -1, call = blocked_in(pid);
        return ioctl(keys[1], FIONREAD, &unread) == 0 && unread == 0 && (call == SYS_WRITE || call == SYS_POLL || call < 0);
    });
    EXPECT_TRUE(waiting) << "the key was never read";
    kill(pid, SIGTERM);

    int status = 0;
    bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    EXPECT_TRUE(ended) << "the signal was not served while the write was blocked";
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(read_file(path), sample_scene());
    EXPECT_EQ(read_file(path + ".save"), read_file(expected));
    ASSERT_EQ(write(master, "\x11", 1), 1);  // Ctrl-Q: output flows again
    close(keys[1]);
    close(master);
}
