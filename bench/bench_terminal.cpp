// Terminal benchmarks: what the editor sends to a pseudo-terminal for each
// kind of change, beside the least it could send and beside ncurses putting
// the same cells on the screen; frames per burst of keys; start-up and exit,
// also in folders of many files; Esc and headless key rates; the time of a
// save beside cp of the same file.
//
//   bench_terminal KELMO NCURSES_REF COUNT_WRITES_LIB WORK_DIR [PART...]
//
// PART, to measure some only: frames bursts esc picture exit nudges startup folders headless
// saves resaves.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "examples/scene.h"
#include "tests/vt.h"

static const char *kelmo, *ncurses_ref, *count_writes;
static std::string work;

static double now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

static int count_lines(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return 0;
    int n = 0, c;
    while ((c = fgetc(f)) != EOF) n += c == '\n';
    fclose(f);
    return n;
}

// ------------------------------------------------------------ a session

struct Session {
    int master = -1;
    pid_t pid = -1;
    std::string log;  // write log of the program, when it has one

    int keys = -1;  // when the keys come from a pipe: its writing end
    int cols = SCREEN_COLS, rows = SCREEN_ROWS;  // of the pty
    std::vector<std::string> env;  // NAME=VALUE for the program
    // What the pty answers to the question of the keyboard protocol, as a
    // terminal does: by default as one that does not take it.
    std::string answer = "\x1b[?62;22c";
    std::string heard;  // everything read, where the question is looked for
    bool answered = false;

    void answer_when_asked(const char* bytes, ssize_t n)
    {
        if (answered) return;
        heard.append(bytes, (size_t)n);
        if (heard.find("\x1b[?u\x1b[c") == std::string::npos) return;
        answered = true;
        send(answer);
    }

    void start(const std::vector<std::string>& args, bool log_writes = false, bool keys_from_pipe = false)
    {
        struct winsize ws = {(unsigned short)rows, (unsigned short)cols, 0, 0};
        int p[2] = {-1, -1};
        if (keys_from_pipe && pipe(p) != 0) abort();
        keys = p[1];
        if (log_writes) {
            log = work + "/writes.log";
            unlink(log.c_str());
        }
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            if (keys_from_pipe) {
                dup2(p[0], 0);
                close(p[1]);
            }
            setenv("TERM", "xterm-256color", 1);
            for (const std::string& e : env) putenv((char*)e.c_str());
            if (log_writes) {
                setenv("LD_PRELOAD", count_writes, 1);
                setenv("KELMO_WRITE_LOG", log.c_str(), 1);
            }
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back((char*)a.c_str());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (keys_from_pipe) close(p[0]);
    }

    void send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(keys >= 0 ? keys : master, bytes.data() + done, bytes.size() - done);
            if (n > 0) done += (size_t)n;
        }
    }

    // Everything the program sends until it has been quiet for quiet_ms.
    std::string read_quiet(int quiet_ms)
    {
        std::string out;
        char buf[65536];
        for (;;) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) return out;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return out;
            out.append(buf, (size_t)n);
            answer_when_asked(buf, n);
        }
    }

    std::string read_until(const std::string& text, int limit_ms = 5000)
    {
        std::string out;
        char buf[65536];
        double end = now_ms() + limit_ms;
        while (out.find(text) == std::string::npos && now_ms() < end) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, (size_t)n);
            answer_when_asked(buf, n);
        }
        return out;
    }

    int finish()
    {
        read_quiet(100);
        if (keys >= 0) close(keys);
        int status;
        waitpid(pid, &status, 0);
        close(master);
        return status;
    }
};

// ------------------------------------------------------- the least bytes

static int digits(int n) { return n >= 10 ? 2 : 1; }
static int cup_bytes(int x, int y) { return x == 1 ? 3 + digits(y) : 4 + digits(y) + digits(x); }

// The bytes of the changed cells' glyphs, one cursor placement per run of
// changed cells, one colour change per change of attribute, and the cursor
// put where it belongs when the writes did not leave it there.
static bool looks_the_same(const Vt& a, const Vt& b, int x, int y)
{
    uint8_t ca = a.ch[y - 1][x - 1], cb = b.ch[y - 1][x - 1];
    int aa = a.attr[y - 1][x - 1], ab = b.attr[y - 1][x - 1];
    if (ca == cb && aa == ab) return true;
    bool blanks = (ca == ' ' || ca == 255) && (cb == ' ' || cb == 255);
    return blanks && aa >= 0 && ab >= 0 && (aa & 0xF0) == (ab & 0xF0);  // a blank shows no text colour
}

static int least_bytes(const Vt& before, const Vt& after)
{
    int bytes = 0, attr = before.cur_attr, cx = before.x, cy = before.y;
    for (int y = 1; y <= SCREEN_ROWS; y++)
        for (int x = 1; x <= SCREEN_COLS; x++) {
            if (looks_the_same(before, after, x, y)) continue;
            if (cx != x || cy != y) bytes += cup_bytes(x, y);
            int a = after.attr[y - 1][x - 1];
            if (a != attr) {
                bool fg = attr < 0 || (a & 0x0F) != (attr & 0x0F), bg = attr < 0 || (a & 0x70) != (attr & 0x70);
                bytes += fg && bg ? 8 : 5;
                attr = a;
            }
            char utf8[3];
            bytes += cp437_utf8(after.ch[y - 1][x - 1], utf8);
            cx = x + 1;
            cy = y;
        }
    if (cx != after.x || cy != after.y) bytes += cup_bytes(after.x, after.y);
    return bytes;
}

