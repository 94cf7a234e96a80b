// Fixtures and checks shared by the tests of the save: the object file in a
// directory of its own, HOME and TMPDIR beside it (the other places a kept
// copy may go), and what a save may leave in them.
#pragma once

#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "tests/editor_helpers.h"
#include "tests/vt.h"

// Every kind of call a save makes, by the fault injector's names.
static const char* const SAVE_CALLS[] = {"open",  "read",  "write",  "copy", "seek",  "fallocate",
                                         "ftruncate", "fsync", "rename", "link", "close", "unlink"};

inline std::string planes(int n)
{
    std::string bytes;
    for (int i = 0; i < n; i++) bytes += plane(i + 1);
    return bytes;
}

// The file a long fixture starts as: a full table, then a tail.
inline std::string long_file(size_t tail_bytes) { return planes(90) + noise(tail_bytes, 7); }

// The bytes the file system holds for a file (holes take none).
inline long long allocated_bytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_blocks * 512 : -1;
}

// The bytes written with every block of zeros left a hole, as a sparse
// file is made.
inline void write_with_holes(const std::string& path, const std::string& bytes)
{
    const size_t BLOCK = 4096;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) abort();
    for (size_t at = 0; at < bytes.size(); at += BLOCK) {
        size_t n = std::min(BLOCK, bytes.size() - at);
        if (bytes.find_first_not_of('\0', at) < at + n && pwrite(fd, bytes.data() + at, n, (off_t)at) != (ssize_t)n) abort();
    }
    if (ftruncate(fd, (off_t)bytes.size()) != 0) abort();
    close(fd);
}

// A file too large to hold in memory: zeros but for its pieces, in order
// and apart; written with its zeros as holes, compared a stretch at a time.
struct SparseContent {
    long long length;
    std::vector<std::pair<long long, std::string>> pieces;

    void write(const std::string& path) const
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) abort();
        for (const auto& p : pieces)
            if (pwrite(fd, p.second.data(), p.second.size(), (off_t)p.first) != (ssize_t)p.second.size()) abort();
        if (ftruncate(fd, (off_t)length) != 0) abort();
        close(fd);
    }

    // "" when the file holds exactly this, else where it first does not.
    std::string differs_from(const std::string& path) const
    {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return "no file";
        if (st.st_size != length) return std::to_string(st.st_size) + " bytes, not " + std::to_string(length);
        const long long CHUNK = 1 << 20;
        std::string want((size_t)CHUNK, '\0'), got((size_t)CHUNK, '\0');
        std::ifstream in(path, std::ios::binary);
        for (long long at = 0; at < length; at += CHUNK) {
            long long n = std::min(CHUNK, length - at);
            std::fill(want.begin(), want.end(), '\0');
            for (const auto& p : pieces) {
                long long from = std::max(at, p.first), to = std::min(at + n, p.first + (long long)p.second.size());
                if (from < to) memcpy(&want[(size_t)(from - at)], p.second.data() + (from - p.first), (size_t)(to - from));
            }
            if (!in.read(&got[0], n)) return "cannot read at " + std::to_string(at);
            if (memcmp(want.data(), got.data(), (size_t)n) != 0) {
                long long i = 0;
                while (want[(size_t)i] == got[(size_t)i]) i++;
                return "differs at byte " + std::to_string(at + i);
            }
        }
        return "";
    }
};

struct SaveScratch {
    std::string root = temp_dir();
    // Short enough that every closing message fits a row of 80.
    std::string dir = root + "/w", home = root + "/home", tmp = root + "/tmp";
    std::string path = dir + "/scene.obj";
    std::string second_link = dir + "/scene-link.obj";  // makes the save write in place
    std::string fired = root + "/fired";

    SaveScratch()
    {
        for (const std::string& d : {dir, home, tmp})
            if (mkdir(d.c_str(), 0755) != 0) abort();
    }
    ~SaveScratch() { remove_tree(root); }

    // Where a kept copy of PATH may be, in the order they are tried.
    std::vector<std::string> kept_copy_dirs() const { return {dir, home, tmp}; }

    std::vector<std::string> env() const { return {"HOME=" + home, "TMPDIR=" + tmp}; }

    // Starts again from the object file with these bytes (mode 0640; its
    // blocks of zeros holes), and a second hard link to it when in_place.
    void reset(const std::string& bytes, bool in_place)
    {
        for (const std::string& d : kept_copy_dirs())
            for (const std::string& name : dir_entries(d)) unlink((d + "/" + name).c_str());
        write_with_holes(path, bytes);
        chmod(path.c_str(), 0640);
        if (in_place && link(path.c_str(), second_link.c_str()) != 0) abort();
        unlink(fired.c_str());
    }

    // Every file in the three directories that is none of the named ones
    // (nor a hidden temporary, .kelmo-*, when those may stay).
    std::vector<std::string> strays(const std::set<std::string>& allowed, bool temporaries_may_stay = false) const
    {
        std::vector<std::string> found;
        for (const std::string& d : kept_copy_dirs())
            for (const std::string& name : dir_entries(d))
                if (!allowed.count(d + "/" + name) && !(temporaries_may_stay && name.rfind(".kelmo-", 0) == 0))
                    found.push_back(d + "/" + name);
        return found;
    }
};

