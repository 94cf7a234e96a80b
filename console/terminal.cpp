// Terminal backend: raw mode, key input with time-outs, frames, signals.
//
// The terminal's rows and columns are the console's (up to its largest
// size); there is no alternate screen, so text printed before the editor
// stays until the program draws over it.
#include "console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"

struct Backend {
    int in_fd, out_fd;
    bool in_tty, out_tty;
    bool screen_on_stdout;  // standard output is the terminal that shows the screen
    bool echo_text;      // the run's text is shown on the screen's terminal as well
    bool line_open;      // the run's last text did not end its line
    bool raw_on;
    bool raw_wanted;     // a key has been read: raw mode until the end of the run
    int suspend_char;    // the terminal's own suspend character (VSUSP), or -1
    bool out_dead;       // the terminal went away: write nothing more
    bool needs_clear;    // the terminal shows something we did not draw
    bool notice_shown;   // the "too small" notice is on the screen
    int rows, cols;      // terminal size
    KeyDecoder keys;     // the input's bytes on their way to whole keys
    uint16_t pushed_key; // a whole key given back; 0 = empty
    int bells;           // bells rung since the last frame
    int bells_rung;      // since the console was opened
    Terminal shown;      // what the terminal shows
    Output frame;
    struct termios saved;
    int signal_pipe[2];
    uint8_t in_buf[4096];
    int in_pos, in_len;
    bool report_resizes;
    bool resized;        // the view's height changed, not yet reported
    // Signals read from the pipe and not yet acted on.
    int quit_signal;     // the first that asked the run to end
    bool got_resize, got_stop, got_continue;
    bool quitting;       // the run is ending: the terminal gets a moment, no more
    char after_exit[3 * 4096];
    int after_exit_len;
    int stdout_errno;    // why a write to standard output first failed, or 0
    bool stdout_closed;  // con_close_stdout has run
    // The keyboard protocol, where the terminal takes it: asked once, at the
    // first raw mode; flag 1 pushed while the terminal is the program's.
    bool protocol_asked, querying, protocol_on, protocol_pushed;
    long query_deadline;
};

static Backend term;

// ---------------------------------------------------------------- raw mode

static bool write_raw(const char* bytes, size_t n, bool frame = false);
static long now_ms();

// How long a key typed at the start waits for the answers to the question,
// at most: a terminal answers the device attributes at once, and only one
// that never does pays the whole of it, short enough not to be felt. An
// answer that comes later is still read as an answer, never as keys.
constexpr int QUERY_WAIT_MS = 100;

// The question only makes sense when the keys come from the terminal that
// shows the screen: its answers come with them.
static bool keys_from_screen()
{
    struct stat in, out;
    return term.in_tty && term.out_tty && fstat(term.in_fd, &in) == 0 && fstat(term.out_fd, &out) == 0 &&
           in.st_rdev == out.st_rdev;
}

// Flag 1 of the keyboard protocol ("disambiguate escape codes"): Esc comes
// as a sequence of its own, and a lone ESC byte needs no waiting.
static void push_protocol()
{
    static const char push[] = "\x1b[>1u";
    if (!term.protocol_on || term.protocol_pushed || term.out_dead) return;
    write_raw(push, sizeof push - 1, false);
    term.protocol_pushed = true;
}

// Async-signal-safe.
static void pop_protocol()
{
    static const char pop[] = "\x1b[<u";
    if (!term.protocol_pushed || term.out_dead) return;
    write_raw(pop, sizeof pop - 1, false);
    term.protocol_pushed = false;
}

// Does the terminal take the protocol? Its answer, if any, comes before the
// answer to the device attributes, which every terminal gives.
static void ask_protocol()
{
    static const char query[] = "\x1b[?u\x1b[c";
    term.protocol_asked = true;
    if (!keys_from_screen()) return;
    write_raw(query, sizeof query - 1, false);
    term.querying = true;
    term.query_deadline = now_ms() + QUERY_WAIT_MS;
}