// ------------------------------------------------------------- ncurses

static void save_screen(FILE* f, const Vt& vt)
{
    for (int y = 0; y < SCREEN_ROWS; y++)
        for (int x = 0; x < SCREEN_COLS; x++) {
            fputc(vt.ch[y][x], f);
            fputc(vt.attr[y][x] < 0 ? 0x07 : vt.attr[y][x], f);
        }
    fputc(vt.x, f);
    fputc(vt.y, f);
}

// Bytes ncurses sends for each screen in turn.
static std::vector<int> ncurses_bytes(const std::vector<Vt>& screens)
{
    std::string path = work + "/screens.bin";
    FILE* f = fopen(path.c_str(), "wb");
    for (const Vt& vt : screens) save_screen(f, vt);
    fclose(f);
    Session s;
    s.start({ncurses_ref, path});
    s.read_quiet(200);  // its start-up
    std::vector<int> sizes;
    for (size_t i = 0; i < screens.size(); i++) {
        s.send("x");
        sizes.push_back((int)s.read_quiet(150).size());
    }
    s.finish();
    return sizes;
}

// -------------------------------------------------------------- frames

struct Frame {
    const char* name;
    int bytes;
    int limit;
    int ncurses;
};

static std::vector<Frame> frames;
static std::vector<Vt> screens;  // of the session being measured, each after its step
static std::vector<int> measured;  // which of them are frames to report

static void step(Session& s, Vt& vt, const char* name, const std::string& keys, bool measure = true)
{
    Vt before = vt;
    s.send(keys);
    std::string out = s.read_quiet(150);
    vt.feed(out);
    screens.push_back(vt);
    if (!measure) return;
    frames.push_back({name, (int)out.size(), least_bytes(before, vt), 0});
    measured.push_back((int)screens.size() - 1);
}

// ncurses is shown the same screens, in the same order, from its own start.
static void compare_with_ncurses()
{
    std::vector<int> reference = ncurses_bytes(screens);
    size_t first = frames.size() - measured.size();
    for (size_t i = 0; i < measured.size(); i++) frames[first + i].ncurses = reference[(size_t)measured[i]];
    screens.clear();
    measured.clear();
}

static std::string table_of(int planes, int spheres)
{
    std::string t;
    for (int i = 0; i < planes; i++) t += plane_bytes(0, 1, 0, i, -10, i * 3.5, 50, 50, 0);
    for (int i = 0; i < spheres; i++) t += sphere_bytes(i * 2.5, 0, 20, 5, 80, 20, 255);
    return t;
}

// The editor started on a file with these records, up to its help page,
// which the terminal is taken not to show: the table counts as all new.
static void start_at_help_page(Session& s, Vt& vt, const std::string& file, const std::string& records)
{
    write_file(file, records);
    s.start({kelmo, file});
    vt.feed(s.read_until("continue.. "));
    vt.clear();
}

static void measure_frames()
{
    std::string file = work + "/scene.obj";
    Session s;
    Vt vt;
    start_at_help_page(s, vt, file, sample_scene());
    step(s, vt, "first full frame, sample scene", " ");
    step(s, vt, "cursor move (Down)", "\x1b[B");
    step(s, vt, "entry starts (first digit)", "1");
    step(s, vt, "typed digit during an entry", "2");
    step(s, vt, "entry ends, line redrawn (Enter)", "\r");
    step(s, vt, "cursor move (Up)", "\x1b[A", false);
    step(s, vt, "full redraw after Ins", "\x1b[2~");
    step(s, vt, "full redraw after Del", "\x1b[3~");
    step(s, vt, "save dialog appears (Esc)", "\x1b");
    step(s, vt, "save dialog goes, closing message (N)", "n");
    s.finish();
    compare_with_ncurses();

    Session t;
    Vt vt19;
    start_at_help_page(t, vt19, file, table_of(10, 9));
    step(t, vt19, "first full frame, 19 records", " ");
    step(t, vt19, "the status line alone changes (u, nothing to undo)", "u");
    step(t, vt19, "cursor move (Right)", "\x1b[B\x1b[C", false);
    step(t, vt19, "cursor move between kinds (Down, a plane to a sphere)", "\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B");
    t.send("\x1b");
    t.finish();
    compare_with_ncurses();

    // A table longer than the screen: the view moves by a line, by a page.
    Session u;
    Vt vt90;
    start_at_help_page(u, vt90, file, table_of(45, 45));
    step(u, vt90, "first full frame, 90 records", " ");
    std::string downs;
    for (int i = 0; i < 21; i++) downs += "\x1b[B";
    step(u, vt90, "to the last row of the view", downs, false);
    step(u, vt90, "scroll by one line (Down)", "\x1b[B");
    step(u, vt90, "scroll by a page (PgDn)", "\x1b[6~");
    step(u, vt90, "scroll back a page (PgUp)", "\x1b[5~");
    step(u, vt90, "to the end (End)", "\x1b[F");
    u.send("\x1b");
    u.finish();
    compare_with_ncurses();

    printf("\n## Terminal bytes per frame\n\n");
    printf("| frame | kelmo | limit | kelmo / limit | ncurses | kelmo / ncurses |\n|---|---|---|---|---|---|\n");
    for (const Frame& f : frames)
        printf("| %s | %d | %d | %.2f | %d | %.2f |\n", f.name, f.bytes, f.limit, (double)f.bytes / f.limit, f.ncurses,
               (double)f.bytes / f.ncurses);
}

