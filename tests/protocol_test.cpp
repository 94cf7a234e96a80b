// The keyboard protocol on a pseudo-terminal that answers as a terminal
// that takes it, and as one that does not: the question at the start, its
// answers never keys, Esc at once, every key in its protocol form, and the
// mode given back on every way out.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <thread>

#include "console/keys.h"
#include "tests/editor_helpers.h"
#include "tests/pty_program.h"

TEST(KeyboardProtocol, TakenEscActsAndTheModeIsGivenBackAtTheExit)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    write_file(file, plane(1) + sphere(2));
    PtyProgram t(file);
    start(t, TAKES);
    size_t pushed = t.seen.find(PUSH);
    ASSERT_NE(pushed, std::string::npos) << "flag 1 not pushed";
    EXPECT_LT(t.seen.find(QUERY), pushed);
    // The keys in the protocol's forms: the legacy ones stay, Esc is CSI 27 u,
    // Ctrl-C and Ctrl-\ change nothing, Enter stays a carriage return.
    t.send("\x1b[B" "\x1b[99;5u" "\x1b[92;5u" "4" "\r" "\x1b[27u");
    ASSERT_TRUE(t.wait_for("Save file before exit"));
    t.send("y");
    EXPECT_EQ(t.status(), 0);
    size_t popped = t.seen.rfind(POP);
    ASSERT_NE(popped, std::string::npos) << "the mode was not given back";
    EXPECT_GT(popped, t.seen.find("Changes have been saved"));
    EXPECT_EQ(real_of(read_file(file), 0, 3), 4);  // the plane's Point x
    EXPECT_EQ(t.seen.find(PUSH, pushed + 1), std::string::npos) << "pushed twice";
    remove_tree(dir);
}

TEST(KeyboardProtocol, NotTakenEverythingAsBefore)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    write_file(file, plane(1));
    PtyProgram t(file);
    start(t, DOES_NOT);
    t.send("\x1b");  // a lone Esc, told apart by its time-out
    ASSERT_TRUE(t.wait_for("File not modified"));
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.seen.find(PUSH), std::string::npos);
    EXPECT_EQ(t.seen.find(POP), std::string::npos);
    remove_tree(dir);
}

// A key typed before the answers came is kept for the help page, which it
// passes; the answers reach the editor as no key, a late protocol answer neither.
TEST(KeyboardProtocol, KeysTypedDuringTheQuestionAreKept)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    for (const std::string& answer : {TAKES, DOES_NOT}) {
        write_file(file, plane(1) + plane(2));
        PtyProgram t(file);
        start(t, answer, " ");
        t.send("\x1b[?0u" "\x1b[B\x1b[B" "7\r");
        t.send(answer == TAKES ? "\x1b[27u" : "\x1b");
        ASSERT_TRUE(t.wait_for("Save file before exit")) << answer;
        t.send("y");
        EXPECT_EQ(t.status(), 0);
        std::string bytes = read_file(file);
        EXPECT_EQ(real_of(bytes, 0, 3), 0) << answer;  // the first untouched
        EXPECT_EQ(real_of(bytes, 1, 3), 7) << answer;  // the second plane's Point x
    }
    remove_tree(dir);
}

// Every way out gives the mode back: a signal that ends the run, the
// terminal hanging up, and Ctrl-Z (which pushes it again on the way back).
TEST(KeyboardProtocol, GivenBackOnEveryWayOut)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        write_file(file, plane(1));
        PtyProgram t(file);
        start(t, TAKES);
        size_t pushed = t.seen.find(PUSH);
        ASSERT_NE(pushed, std::string::npos);
        kill(t.pid, sig);
        EXPECT_EQ(t.status(), 128 + sig) << sig;
        EXPECT_NE(t.seen.find(POP, pushed), std::string::npos) << "signal " << sig;
    }
    write_file(file, plane(1));
    PtyProgram t(file);
    start(t, TAKES);
    size_t pushed = t.seen.find(PUSH);
    t.send("\x1b[122;5u");  // Ctrl-Z in the protocol's form
    ASSERT_TRUE(t.wait_for(POP, pushed)) << "not given back before the suspension";
    size_t popped = t.seen.find(POP, pushed);
    // No shell's job control here: the stop is not kept, and the run goes on.
    kill(t.pid, SIGCONT);
    ASSERT_TRUE(t.wait_for(PUSH, popped)) << "not pushed again after it";
    t.send("\x1b[27u");
    ASSERT_TRUE(t.wait_for("File not modified"));
    EXPECT_EQ(t.status(), 0);
    remove_tree(dir);
}