// The question is over once the device attributes are answered, or the wait
// is; the protocol goes on whenever its own answer has come, however late
// (the decoder reads both forms of the keys, so a late start is safe).
static void settle_query(bool over)
{
    if (term.querying && (over || term.keys.answered_attributes || now_ms() >= term.query_deadline))
        term.querying = false;
    if (term.keys.answered_protocol && !term.protocol_on) {
        term.protocol_on = true;
        push_protocol();
    }
}

// Raw mode; at the first, the keyboard protocol is asked about, unless the
// caller asks later itself.
static void enter_raw(bool ask = true)
{
    if (!term.in_tty) return;
    term.raw_wanted = true;
    if (!term.raw_on && tcgetattr(term.in_fd, &term.saved) != 0) return;
    const struct termios& user = term.saved;
    bool suspends = (user.c_lflag & ISIG) && user.c_cc[VSUSP] != _POSIX_VDISABLE;
    term.suspend_char = suspends ? user.c_cc[VSUSP] : -1;
    struct termios raw = term.saved;
    raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | BRKINT | IGNBRK | PARMRK | ISTRIP);
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cflag &= ~(tcflag_t)(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // Output processing stays on: text printed on standard output still
    // starts its lines at column 1.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(term.in_fd, TCSANOW, &raw) == 0) term.raw_on = true;
    if (!term.raw_on) return;
    if (ask && !term.protocol_asked) ask_protocol();
    push_protocol();  // again after a suspension
}

static void read_signals();

// A frame's write that blocks (a terminal that stopped reading, a stalled
// link) still serves signals: one that ends the run abandons the frame, and
// false says so. Once the run is ending the terminal gets a moment to take
// the last bytes, and no more. Async-signal-safe when frame is false.
static bool write_raw(const char* bytes, size_t n, bool frame)
{
    while (n > 0 && !term.out_dead) {
        struct pollfd p[2] = {{term.out_fd, POLLOUT, 0}, {term.signal_pipe[0], POLLIN, 0}};
        int r = poll(p, frame ? 2 : 1, term.quitting ? 1000 : -1);
        if (r == 0) term.out_dead = true;
        if (r <= 0) continue;
        if (frame && p[1].revents) {
            read_signals();
            if (term.quit_signal) return false;
            continue;
        }
        ssize_t w = write(term.out_fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= (size_t)w;
        } else if (w < 0 && errno == EINTR) {
            if (term.quitting) term.out_dead = true;  // the alarm of con_exit: the terminal is not reading
        } else if (!(w < 0 && errno == EAGAIN)) {
            term.out_dead = true;
        }
    }
    return true;
}

static bool row_shows_something(int y)
{
    for (int x = 0; x < con.cols; x++)
        if (con.cell[y - 1][x].ch != ' ' || (con.cell[y - 1][x].attr & 0x70)) return true;
    return false;
}

// To column 1 of the screen's last row, and on to a fresh line when that row
// holds anything: what the shell prints next goes below the screen.
// Async-signal-safe: the row's number is spelled by hand.
static void go_below_screen()
{
    char move[16] = "\x1b[";
    int n = 2, last = con.rows;
    if (last >= 100) move[n++] = (char)('0' + last / 100);
    if (last >= 10) move[n++] = (char)('0' + last / 10 % 10);
    move[n++] = (char)('0' + last % 10);
    memcpy(move + n, ";1H", 3);
    write_raw(move, (size_t)n + 3);
    if (row_shows_something(last)) write_raw("\r\n", 2);
}

// The text the terminal shows before the screen is drawn: the run's own.
static bool text_shown() { return term.screen_on_stdout || term.echo_text; }

