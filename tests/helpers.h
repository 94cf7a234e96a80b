// Shared test helpers: a console fed from a script of keys, screen reading,
// temporary files and running the program as a process.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "app/session.h"

// Starts a fresh headless console whose keys are the bytes of script.
inline void open_console_with_keys(const std::string& script)
{
    static int in_fd = -1, out_fd = -1;
    if (in_fd >= 0) close(in_fd);
    if (out_fd < 0) out_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) abort();
    if (write(p[1], script.data(), script.size()) != (ssize_t)script.size()) abort();
    close(p[1]);
    in_fd = p[0];
    con_open(in_fd, out_fd);
}

// Screen row y (1-based) as code page 437 bytes.
inline std::string screen_text(int y)
{
    std::string s;
    for (int x = 0; x < SCREEN_COLS; x++) s += (char)con.cell[y - 1][x].ch;
    return s;
}

inline std::string screen_attrs(int y)
{
    std::string s;
    for (int x = 0; x < SCREEN_COLS; x++) s += (char)con.cell[y - 1][x].attr;
    return s;
}

// Without the blanks at either end.
inline std::string trim(const std::string& s)
{
    size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// The box drawing characters of a UTF-8 literal as code page 437 bytes, the
// rest padded with blanks to 80 columns.
inline std::string cp437_line(const std::string& utf8)
{
    static const struct {
        const char* glyph;
        char byte;
    } boxes[] = {{"═", (char)205}, {"╦", (char)203}, {"╩", (char)202}, {"╬", (char)206},
                 {"║", (char)186}, {"╔", (char)201}, {"╗", (char)187}, {"╚", (char)200}, {"╝", (char)188}};
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        bool matched = false;
        for (const auto& b : boxes)
            if (utf8.compare(i, strlen(b.glyph), b.glyph) == 0) {
                out += b.byte;
                i += strlen(b.glyph);
                matched = true;
                break;
            }
        if (!matched) out += utf8[i++];
    }
    out.resize(SCREEN_COLS, ' ');
    return out;
}

// Bytes that are no valid record of any kind and differ from place to place:
// a file's content as it may be, where a byte copied out of place shows.
inline std::string noise(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (char)(seed >> 16);
    }
    return s;
}

// The session the in-process tests work on, as the run works on its own.
inline Session& ts()
{
    static Session s;
    return s;
}

// Loads bytes into the table as load_table would have.
inline void set_table(const std::string& bytes)
{
    RecordTable& t = ts().table;
    table_reset(t);
    memcpy(t.records, bytes.data(), bytes.size());
    t.byte_count = (int16_t)bytes.size();
    t.record_count = (int16_t)(bytes.size() / 68);
}

// The file at path opened as the run opens it, its table empty.
inline int open_table_file(const std::string& path, int flags = O_RDWR)
{
    static std::string kept_path;
    kept_path = path;
    object_file_reset(ts().file, kept_path.c_str());
    table_reset(ts().table);
    ts().file.handle = open(path.c_str(), flags);
    return ts().file.handle;
}

inline std::string table_contents() { return std::string((const char*)ts().table.records, (size_t)ts().table.byte_count); }

// ---------------------------------------------------------------- files

// Where the tests make their scratch: the private folder of a whole run
// (KELMO_TEST_TMP, set by make test, which removes it and whatever a test
// left in it), or /tmp for a test run by hand.
inline const char* run_tmp()
{
    const char* dir = getenv("KELMO_TEST_TMP");
    return dir && *dir == '/' ? dir : nullptr;
}

inline std::string test_tmp() { return run_tmp() ? run_tmp() : "/tmp"; }

// A fresh folder of a test's own. Its path is as long in a run's folder
// (/tmp/kelmo-XXXX/XXXXXX) as by hand: the messages that name a file in it
// fit a row of 80.
inline std::string temp_dir()
{
    std::string name = run_tmp() ? std::string(run_tmp()) + "/XXXXXX" : "/tmp/kelmo-test-XXXXXX";
    if (!mkdtemp(&name[0])) abort();
    chmod(name.c_str(), 0755);  // the read-only tests run the program as nobody
    return name;
}

// The name a copy of the file at this real path gets outside its own
// directory (a path short enough, with no '%'): its '/' written as '%'.
inline std::string elsewhere_base(std::string real_path)
{
    for (char& c : real_path)
        if (c == '/') c = '%';
    return real_path;
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::string read_file(const std::string& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

inline bool file_exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// ------------------------------------------------------------ processes

struct RunResult {
    int status;  // exit status, or 128 + signal
    std::string out;
    std::string err;  // standard error, when captured
    long peak_rss_kb;
    std::string missing;  // run_kelmo_steps: the text the program never showed
};

struct RunOptions {
    bool as_nobody = false;        // as nobody (when root), from a copy of the program nobody can reach
    long file_size_limit = -1;
    bool on_terminal = false;     // standard output an 80x25 pseudo-terminal; out gets its bytes
    std::vector<std::string> env;  // NAME=VALUE added to the environment
    std::string keys_file;         // the keys from this file instead of the script
    std::string stdout_file;       // standard output written to this file (out gets nothing)
    bool capture_stderr = false;   // standard error into err, not the test's own
    std::string cwd;               // the directory it runs in, if not the test's
    mode_t umask = 022;            // its file creation mask
    // Runs in the child, as root when the test is, before it becomes nobody
    // and starts the program (say, to mount something in a namespace of its own).
    std::function<void()> before_exec;
};

// The program that runs: a copy in test_tmp() when it runs as nobody.
const char* program_path(bool as_nobody);

// Runs the program with args, the script on its standard input.
RunResult run_kelmo(const std::vector<std::string>& args, const std::string& script, RunOptions options = {});

// One part of a key script: once the program's output shows wait_for (on a
// terminal: its screen), act runs with the program's pid, then keys are sent.
struct KeyStep {
    std::string wait_for;
    std::function<void(pid_t)> act;
    std::string keys;
};

// Runs the program with its keys sent step by step, so that a test can act
// between them. A text never shown (60 s) ends the run with SIGKILL and is
// named in missing. The keys' pipe is closed after the last step.
RunResult run_kelmo_steps(const std::vector<std::string>& args, const std::vector<KeyStep>& steps, RunOptions options = {});

// The names in a directory, without "." and "..".
std::vector<std::string> dir_entries(const std::string& dir);
// Removes a directory and everything in it.
void remove_tree(const std::string& dir);