// The console itself on a pseudo-terminal of 80x25 that shows its screen
// and gives its keys. No echo of what is typed before the console's own raw
// mode: only the console's bytes come back.
static void open_console_on_pty(int* master, int* slave)
{
    struct winsize ws = {25, 80, 0, 0};
    if (openpty(master, slave, nullptr, nullptr, &ws) != 0) abort();
    struct termios modes;
    tcgetattr(*slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(*slave, TCSANOW, &modes);
    con_open(*slave, *slave);
}

// What the console has sent to the terminal so far.
static std::string sent_to(int master)
{
    std::string sent;
    char buf[256];
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        sent.append(buf, (size_t)n);
    }
    return sent;
}

// In the console itself: keys typed before the answers come back in their
// order once the answers are in, and the mode is pushed then popped.
TEST(KeyboardProtocol, KeysTypedBeforeTheAnswersComeInOrder)
{
    for (const std::string& answer : {TAKES, DOES_NOT}) {
        int master, slave;
        open_console_on_pty(&master, &slave);
        std::string typed = "ab\x1b[B" "c" + answer + "\x1b[27u";
        ASSERT_EQ(write(master, typed.data(), typed.size()), (ssize_t)typed.size());
        EXPECT_EQ(con_getkey(), 'a') << answer;
        EXPECT_EQ(con_getkey(), 'b');
        EXPECT_EQ(con_getkey(), extended_key(SCAN_DOWN));
        EXPECT_EQ(con_getkey(), 'c');
        EXPECT_EQ(con_getkey(), KEY_ESC);  // at once where taken; the same key either way
        con_restore();
        std::string sent = sent_to(master);
        EXPECT_EQ(sent.find(QUERY), 0u) << "asked first";
        if (answer == TAKES)
            EXPECT_EQ(sent, QUERY + PUSH + POP);
        else
            EXPECT_EQ(sent, QUERY);
        close(master);
        close(slave);
    }
}

// While the terminal is asked, an Esc is told from Alt by its own wait, not
// the question's: Esc and a key typed well after it are two keys.
TEST(KeyboardProtocol, EscDuringTheQuestionIsEsc)
{
    int master, slave;
    open_console_on_pty(&master, &slave);
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    std::thread typist([&] {
        // Once the ESC has been read, three times its wait later, inside the question's.
        int unread = 1;
        for (int i = 0; i < 20000 && unread > 0; i++) {
            if (ioctl(slave, FIONREAD, &unread) != 0) break;
            usleep(100);
        }
        usleep(3 * ESC_TIMEOUT_MS * 1000);
        if (write(master, " ", 1) != 1) abort();
    });
    EXPECT_EQ(con_getkey(), KEY_ESC);
    EXPECT_EQ(con_getkey(), ' ');
    typist.join();
    con_restore();
    close(master);
    close(slave);
}

// Many keys typed before the answers (more than the console holds while it
// waits): the keys go on in order, and the protocol still goes on with the
// answer behind them; a terminal that answers nothing costs the wait once,
// and the editor works as on one that does not take the protocol.
TEST(KeyboardProtocol, ManyKeysAheadAndASilentTerminal)
{
    std::string dir = temp_dir(), file = dir + "/s.obj";
    write_file(file, plane(1));
    {
        PtyProgram t(file);
        ASSERT_TRUE(t.wait_for(QUERY));
        t.send(std::string(7, ' ') + TAKES);
        ASSERT_TRUE(t.wait_for(PUSH)) << "the answer behind the keys was not heard";
        ASSERT_TRUE(t.wait_for("PLANE Point Location"));
        t.send("\x1b[27u");
        ASSERT_TRUE(t.wait_for("File not modified"));
        EXPECT_EQ(t.status(), 0);
    }
    PtyProgram t(file);
    ASSERT_TRUE(t.wait_for(QUERY));
    t.send(" ");  // and no answer at all
    ASSERT_TRUE(t.wait_for("PLANE Point Location"));
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for("File not modified"));
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.seen.find(PUSH), std::string::npos);
    remove_tree(dir);
}

// A terminal that answers nothing at first: a key typed ahead is not held
// for long (the answers here come well after the wait, which must be over by
// then), and the answers that come later still count as no key and still
// turn the protocol on.
TEST(KeyboardProtocol, ALateAnswerHoldsNoKeyAndStillCounts)
{
    int master, slave;
    open_console_on_pty(&master, &slave);
    ASSERT_EQ(write(master, "a", 1), 1);
    std::atomic<bool> answered{false};
    std::thread terminal([&] {
        usleep(400 * 1000);
        answered = true;
        if (write(master, TAKES.data(), TAKES.size()) != (ssize_t)TAKES.size()) abort();
        if (write(master, "\x1b[27u", 5) != 5) abort();
    });
    EXPECT_EQ(con_getkey(), 'a');
    EXPECT_FALSE(answered) << "the key waited for the late answers";
    EXPECT_EQ(con_getkey(), KEY_ESC);  // the answers were no key
    terminal.join();
    con_restore();
    std::string sent = sent_to(master);
    EXPECT_EQ(sent, QUERY + PUSH + POP) << "the late answer did not turn the protocol on";
    close(master);
    close(slave);
}