// Async-signal-safe: only write and tcsetattr.
static void restore_terminal(bool to_bottom)
{
    if (term.out_tty && con.touched && !term.out_dead) {
        static const char reset[] = "\x1b[0m\x1b[?25h";
        if (to_bottom) go_below_screen();
        write_raw(reset, sizeof reset - 1);
    } else if (to_bottom && term.line_open && text_shown() && !term.out_dead) {
        write_raw("\r\n", 2);  // the help page's last line: the shell goes on below it
        term.line_open = false;
    }
    pop_protocol();
    if (term.raw_on) tcsetattr(term.in_fd, TCSANOW, &term.saved);
    term.raw_on = false;
}

void con_restore() { restore_terminal(false); }

static void restore_at_exit() { restore_terminal(false); }

// ----------------------------------------------------------------- frames

static void read_size()
{
    struct winsize ws;
    term.rows = SCREEN_ROWS;
    term.cols = SCREEN_COLS;
    if (ioctl(term.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        term.rows = ws.ws_row;
        term.cols = ws.ws_col;
    }
}

// The console takes the terminal's size, within what it can hold.
static void size_console()
{
    if (term.out_tty) con_resize(term.cols, term.rows);
}

static bool console_fits() { return term.cols >= SCREEN_COLS && term.rows >= SCREEN_ROWS_MIN; }

static void show_notice()
{
    char text[128];
    int n = snprintf(text, sizeof text, "\x1b[0m\x1b[2J\x1b[HPlease enlarge the terminal to %d x %d.", SCREEN_COLS,
                     SCREEN_ROWS_MIN);
    write_raw(text, (size_t)n);
    term.notice_shown = true;
    render_invalidate(term.shown);
}

// The first write to standard output that fails is kept, to be said when
// the run has ended: what the run says there is lost from then on.
static void note_stdout(bool failed)
{
    if (failed && !term.stdout_errno) term.stdout_errno = errno ? errno : EIO;
}

static void flush_stdout()
{
    if (!term.stdout_closed) note_stdout(fflush(stdout) != 0);
}

void con_present()
{
    // What was printed comes before the frame. Standard output elsewhere is
    // written when a key is awaited and at the exit, once the terminal is
    // restored: a reader that shows it there (tee) writes below the screen.
    if (term.screen_on_stdout) flush_stdout();
    if (!term.out_tty || term.out_dead) {
        term.bells = 0;
        return;
    }
    Output& frame = term.frame;
    frame.len = 0;
    if (con.touched) {
        if (!console_fits()) {
            if (!term.notice_shown) show_notice();
            term.bells = 0;
            return;
        }
        if (term.notice_shown || term.needs_clear) {
            out_str(frame, "\x1b[0m\x1b[2J");
            render_invalidate(term.shown);
            term.notice_shown = term.needs_clear = false;
        }
    }
    for (; term.bells > 0; term.bells--) out_str(frame, "\a");
    term.shown.rows = term.rows;
    render_frame(term.shown, con, frame);
    if (!write_raw(frame.data, (size_t)frame.len, true)) render_invalidate(term.shown);  // shown is unknown now
}

bool con_headless() { return !term.screen_on_stdout; }

bool con_shows_screen() { return term.out_tty; }

void con_text(const char* text)
{
    size_t n = strlen(text);
    if (n == 0) return;
    note_stdout(fputs(text, stdout) == EOF);
    term.line_open = text[n - 1] != '\n';
    if (term.echo_text) write_raw(text, n);
}

void con_tell(const char* text) { note_stdout(fputs(text, stdout) == EOF); }

int con_close_stdout()
{
    flush_stdout();
    // A failed write whose errno went unseen (the stream's own) still counts.
    if (ferror(stdout) && !term.stdout_errno) term.stdout_errno = EIO;
    // A close cut short by a signal has closed the descriptor all the same.
    if (!term.stdout_closed) note_stdout(close(STDOUT_FILENO) != 0 && errno != EINTR);
    term.stdout_closed = true;
    return term.stdout_errno;
}

void con_say_after_exit(const char* text)
{
    // The terminal's modes are the user's again by then: a line end is said in full.
    for (const char* p = text; *p; p++) {
        if (term.after_exit_len + 2 > (int)sizeof term.after_exit) return;
        if (*p == '\n') term.after_exit[term.after_exit_len++] = '\r';
        term.after_exit[term.after_exit_len++] = *p;
    }
}

static void say_after_exit()
{
    if (term.after_exit_len == 0 || !term.out_tty || !con.touched) return;
    write_raw(term.after_exit, (size_t)term.after_exit_len);
}

[[noreturn]] void con_exit(int status)
{
    read_signals();  // one that came while the program did not wait, during a save
    if (term.quit_signal) {
        status = 128 + term.quit_signal;
        term.quitting = true;
        alarm(2);  // a write to a terminal that takes nothing is cut short
    }
    con_present();
    restore_terminal(true);  // what the shell prints next goes below the table
    say_after_exit();
    flush_stdout();
    exit(status);
}

// ---------------------------------------------------------------- signals

// Every signal whose default action ends the process (signal(7)) is a
// request to end the run when another process sends it.
static const int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT,
                                    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// The processor's own faults: raised by the program itself, it cannot go on.
static bool is_fault(int sig)
{
    return sig == SIGILL || sig == SIGTRAP || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE || sig == SIGSEGV ||
           sig == SIGSYS;
}

static bool sent_by_another(const siginfo_t* info) { return info->si_code <= 0 && info->si_pid != getpid(); }

// Async-signal-safe. Only records the signal; the main loop does the work.
static void on_signal(int sig, siginfo_t* info, void*)
{
    int saved_errno = errno;
    if (is_fault(sig) && !sent_by_another(info)) {
        term.quitting = true;  // a terminal that does not read must not hold up the crash
        restore_terminal(true);
        signal(sig, SIG_DFL);
        raise(sig);  // delivered, with the default action, once this returns
        errno = saved_errno;
        return;
    }
    // The kernel raises these for the program's own write past a closed pipe
    // or a file size limit; the write fails with EPIPE or EFBIG, and says so.
    if ((sig == SIGPIPE || sig == SIGXFSZ) && !sent_by_another(info) && info->si_code <= 0) {
        errno = saved_errno;
        return;
    }
    unsigned char b = (unsigned char)sig;
    if (write(term.signal_pipe[1], &b, 1) < 0) {
        // The pipe is full of earlier signals: the main loop will get to them.
    }
    errno = saved_errno;
}

// A signal that was ignored when we started (nohup, no job control) stays ignored.
static void catch_signal(int sig)
{
    struct sigaction old, sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO;  // and no SA_RESTART: a blocked write returns to serve it
    sigemptyset(&sa.sa_mask);
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    sigaction(sig, &sa, nullptr);
}

static void catch_signals()
{
    for (int sig : fatal_signals) catch_signal(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) catch_signal(sig);
    catch_signal(SIGTSTP);
    catch_signal(SIGCONT);
    catch_signal(SIGWINCH);
}

static void suspend()
{
    restore_terminal(true);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    catch_signal(SIGTSTP);
    if (term.raw_wanted) enter_raw();
    term.needs_clear = true;
}

static void resume()
{
    if (term.raw_wanted) enter_raw();
    term.needs_clear = true;
}

static void read_signals()
{
    unsigned char sigs[64];
    ssize_t n;
    while ((n = read(term.signal_pipe[0], sigs, sizeof sigs)) > 0)
        for (ssize_t i = 0; i < n; i++) {
            switch (sigs[i]) {
            case SIGWINCH: term.got_resize = true; break;
            case SIGTSTP: term.got_stop = true; break;
            case SIGCONT: term.got_continue = true; break;
            default:
                if (!term.quit_signal) term.quit_signal = sigs[i];
            }
        }
}

static void handle_signals()
{
    read_signals();
    if (term.got_resize) {
        term.got_resize = false;
        int rows = con.rows, cols = con.cols;
        read_size();
        size_console();
        term.needs_clear = true;
        if (con.rows != rows || con.cols != cols) term.resized = true;
    }
    if (term.got_stop) {
        term.got_stop = false;
        suspend();
    }
    if (term.got_continue) {
        term.got_continue = false;
        resume();
    }
}

void con_report_resizes(bool on)
{
    term.report_resizes = on;
    term.resized = false;
}

void con_open(int in_fd, int out_fd)
{
    con_reset();
    term.pushed_key = 0;
    term.bells = term.bells_rung = 0;
    render_invalidate(term.shown);
    term.shown.cursor_on = true;
    term.in_fd = in_fd;
    term.out_fd = out_fd;
    term.in_tty = isatty(in_fd);
    term.out_tty = isatty(out_fd);
    key_reset(term.keys, term.in_tty ? KEYS_FROM_TERMINAL : KEYS_FROM_SCRIPT);
    term.screen_on_stdout = term.out_tty && out_fd == STDOUT_FILENO;
    term.echo_text = term.line_open = false;
    term.suspend_char = -1;
    term.raw_on = term.raw_wanted = term.out_dead = term.needs_clear = term.notice_shown = false;
    term.in_pos = term.in_len = 0;
    term.quit_signal = 0;
    term.got_resize = term.got_stop = term.got_continue = term.quitting = false;
    term.report_resizes = term.resized = false;
    term.after_exit_len = 0;
    term.stdout_errno = 0;
    term.stdout_closed = false;
    term.protocol_asked = term.querying = term.protocol_on = term.protocol_pushed = false;
    read_size();
    size_console();
    struct termios out_modes;
    term.shown.newline_returns = term.out_tty && tcgetattr(out_fd, &out_modes) == 0 && (out_modes.c_oflag & OPOST) &&
                            (out_modes.c_oflag & ONLCR);
    static bool signals_caught;
    if (!signals_caught && pipe2(term.signal_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        signals_caught = true;
        catch_signals();
        atexit(restore_at_exit);
    }
    // A console opened again (tests do) starts with no signal of the last one.
    read_signals();
    term.quit_signal = 0;
    term.got_resize = term.got_stop = term.got_continue = false;
}

void con_open_standard()
{
    static int tty = -1;
    if (tty < 0 && isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO))
        tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        con_open(STDIN_FILENO, STDOUT_FILENO);
        return;
    }
    con_open(tty, tty);
    struct stat st;
    term.echo_text = fstat(STDOUT_FILENO, &st) == 0 && !S_ISFIFO(st.st_mode);
}

