// The program run on a pseudo-terminal of 80x25 that the test plays: it
// sends what a terminal would, and reads all the program writes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/helpers.h"

struct PtyProgram {
    int master = -1;
    pid_t pid = -1;
    std::string seen;  // everything the program sent

    explicit PtyProgram(const std::string& file)
    {
        struct winsize ws = {25, 80, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            execl(program_path(false), "kelmo", file.c_str(), (char*)nullptr);
            _exit(127);
        }
    }
    ~PtyProgram()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
    }
    void send(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    // Reads until text has been seen after position from (a generous deadline).
    bool wait_for(const std::string& text, size_t from = 0)
    {
        for (int i = 0; i < 1000 && seen.find(text, from) == std::string::npos; i++) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, (size_t)n);
        }
        return seen.find(text, from) != std::string::npos;
    }
    // Drains what is there, so that the program is never held by a full pty.
    void drain()
    {
        char buf[4096];
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            seen.append(buf, (size_t)n);
        }
    }
    // The exit status, once the program has ended (a generous deadline).
    int status()
    {
        int st;
        for (int i = 0; i < 2000; i++) {
            drain();
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                drain();
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            usleep(10000);
        }
        return -1;
    }
};

// How often text occurs in what the program sent from position from on.
inline int occurrences(const std::string& seen, const std::string& text, size_t from = 0)
{
    int n = 0;
    for (size_t at = seen.find(text, from); at != std::string::npos; at = seen.find(text, at + text.size())) n++;
    return n;
}

// What the program asks a terminal at its first key, and how a terminal that
// takes the keyboard protocol and one that does not answer.
const std::string QUERY = "\x1b[?u\x1b[c", PUSH = "\x1b[>1u", POP = "\x1b[<u";
const std::string TAKES = "\x1b[?0u\x1b[?62;22c", DOES_NOT = "\x1b[?62;22c";

// A terminal that has answered, the help page past and the table shown.
inline void start(PtyProgram& t, const std::string& answer, const std::string& typed_before = "")
{
    ASSERT_TRUE(t.wait_for(QUERY)) << "the program asked nothing";
    if (!typed_before.empty()) t.send(typed_before);
    t.send(answer);
    if (typed_before.empty()) t.send(" ");
    ASSERT_TRUE(t.wait_for("PLANE Point Location"));
}