// -------------------------------------------------------------- bursts

static std::string burst_keys(int n)
{
    static const char* const keys[] = {"\x1b[B", "\x1b[C", "5", "\r", "\x1b[A", "\x1b[D", "7", "\r", "\x1b[B", "\x1b[C"};
    std::string s;
    for (int i = 0; i < n; i++) s += keys[i % 10];
    return s;
}

static void measure_bursts()
{
    const int n = 1000;
    std::string file = work + "/scene.obj";
    int frames_burst = 0, bytes_burst = 0, frames_single = 0, bytes_single = 0;
    for (int together = 1; together >= 0; together--) {
        write_file(file, sample_scene());
        Session s;
        s.start({kelmo, file}, true);
        s.read_until("continue.. ");
        s.send(" ");
        s.read_quiet(150);
        int before = count_lines(s.log);
        std::string keys = burst_keys(n), out;
        if (together) {
            s.send(keys);
            out = s.read_quiet(300);
        } else {
            for (size_t i = 0; i < keys.size();) {
                size_t len = keys[i] == '\x1b' ? 3 : 1;
                s.send(keys.substr(i, len));
                i += len;
                out += s.read_quiet(15);
            }
        }
        int frames_seen = count_lines(s.log) - before;
        (together ? frames_burst : frames_single) = frames_seen;
        (together ? bytes_burst : bytes_single) = (int)out.size();
        s.send("\x1b" "n");
        s.finish();
    }
    printf("\n## A burst of %d keys\n\n", n);
    printf("| keys | frames | bytes |\n|---|---|---|\n");
    printf("| arriving at once | %d | %d |\n", frames_burst, bytes_burst);
    printf("| typed one by one | %d | %d |\n", frames_single, bytes_single);
}

// --------------------------------------------------------------- speed

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keys from a pipe, the screen on a terminal: what the program itself costs,
// without the terminal's Esc time-out. From the start to the first full
// frame; the run then leaves, untimed.
static double start_to_first_frame(const std::string& path)
{
    Session s;
    double t0 = now_ms();
    s.start({kelmo, path}, false, true);
    s.send(" ");
    s.read_until("\x1b[?25h");
    double ms = now_ms() - t0;
    s.send("\x1b");
    s.finish();
    return ms;
}

// From the start to the end of a run that leaves at once.
static double start_to_exit(const std::string& path)
{
    Session e;
    double t0 = now_ms();
    e.start({kelmo, path}, false, true);
    e.send(" \x1b");
    close(e.keys);
    e.keys = -1;
    int status;
    e.read_until("File not modified");
    waitpid(e.pid, &status, 0);
    double ms = now_ms() - t0;
    close(e.master);
    return ms;
}

static void measure_startup()
{
    printf("\n## Start-up and exit (median of 21 runs, wall clock)\n\n");
    printf("| file | start to first full frame | start to exit, leaving at once |\n|---|---|---|\n");
    struct {
        const char* name;
        std::string bytes;
    } files[] = {{"sample scene (6 records)", sample_scene()}, {"90 records", table_of(45, 45)}};
    for (auto& f : files) {
        std::string path = work + "/start.obj";
        write_file(path, f.bytes);
        std::vector<double> first, leave;
        for (int i = 0; i < 21; i++) {
            first.push_back(start_to_first_frame(path));
            leave.push_back(start_to_exit(path));
        }
        printf("| %s | %.2f ms | %.2f ms |\n", f.name, median(first), median(leave));
    }
}