// ------------------------------------------------------------------ input

static long now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Waits up to timeout_ms (-1: for ever) for input, serving signals meanwhile.
// Returns 1 when bytes were read, 0 on time-out, -1 when the input ended.
// What con_getkey must give instead of a key: a signal that asks the run to
// end, or (when the editor asked) a change of the view's height.
static bool stop_or_resize() { return term.quit_signal || (term.resized && term.report_resizes); }

// 1: bytes read; 0: the time is up, or a signal to act on; -1: the input
// ended; 2: WAKE_FD has bytes (taken, all of them) and the input none.
static int fill_input(int timeout_ms, int wake_fd)
{
    long deadline = timeout_ms < 0 ? 0 : now_ms() + timeout_ms;
    for (;;) {
        // Signals are read here, and also by a frame's write, which cannot act on them.
        if (term.got_resize || term.got_stop || term.got_continue) {
            handle_signals();
            if (!stop_or_resize() && term.needs_clear) con_present();  // the screen back as it was
        }
        if (stop_or_resize()) return 0;  // con_getkey reports it
        struct pollfd p[3] = {{term.in_fd, POLLIN, 0}, {term.signal_pipe[0], POLLIN, 0}, {wake_fd, POLLIN, 0}};
        int wait = timeout_ms < 0 ? -1 : (int)(deadline - now_ms());
        if (wait < 0 && timeout_ms >= 0) wait = 0;
        int r = poll(p, wake_fd < 0 ? 2 : 3, wait);
        if (r < 0 && errno != EINTR) return -1;
        if (r < 0 || p[1].revents) {
            read_signals();
            continue;
        }
        if (r == 0) return 0;
        if (!p[0].revents && wake_fd >= 0 && p[2].revents) {
            char drop[64];
            while (read(wake_fd, drop, sizeof drop) > 0) {}
            return 2;
        }
        ssize_t n = read(term.in_fd, term.in_buf, sizeof term.in_buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            handle_signals();
            // A terminal's input ends only when the terminal has gone, and its
            // SIGHUP may not have come yet: the same way out either way.
            if (term.in_tty && !term.quit_signal) term.quit_signal = SIGHUP;
            return -1;
        }
        term.in_pos = 0;
        term.in_len = (int)n;
        return 1;
    }
}