inline std::string join(const std::vector<std::string>& items)
{
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
    return s;
}

inline bool screen_has(const Vt& vt, const std::string& text)
{
    for (int row = 1; row <= SCREEN_ROWS; row++)
        if (vt.text(row).find(text) != std::string::npos) return true;
    return false;
}

inline bool starts_with(const std::string& s, const std::string& prefix);

// The first row that starts with text, or 0.
inline int row_starting(const Vt& vt, const std::string& text)
{
    for (int row = 1; row <= SCREEN_ROWS; row++)
        if (starts_with(vt.text(row), text)) return row;
    return 0;
}

inline std::string screen(const Vt& vt)
{
    std::string s;
    for (int row = 1; row <= SCREEN_ROWS; row++) s += vt.text(row) + "\n";
    return s;
}

inline bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
inline bool ends_with(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

inline std::string trim_right(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The path with every symbolic link resolved ("" when it cannot be).
inline std::string real_path_of(const std::string& path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? real : "";
}

inline mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline ino_t inode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The fault injector where nobody can load it too: beside the program's
// copy for nobody (the build directory may be out of its reach).
inline std::string faults_library(bool as_nobody)
{
    if (!as_nobody || getuid() != 0) return KELMO_FAULTS;
    static std::string copy;
    if (copy.empty()) {
        std::string program = program_path(true);
        copy = program.substr(0, program.rfind('/')) + "/libkelmo_faults.so";
        write_file(copy, read_file(KELMO_FAULTS));
        if (chmod(copy.c_str(), 0755) != 0) abort();
    }
    return copy;
}

inline std::vector<std::string> fault_env(const SaveScratch& s, const std::string& fault)
{
    std::vector<std::string> env = s.env();
    env.push_back("KELMO_FAULT=" + fault);
    env.push_back("KELMO_FAULT_FIRED=" + s.fired);
    env.push_back(std::string("LD_PRELOAD=") + KELMO_FAULTS);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return env;
}

// Waits until the program has taken every key sent so far and waits for more.
inline void keys_taken(pid_t pid)
{
    std::string proc = "/proc/" + std::to_string(pid);
    for (int i = 0; i < 30000; i++) {
        // Opened each time: a program only just started may not have its keys' pipe there yet.
        int keys = open((proc + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);  // the same pipe: nothing is read
        int unread = -1, call = -1;
        std::ifstream(proc + "/syscall") >> call;
        const int SYS_POLL = 7;
        bool idle = ioctl(keys, FIONREAD, &unread) == 0 && unread == 0 && call == SYS_POLL;
        close(keys);
        if (idle) break;
        usleep(1000);
    }
}

inline std::function<void(pid_t)> signal_once_idle(int sig)
{
    return [sig](pid_t pid) {
        keys_taken(pid);
        kill(pid, sig);
    };
}

// For the child alone, in a mount namespace of its own: /tmp covered by
// `covering`, so that the last place a copy may go is one the test
// controls. What lies under /tmp in `reachable`, and the program itself
// (a checkout may be there), stays where it is. The folders it is bound
// to are made now, while there may be room for them.
inline std::function<void()> tmp_covered_by(const std::string& covering, std::vector<std::string> reachable = {})
{
    reachable.push_back(program_path(false));
    std::vector<std::string> tops;  // /tmp/NAME for each
    for (const std::string& path : reachable) {
        if (path.rfind("/tmp/", 0) != 0) continue;
        std::string top = path.substr(0, path.find('/', 5));
        if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
        mkdir((covering + top.substr(4)).c_str(), 0755);
    }
    return [covering, tops] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(123);
        for (const std::string& top : tops)
            if (mount(top.c_str(), (covering + top.substr(4)).c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) _exit(123);
        if (mount(covering.c_str(), "/tmp", nullptr, MS_BIND | MS_REC, nullptr) != 0) _exit(123);
    };
}

// Why a child cannot have /tmp covered here, or "".
inline std::string why_tmp_cannot_be_covered()
{
    if (getuid() != 0) return "a mount namespace needs root";
    const std::string covering = temp_dir();
    std::function<void()> cover = tmp_covered_by(covering);
    pid_t pid = fork();
    if (pid == 0) {
        cover();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    remove_tree(covering);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "no mount namespace of its own for a child here";
}

// The minute of a time as an opening names a copy's, with TZ=UTC.
inline std::string utc_minute(time_t t)
{
    struct tm tm;
    gmtime_r(&t, &tm);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

inline time_t mtime_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// The file's immutable and append-only flags set to flags (0: neither);
// 0 or why not.
inline int set_flags(const std::string& path, int flags)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int now = 0, err = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &now) != 0) err = errno;
    now = (now & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flags;
    if (err == 0 && ioctl(fd, FS_IOC_SETFLAGS, &now) != 0) err = errno;
    close(fd);
    return err;
}