// The same start-up with the file among many others. An opening looks up
// the names its kept copies may have, so a folder of any size should cost
// the same. $HOME and $TMPDIR are empty folders of their own, so that only
// the file's folder differs from one row to the next. The file is opened
// again under its name, whose missing copies the kernel then knows of, and
// under a new name for each run, as at a first opening, where every name
// is looked for in the folder. The folders are measured in turn, run by
// run, so that a change in the machine's load falls on all of them alike.
static void measure_startup_in_folders()
{
    const int counts[] = {1, 10000, 100000};
    const int runs = 21;
    std::string root = work + "/folders-XXXXXX";
    if (!mkdtemp(root.data())) abort();
    std::string home = root + "/home", tmp = root + "/tmp";
    mkdir(home.c_str(), 0700);
    mkdir(tmp.c_str(), 0700);
    std::vector<std::string> dirs;
    char name[32];
    for (int count : counts) {
        std::string dir = root + "/" + std::to_string(count);
        mkdir(dir.c_str(), 0755);
        for (int i = 1; i <= count; i++) {
            snprintf(name, sizeof name, "/f%06d", i);
            int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) abort();
            close(fd);
        }
        write_file(dir + "/scene.obj", sample_scene());
        dirs.push_back(dir);
    }
    std::string old_home = getenv("HOME") ? getenv("HOME") : "", old_tmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    bool had_home = getenv("HOME"), had_tmp = getenv("TMPDIR");
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);

    const size_t n = dirs.size();
    std::vector<std::vector<double>> first(n), leave(n), first_new(n), leave_new(n);
    std::vector<std::string> current(n, "/scene.obj");
    // The file, moved to a name no run has looked up copies of.
    auto renamed = [&](size_t d, int run, char which) {
        snprintf(name, sizeof name, "/new-%02d%c.obj", run, which);
        if (rename((dirs[d] + current[d]).c_str(), (dirs[d] + name).c_str()) != 0) abort();
        current[d] = name;
        return dirs[d] + name;
    };
    for (size_t d = 0; d < n; d++) start_to_exit(dirs[d] + current[d]);  // the names become known
    for (int run = 0; run < runs; run++)
        for (size_t d = 0; d < n; d++) {
            std::string same = dirs[d] + "/scene.obj";
            first[d].push_back(start_to_first_frame(same));
            leave[d].push_back(start_to_exit(same));
            first_new[d].push_back(start_to_first_frame(renamed(d, run, 'a')));
            leave_new[d].push_back(start_to_exit(renamed(d, run, 'b')));
            if (rename((dirs[d] + current[d]).c_str(), same.c_str()) != 0) abort();
            current[d] = "/scene.obj";
        }

    had_home ? setenv("HOME", old_home.c_str(), 1) : unsetenv("HOME");
    had_tmp ? setenv("TMPDIR", old_tmp.c_str(), 1) : unsetenv("TMPDIR");
    printf("\n## Start-up in a folder of many files (sample scene, median of %d runs, wall clock)\n\n", runs);
    printf("| other files in the folder | first full frame | exit at once | first full frame, new name | exit at once, new "
           "name |\n|---|---|---|---|---|\n");
    for (size_t d = 0; d < n; d++)
        printf("| %d | %.2f ms | %.2f ms | %.2f ms | %.2f ms |\n", counts[d], median(first[d]), median(leave[d]),
               median(first_new[d]), median(leave_new[d]));

    for (size_t d = 0; d < n; d++) {
        for (int i = 1; i <= counts[d]; i++) {
            snprintf(name, sizeof name, "/f%06d", i);
            unlink((dirs[d] + name).c_str());
        }
        unlink((dirs[d] + current[d]).c_str());
        rmdir(dirs[d].c_str());
    }
    rmdir(home.c_str());
    rmdir(tmp.c_str());
    rmdir(root.c_str());
}

static const char* const TAKES_PROTOCOL = "\x1b[?0u\x1b[?62;22c";

// From the last byte sent to the first of the screen's answer.
static double until_answer(Session& s, const std::string& keys)
{
    double t0 = now_ms();
    s.send(keys);
    struct pollfd p = {s.master, POLLIN, 0};
    poll(&p, 1, 5000);
    return now_ms() - t0;
}

static void measure_esc()
{
    std::string file = work + "/scene.obj";
    write_file(file, sample_scene());
    struct Kind {
        const char* name;
        std::string answer, esc;
        std::vector<double> quit, abandon, start;
    } kinds[] = {{"takes the keyboard protocol (Esc as CSI 27 u)", TAKES_PROTOCOL, "\x1b[27u", {}, {}, {}},
                 {"does not (a lone ESC byte)", "\x1b[?62;22c", "\x1b", {}, {}, {}}};
    for (Kind& k : kinds)
        for (int i = 0; i < 11; i++) {
            Session s;
            s.answer = k.answer;
            double t0 = now_ms();
            s.start({kelmo, file});
            s.read_until("continue.. ");
            s.send(" ");
            s.read_until("PLANE Point Location");
            k.start.push_back(now_ms() - t0);
            s.read_quiet(100);
            double q0 = now_ms();
            s.send(k.esc);
            s.read_until("File not modified");
            k.quit.push_back(now_ms() - q0);
            s.finish();
            Session e;
            e.answer = k.answer;
            e.start({kelmo, file});
            e.read_until("continue.. ");
            e.send(" ");
            e.read_until("PLANE Point Location");
            e.read_quiet(100);
            e.send("\x1b[B5");
            e.read_quiet(100);
            k.abandon.push_back(until_answer(e, k.esc));  // the field redrawn with its old value
            e.read_quiet(100);
            e.send(k.esc);
            e.read_until("Save file before exit");
            e.send("n");
            e.finish();
        }
    // A sequence split across two reads, the second 20 ms after the first.
    Session s;
    Vt vt;
    s.start({kelmo, file});
    vt.feed(s.read_until("continue.. "));
    s.send(" ");
    vt.feed(s.read_quiet(150));
    s.send("\x1b[");
    usleep(20000);
    s.send("B");
    vt.feed(s.read_quiet(150));
    bool one_key = vt.x == 1 && vt.y == 3 && vt.text(2).find('[') == std::string::npos;
    s.send("\x1b");
    s.finish();
    printf("\n## Esc\n\n");
    printf("| the terminal | quit (Esc to the closing message) | an abandoned entry (Esc to the field redrawn) | start to the table (the question answered at once) |\n|---|---|---|---|\n");
    for (Kind& k : kinds)
        printf("| %s | %.1f ms | %.1f ms | %.1f ms |\n", k.name, median(k.quit), median(k.abandon), median(k.start));
    printf("\n| what | figure |\n|---|---|\n");
    printf("| the chosen time-out | %d ms |\n", 50);
    printf("| ESC [ and B 20 ms apart | %s |\n", one_key ? "one key: Down" : "NOT one key");
}