void (*con_key_hook)();

static bool waiting(bool half_read);

// Raw mode turns the terminal's signal keys into bytes. The suspend key gets
// its meaning back, as the terminal gives it: SIGTSTP to the whole process
// group (the other programs of a pipeline, a make that started us), served at
// once. The interrupt and quit keys stay bytes that the editor drops: a stray
// Ctrl-C never costs the edits.
static void suspend_key()
{
    key_timeout(term.keys);  // a sequence half typed before it does not join a key typed after
    kill(0, SIGTSTP);
    handle_signals();
}

// A key read while the notice to enlarge the terminal is up is thrown away:
// nothing may change that the user cannot see.
static bool unseen() { return term.notice_shown && term.out_tty; }

int con_getkey() { return con_getkey_or_woken(-1); }

int con_getkey_or_woken(int wake_fd)
{
    if (con_key_hook) con_key_hook();
    flush_stdout();
    if (!term.raw_on) enter_raw();
    for (;;) {
        if (term.quit_signal) return KEY_SIGNAL | term.quit_signal;
        if (term.resized && term.report_resizes) {
            term.resized = false;
            return KEY_RESIZED;
        }
        if (term.pushed_key) {
            int k = term.pushed_key;
            term.pushed_key = 0;
            return k;
        }
        // Keys typed while the terminal is asked wait, in order, for its answer.
        settle_query(false);
        // Held no longer than the queue has room: the answers may still come behind them.
        bool held = term.querying && key_queued(term.keys) < KEY_QUEUE_MAX - 2;
        if (key_queued(term.keys) && !held) {
            int k = key_take(term.keys);
            // With the protocol the suspend key comes as a sequence, decoded;
            // it suspends even under the notice, as the legacy byte does.
            if (term.protocol_on && k == term.suspend_char) {
                suspend_key();
                continue;
            }
            // No command is bound to Alt: dropped here, it does nothing in
            // every mode, and never stands for the key without it. The
            // caller, who saw it waiting, drew no frame: it is drawn here.
            if (unseen() || is_alt(k)) {
                if (!waiting(false)) con_present();
                continue;
            }
            return k;
        }
        if (term.in_pos < term.in_len) {
            uint8_t b = term.in_buf[term.in_pos++];
            if (b == term.suspend_char)
                suspend_key();
            else
                key_feed(term.keys, b);
            continue;
        }
        // On a pipe there is no timing: the next byte alone decides.
        // While the terminal is asked, a half-read key keeps its own
        // wait: an Esc and a key typed 100 ms later are two keys, not Alt.
        int key_wait = term.in_tty ? key_wait_ms(term.keys) : 0;
        int wait = key_wait ? key_wait : -1;
        bool key_first = key_wait > 0;
        if (term.querying) {
            int left = (int)(term.query_deadline - now_ms() > 0 ? term.query_deadline - now_ms() : 0);
            key_first = key_wait > 0 && key_wait < left;
            if (!key_first) wait = left;
        }
        // A key half read keeps its own wait whole: what is watched waits for it.
        int r = fill_input(wait, key_wait ? -1 : wake_fd);
        if (r == 2) return KEY_WOKEN;
        if (r > 0 || stop_or_resize()) continue;
        if (term.querying && (r < 0 || !key_first)) {
            settle_query(r < 0 || now_ms() >= term.query_deadline);
            continue;
        }
        key_timeout(term.keys);
        if (r < 0 && !key_queued(term.keys)) return KEY_INPUT_ENDED;
    }
}