static void measure_headless()
{
    std::string file = work + "/scene.obj", keys_path = work + "/keys";
    std::string keys = " ";
    unsigned seed = 7;
    static const char* const alphabet[] = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "1", "2", ".", "5", "\r", "-", "\r"};
    for (int i = 0; i < 100000; i++) {
        seed = seed * 1103515245u + 12345u;
        keys += alphabet[(seed >> 16) % 11];
    }
    keys += "\r\x1b\x1b\x1bn";
    write_file(keys_path, keys);
    std::vector<double> times;
    long rss = 0;
    for (int i = 0; i < 5; i++) {
        write_file(file, sample_scene());
        double t0 = now_ms();
        pid_t pid = fork();
        if (pid == 0) {
            int in = open(keys_path.c_str(), O_RDONLY), out = open("/dev/null", O_WRONLY);
            dup2(in, 0);
            dup2(out, 1);
            execl(kelmo, kelmo, file.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status;
        struct rusage ru;
        wait4(pid, &status, 0, &ru);
        times.push_back(now_ms() - t0);
        rss = ru.ru_maxrss;
    }
    double ms = median(times);
    printf("\n## Headless\n\n| what | figure |\n|---|---|\n");
    printf("| 100,000 keys of moves and entries (median of 5) | %.1f ms, %.0f keys/s |\n", ms, 100000 / (ms / 1e3));
    printf("| peak resident set of that run | %ld kB |\n", rss);
}

// --------------------------------------------------------------- saving

// The bytes beyond the table: 100 MB of a pattern no file system can fold.
constexpr long long BIG_TAIL = 100000000;
constexpr long long SPARSE_TAIL = 2LL << 30;  // 2 GiB beyond the table, of which only the first 4 KiB is data

// The tail is a pattern, but for its last `hole` bytes: a hole.
static bool write_object_file(const std::string& path, const std::string& table_bytes, long long tail, long long hole)
{
    static uint8_t pattern[1 << 20];
    unsigned seed = 11;
    for (uint8_t& b : pattern) b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, table_bytes.data(), table_bytes.size()) == (ssize_t)table_bytes.size();
    for (long long left = tail - hole; ok && left > 0;) {
        size_t n = left < (long long)sizeof pattern ? (size_t)left : sizeof pattern;
        ok = write(fd, pattern, n) == (ssize_t)n;
        left -= (long long)n;
    }
    ok = ok && ftruncate(fd, (off_t)(table_bytes.size() + tail)) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// Every timing starts with nothing of the work dir waiting to be written.
static void settle()
{
    int fd = open(work.c_str(), O_RDONLY | O_DIRECTORY);
    syncfs(fd);
    close(fd);
}

static long long file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// From the answer to the save dialog to the end of the process. The edits
// come first and are drawn before the clock starts, so an answered "n" costs
// everything but the save: the difference of the two is the save itself.
static double answer_dialog(const std::string& path, const std::string& edits, char answer, bool* as_expected)
{
    Session s;
    s.start({kelmo, path}, false, true);
    s.send(" " + edits);
    s.read_quiet(150);
    const char* outcome = answer == 'y' ? "Changes have been saved" : "Abandoning edits";
    double t0 = now_ms();
    s.send(std::string("\x1b") + answer);
    close(s.keys);
    std::string out = s.read_until(outcome, 60000);
    int status;
    waitpid(s.pid, &status, 0);
    double ms = now_ms() - t0;
    close(s.master);
    *as_expected = *as_expected && out.find(outcome) != std::string::npos && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0;
    return ms;
}

// `cp FILE COPY`, and when asked the copy synced after it, as a save syncs.
static double copy_file(const std::string& from, const std::string& to, bool then_sync)
{
    unlink(to.c_str());
    settle();
    double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execlp("cp", "cp", from.c_str(), to.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    if (then_sync) {
        int fd = open(to.c_str(), O_RDONLY);
        fsync(fd);
        close(fd);
    }
    double ms = now_ms() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return ms;
}

struct SaveCase {
    const char* name;
    std::string table;
    long long tail;
    std::string edits;  // after the key that leaves the help page
    int shift;          // what the edits do to the file's length
    long long hole;     // the tail's last bytes that are a hole
};

struct SaveFigures {
    double yes, no, save, cp, cp_sync, removal;
    bool as_expected;
};

// Each round puts the file back as it was, then runs the editor answering
// "n", copies the file both ways and removes the synced copy, then runs the
// editor answering "y"; all in the bench's work dir.
static SaveFigures time_saves(const SaveCase& c, int rounds)
{
    std::string path = work + "/save.obj", copy = work + "/save-copy.obj";
    std::vector<double> yes, no, cp, cp_sync, removal;
    bool ok = true;
    long long saved_size = (long long)c.table.size() + c.tail + c.shift;
    for (int i = 0; i < rounds; i++) {
        ok = ok && write_object_file(path, c.table, c.tail, c.hole);
        settle();
        no.push_back(answer_dialog(path, c.edits, 'n', &ok));
        cp.push_back(copy_file(path, copy, false));
        cp_sync.push_back(copy_file(path, copy, true));
        double t0 = now_ms();
        unlink(copy.c_str());  // what a replacing save does to the old file, at its last close
        removal.push_back(now_ms() - t0);
        settle();
        yes.push_back(answer_dialog(path, c.edits, 'y', &ok));
        ok = ok && file_size(path) == saved_size;
    }
    ok = ok && *std::min_element(cp.begin(), cp.end()) >= 0 && *std::min_element(cp_sync.begin(), cp_sync.end()) >= 0;
    unlink(path.c_str());
    unlink(copy.c_str());
    SaveFigures f = {median(yes), median(no), 0, median(cp), median(cp_sync), median(removal), ok};
    f.save = f.yes - f.no;
    return f;
}

static void measure_saves()
{
    const int rounds = 9;
    std::string ninety = table_of(45, 45);
    const SaveCase cases[] = {
        {"sample scene (6 records)", sample_scene(), 0, "\x1b[B" "5\r", 0, 0},
        {"90 records", ninety, 0, "\x1b[B" "5\r", 0, 0},
        {"90 records + 100 MB beyond, one field edited", ninety, BIG_TAIL, "\x1b[B" "5\r", 0, 0},
        {"90 records + 100 MB beyond, one record deleted", ninety, BIG_TAIL, "\x1b[B" "\x1b[3~", -68, 0},
        {"90 records + 2 GiB beyond, 4 KiB of it data, the rest a hole, one record deleted", ninety, SPARSE_TAIL,
         "\x1b[B" "\x1b[3~", -68, SPARSE_TAIL - 4096},
    };
    printf("\n## Saving beside cp (median of %d runs, wall clock)\n\n", rounds);
    printf("| file | answered y | answered n | save | cp | cp + fsync | unlink of the synced copy | save / (cp + fsync) | "
           "save / cp |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const SaveCase& c : cases) {
        SaveFigures f = time_saves(c, rounds);
        printf("| %s | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.2f | %.2f |%s\n", c.name, f.yes,
               f.no, f.save, f.cp, f.cp_sync, f.removal, f.save / f.cp_sync, f.save / f.cp,
               f.as_expected ? "" : " NOT SAVED AS EXPECTED");
    }
}

// ------------------------------------------------------- saving in place

// From Ctrl-S, typed on the terminal, to the frame whose status line says
// the save was done; the bytes of that frame. The edit is drawn first.
static double ctrl_s(const std::string& path, const std::string& edits, int* frame_bytes, bool* as_expected)
{
    Session s;
    s.start({kelmo, path});
    s.read_until("continue.. ");
    s.send(" " + edits);
    s.read_quiet(150);
    settle();
    double t0 = now_ms();
    s.send("\x13");
    std::string out = s.read_until("Saved ", 60000);
    double ms = now_ms() - t0;
    out += s.read_quiet(100);  // the rest of the frame
    *frame_bytes = (int)out.size();
    *as_expected = *as_expected && out.find("Saved ") != std::string::npos;
    s.send("\x1b");
    s.finish();
    return ms;
}

static void measure_resaves()
{
    const int rounds = 9;
    std::string ninety = table_of(45, 45);
    const SaveCase cases[] = {
        {"sample scene (6 records)", sample_scene(), 0, "\x1b[B" "5\r", 0, 0},
        {"90 records + 100 MB beyond, one field edited", ninety, BIG_TAIL, "\x1b[B" "5\r", 0, 0},
    };
    std::string path = work + "/resave.obj";
    printf("\n## Saving without leaving (median of %d runs, wall clock)\n\n", rounds);
    printf("| file | Ctrl-S to the status line's frame | the dialog's Y save (answered y less answered n) | bytes of the frame |\n|---|---|---|---|\n");
    for (const SaveCase& c : cases) {
        std::vector<double> times;
        int bytes = 0;
        bool ok = true;
        for (int i = 0; i < rounds; i++) {
            ok = ok && write_object_file(path, c.table, c.tail, c.hole);
            times.push_back(ctrl_s(path, c.edits, &bytes, &ok));
        }
        SaveFigures dialog = time_saves(c, rounds);
        printf("| %s | %.2f ms | %.2f ms | %d |%s\n", c.name, median(times), dialog.save, bytes,
               ok && dialog.as_expected ? "" : " NOT SAVED AS EXPECTED");
    }
    unlink(path.c_str());
}

// ------------------------------------------------------------ picture

// The bytes of one step's frame: keys sent, the screen's answer read.
static int bytes_of(Session& s, const std::string& keys)
{
    s.send(keys);
    return (int)s.read_quiet(200).size();
}

// Wall time of a whole --render run, median of 5, on every core or (taskset) on one.
static double render_ms(const std::string& file, bool one_core)
{
    std::vector<double> times;
    for (int i = 0; i < 5; i++) {
        std::string cmd = std::string(one_core ? "taskset -c 0 " : "") + kelmo + " --render " + file + " " + work +
                          "/bench.png --size 1920x1080";
        double start = now_ms();
        if (system(cmd.c_str()) != 0) return -1;
        times.push_back(now_ms() - start);
    }
    return median(times);
}

static void measure_picture()
{
    struct Fixture {
        const char* name;
        std::string bytes;
    } fixtures[] = {{"sample scene (6 records, 1 light)", sample_scene()}, {"90 records, 4 lights", crowd_scene()}};
    std::string file = work + "/picture.obj";
    printf("\n## The picture\n\n| fixture | colours | p at 80x25 | p at 120x40 | beside the table, after moving a sphere (120x40) | --render 1920x1080, one core | all %u cores |\n|---|---|---|---|---|---|---|\n",
           std::thread::hardware_concurrency());
    for (const Fixture& f : fixtures)
        for (const char* colours : {"", "COLORTERM=truecolor"}) {
            write_file(file, f.bytes);
            Session s;
            if (*colours) s.env.push_back(colours);
            s.start({kelmo, file});
            s.read_until("continue.. ");
            bytes_of(s, " ");
            int full80 = bytes_of(s, "p");
            bytes_of(s, "x");
            s.send("\x1b");
            s.finish();
            Session w;
            w.cols = 120;
            w.rows = 40;
            if (*colours) w.env.push_back(colours);
            w.start({kelmo, file});
            w.read_until("continue.. ");
            bytes_of(w, " ");
            // The record lines' first sphere: Down over the planes and the separator.
            std::string down;
            for (int i = 0; i < 5; i++) down += "\x1b[B";
            bytes_of(w, down);
            int edit = bytes_of(w, "12\r");
            int full120 = bytes_of(w, "p");
            bytes_of(w, "x");
            w.send("\x1b");
            w.read_quiet(100);
            w.send("n");
            w.finish();
            double one = *colours ? 0 : render_ms(file, true), all = *colours ? 0 : render_ms(file, false);
            if (*colours)
                printf("| %s | 24-bit | %d | %d | %d | | |\n", f.name, full80, full120, edit);
            else
                printf("| %s | 256 | %d | %d | %d | %.0f ms | %.0f ms |\n", f.name, full80, full120, edit, one, all);
        }
}

// The bytes of the exit with nothing touched (Esc): the closing message's
// row and one line end to scroll, the picture beside the table or not.
static void measure_exit_bytes()
{
    std::string file = work + "/exit.obj";
    write_file(file, crowd_scene());
    printf("\n## The exit's bytes (Esc, 90 records, 256 colours)\n\n| terminal | bytes |\n|---|---|\n");
    for (auto [cols, rows] : {std::pair{80, 25}, std::pair{160, 50}, std::pair{400, 200}}) {
        Session s;
        s.cols = cols;
        s.rows = rows;
        s.start({kelmo, file});
        s.read_until("continue.. ");
        bytes_of(s, " ");
        int leave = bytes_of(s, "\x1b");
        s.finish();
        printf("| %dx%d | %d |\n", cols, rows, leave);
    }
}

// ------------------------------------------------------------- nudges

// A floor, a back wall, 73 spheres in rows and 15 glowing ones above them:
// 90 records whose picture is slow to trace, for the keys beside it.
static std::string glowing_crowd()
{
    std::string bytes = plane_bytes(0, 1, 0, 0, -10, 0, 20, 80, 0) + plane_bytes(0, 0, -1, 0, 0, 300, 0, 60, 0);
    for (int i = 0; i < 73; i++)
        bytes += sphere_bytes(-55 + 10 * (i % 12), -6 + 2 * (i / 12), 60 + 25 * (i / 12), 4, (int16_t)(10 * (i % 4)), 70, 0);
    for (int l = 0; l < 15; l++) bytes += sphere_bytes(-70 + 10 * l, 80, 100 + 10 * l, 3, 0, 0, 90);
    return bytes;
}

// What the terminal heard after a key: when its first bytes came, when the
// status line first said "drawing" (the key's frame, when the key changed
// the picture), and the last byte before quiet_ms of silence.
struct Heard {
    double first = -1, drawing = -1, last = -1;
    size_t bytes = 0;
};

static Heard hear(Session& s, double t0, int quiet_ms, const char* wanted = "drawing", double until = 1e300)
{
    Heard h;
    std::string out;
    char buf[65536];
    for (;;) {
        struct pollfd p = {s.master, POLLIN, 0};
        int wait = until < 1e300 ? std::max(0, std::min(quiet_ms, (int)(until - now_ms()))) : quiet_ms;
        if (now_ms() >= until || poll(&p, 1, wait) <= 0) break;
        ssize_t n = read(s.master, buf, sizeof buf);
        if (n <= 0) break;
        double t = now_ms() - t0;
        if (h.first < 0) h.first = t;
        h.last = t;
        size_t from = out.size() < 16 ? 0 : out.size() - 16;
        out.append(buf, (size_t)n);
        if (h.drawing < 0 && out.find(wanted, from) != std::string::npos) h.drawing = t;
    }
    h.bytes = out.size();
    return h;
}

static double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(q * (double)v.size()))];
}

// The editor on the glowing crowd at cols x rows, past its help page, the
// first picture traced, the cursor on the first sphere's location.
static void start_on_sphere(Session& s, int cols, int rows, const std::string& file)
{
    write_file(file, glowing_crowd());
    s.cols = cols;
    s.rows = rows;
    s.start({kelmo, file});
    s.read_until("continue.. ");
    s.send(" ");
    s.read_quiet(1000);
    s.send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B");
    s.read_quiet(500);
}

static void leave(Session& s)
{
    s.send("\x1b");
    s.read_quiet(200);
    s.send("n");
    s.finish();
}

static void measure_nudges()
{
    std::string file = work + "/nudges.obj";
    printf("\n## Nudges beside the picture (90 records, 15 lights, 256 colours)\n\n");
    printf("| size | nudges | key to its frame, median / p99 | key to the full picture, median / p99 | bytes a nudge, median |\n|---|---|---|---|---|\n");
    for (auto [cols, rows, n] : {std::tuple{160, 50, 300}, std::tuple{400, 200, 100}}) {
        Session s;
        start_on_sphere(s, cols, rows, file);
        std::vector<double> frame, full, bytes;
        for (int i = 0; i < n; i++) {
            double t0 = now_ms();
            s.send(i % 2 ? "[" : "]");  // there and back, so that the sphere stays in view
            Heard h = hear(s, t0, 250);
            frame.push_back(h.drawing);
            full.push_back(h.last);
            bytes.push_back((double)h.bytes);
        }
        leave(s);
        printf("| %dx%d | %d | %.1f / %.1f ms | %.1f / %.1f ms | %.0f |\n", cols, rows, n, median(frame),
               percentile(frame, 0.99), median(full), percentile(full, 0.99), median(bytes));
    }

    // Ten stores 10 ms apart: each a value typed and Enter, then Left back
    // onto the field; the last one's value is the one looked for.
    {
        Session s;
        start_on_sphere(s, 400, 200, file);
        double t0 = now_ms();
        s.send("3\r\x1b[D");
        Heard one = hear(s, t0, 400);
        std::vector<std::string> stores;
        for (int i = 0; i < 9; i++) stores.push_back(std::to_string(i % 2 ? 3 : 4) + "\r\x1b[D");
        stores.push_back("87\r");
        // Between the stores the terminal is read, as a terminal would.
        size_t between = 0;
        for (size_t i = 0; i + 1 < stores.size(); i++) {
            double sent = now_ms();
            s.send(stores[i]);
            while (now_ms() < sent + 10) between += hear(s, sent, 10, "drawing", sent + 10).bytes;
        }
        double last = now_ms();
        s.send(stores.back());
        Heard h = hear(s, last, 400, "87.");
        leave(s);
        printf("\n| ten stores 10 ms apart at 400x200 | figure |\n|---|---|\n");
        printf("| one store alone: key to the full picture, bytes | %.1f ms, %zu |\n", one.last, one.bytes);
        printf("| the last key to its table frame (its value shown) | %.1f ms |\n", h.drawing);
        printf("| the last key to the full picture | %.1f ms |\n", h.last);
        printf("| bytes during the first nine, after the last | %zu, %zu |\n", between, h.bytes);
    }

    // A cursor move (between two spheres) and a typed digit (then Esc).
    {
        Session s;
        start_on_sphere(s, 400, 200, file);
        std::vector<double> moves, digits_typed;
        for (int i = 0; i < 200; i++) {
            double t0 = now_ms();
            s.send(i % 2 ? "\x1b[A" : "\x1b[B");
            moves.push_back(hear(s, t0, 40).first);
        }
        for (int i = 0; i < 200; i++) {
            double t0 = now_ms();
            s.send("5");
            digits_typed.push_back(hear(s, t0, 40).first);
            s.send("\x1b");
            s.read_quiet(120);
        }
        leave(s);
        printf("\n| at 400x200 (200 of each) | median | p99 |\n|---|---|---|\n");
        printf("| cursor move (Down, Up) | %.2f ms | %.2f ms |\n", median(moves), percentile(moves, 0.99));
        printf("| typed digit | %.2f ms | %.2f ms |\n", median(digits_typed), percentile(digits_typed, 0.99));
    }

    // The eye moved in the full-screen picture: the coarse frame is the
    // first bytes after the arrow, the full one the last before quiet.
    {
        Session s;
        start_on_sphere(s, 400, 200, file);
        s.send("p");
        s.read_quiet(1500);
        std::vector<double> coarse, full;
        for (int i = 0; i < 10; i++) {
            double t0 = now_ms();
            s.send(i % 2 ? "\x1b[D" : "\x1b[C");
            Heard h = hear(s, t0, 400);
            coarse.push_back(h.first);
            full.push_back(h.last);
        }
        s.send("x");
        s.read_quiet(500);
        leave(s);
        printf("\n| eye move, full-screen picture at 400x200 (10 moves) | median | max |\n|---|---|---|\n");
        printf("| key to the coarse frame | %.1f ms | %.1f ms |\n", median(coarse), percentile(coarse, 1));
        printf("| key to the full picture | %.1f ms | %.1f ms |\n", median(full), percentile(full, 1));
    }
    unlink(file.c_str());
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: bench_terminal KELMO NCURSES_REF COUNT_WRITES WORK_DIR [PART...]\n");
        return 2;
    }
    kelmo = argv[1];
    ncurses_ref = argv[2];
    count_writes = argv[3];
    work = argv[4];
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const struct {
        const char* name;
        void (*measure)();
    } parts[] = {{"frames", measure_frames},   {"bursts", measure_bursts},     {"esc", measure_esc},
                 {"picture", measure_picture}, {"exit", measure_exit_bytes}, {"nudges", measure_nudges},
                 {"startup", measure_startup}, {"folders", measure_startup_in_folders},
                 {"headless", measure_headless}, {"saves", measure_saves}, {"resaves", measure_resaves}};
    for (const auto& p : parts) {
        bool wanted = argc == 5;
        for (int i = 5; i < argc; i++) wanted = wanted || strcmp(argv[i], p.name) == 0;
        if (wanted) p.measure();
    }
    return 0;
}