// The bytes at hand, read or in the input, go through the decoder now, so
// that a terminal's answers among them count as no input. A suspend byte,
// or a queue near full, stops it: con_getkey acts on those in their turn.
static void decode_ahead()
{
    for (;;) {
        while (term.in_pos < term.in_len && key_queued(term.keys) < KEY_QUEUE_MAX - 2) {
            uint8_t b = term.in_buf[term.in_pos];
            if (b == term.suspend_char) return;
            term.in_pos++;
            key_feed(term.keys, b);
        }
        if (term.in_pos < term.in_len) return;
        struct pollfd p = {term.in_fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
        ssize_t n = read(term.in_fd, term.in_buf, sizeof term.in_buf);
        if (n <= 0) return;  // the end of the input, or nothing: con_getkey finds it again
        term.in_pos = 0;
        term.in_len = (int)n;
    }
}

// Typed and not yet taken: a key given back or decoded, bytes not yet
// decoded, the end of the input; with half_read, a sequence half read too.
static bool waiting(bool half_read)
{
    decode_ahead();
    if (term.pushed_key || key_queued(term.keys) || term.in_pos < term.in_len) return true;
    if (half_read && key_wait_ms(term.keys)) return true;
    struct pollfd p = {term.in_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && !(p.revents & POLLIN);  // hung up or closed
}

static bool input_waiting() { return waiting(true); }

// A sequence half read with nothing after it yet does not count: the frame
// is shown while its rest (or the time-out of a lone Esc) is awaited.
bool con_input_waiting() { return waiting(false); }

bool con_keys_typed() { return term.in_tty; }

void con_drop_typed_ahead()
{
    flush_stdout();
    if (!term.in_tty) return;  // a script's keys are all meant for what comes next
    // Raw first: what the line discipline holds of a line not yet ended
    // becomes readable, and is dropped with the rest. The terminal is asked
    // only then, so that nothing typed after its question is dropped.
    if (!term.raw_on) enter_raw(false);
    for (bool dropped = true; dropped;) {
        decode_ahead();
        dropped = false;
        while (key_take(term.keys) >= 0) dropped = true;
    }
    // A key half typed before it (an Esc) is dropped too: it would join the
    // first key typed after it.
    key_timeout(term.keys);
    while (key_take(term.keys) >= 0) {}
    term.pushed_key = 0;
    if (term.raw_on && !term.protocol_asked) ask_protocol();
}

int con_ungetkey(int c)
{
    if (term.pushed_key) return -1;
    term.pushed_key = (uint16_t)c;
    return c;
}

int con_key_pending()
{
    if (!term.in_tty) return 0;  // a script has all its keys waiting: each is for whoever asks next
    return input_waiting();
}

// ------------------------------------------------------------ tone, delay

void con_tone(int hz)
{
    (void)hz;
    term.bells++;
    term.bells_rung++;
}

int con_bells_rung() { return term.bells_rung; }

void con_tone_off() {}

// The wait ends early once a key is typed: a key is never kept waiting by a
// tone, and pasted text is not held up by one tone per refused byte.
void con_delay(int ms)
{
    con_present();
    if (!term.out_tty) return;  // no screen, no speaker: nothing to wait for
    long deadline = now_ms() + ms;
    for (long left = ms; left > 0 && !input_waiting() && !term.quit_signal; left = deadline - now_ms()) {
        struct pollfd p[2] = {{term.signal_pipe[0], POLLIN, 0}, {term.in_fd, POLLIN, 0}};
        if (poll(p, 2, (int)left) > 0 && p[0].revents) handle_signals();
    }
}
