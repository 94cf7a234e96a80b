// A file that another program changes while the editor has it open is never
// written over: the save says so, and the edits are kept.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include "tests/save_helpers.h"

static const std::string HELP_END = "Press any key to continue.. ";
static const std::string THEIRS = plane(7) + plane(8) + plane(9);

// What a headless run printed from the end of the help page on.
static std::string from_help_end(const std::string& out)
{
    size_t at = out.find(HELP_END);
    return at == std::string::npos ? out : out.substr(at);
}

struct Change {
    const char* name;
    std::function<void(const std::string& path)> act;
    std::function<std::string(const std::string& before)> leaves;  // what PATH holds after the run
};

static const timespec OLD_MTIME = {1000000000, 0};

static bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Returns once a change made now gets a later change time than the file's
// last one. Where the kernel's clock for file times moves in ticks, a change
// in the same tick would share the file's time, and no stat, the editor's
// included, could tell it happened.
static void clock_past_change_of(const std::string& path)
{
    struct stat file, probe;
    if (stat(path.c_str(), &file) != 0) abort();
    const std::string mark = path.substr(0, path.rfind('/')) + "-clock";  // beside the file's folder, not in it
    for (int i = 0; i < 10000000; i++) {
        write_file(mark, "");
        if (stat(mark.c_str(), &probe) != 0) abort();
        if (probe.st_ctim.tv_sec > file.st_ctim.tv_sec ||
            (probe.st_ctim.tv_sec == file.st_ctim.tv_sec && probe.st_ctim.tv_nsec > file.st_ctim.tv_nsec))
            break;
    }
    unlink(mark.c_str());
}

static const Change CHANGES[] = {
    {"replaced",
     [](const std::string& path) {
         write_file(path + ".new", THEIRS);
         if (rename((path + ".new").c_str(), path.c_str()) != 0) abort();
     },
     [](const std::string&) { return THEIRS; }},
    {"deleted", [](const std::string& path) { unlink(path.c_str()); },
     [](const std::string&) { return std::string("<missing>"); }},
    {"truncated", [](const std::string& path) { if (truncate(path.c_str(), 68) != 0) abort(); },
     [](const std::string& before) { return before.substr(0, 68); }},
    {"appended to",
     [](const std::string& path) {
         FILE* f = fopen(path.c_str(), "ab");
         if (!f || fputs("more", f) < 0 || fclose(f) != 0) abort();
     },
     [](const std::string& before) { return before + "more"; }},
    {"touched",
     [](const std::string& path) {
         const timespec times[2] = {OLD_MTIME, OLD_MTIME};
         if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) abort();
     },
     [](const std::string& before) { return before; }},
    // Only the change time shows it: same size, the modification time put back.
    {"rewritten, its time put back",
     [](const std::string& path) {
         struct stat st;
         if (stat(path.c_str(), &st) != 0) abort();
         clock_past_change_of(path);
         const std::string theirs = THEIRS.substr(0, (size_t)st.st_size);
         FILE* f = fopen(path.c_str(), "r+b");
         if (!f || fwrite(theirs.data(), 1, theirs.size(), f) != theirs.size() || fclose(f) != 0) abort();
         const timespec times[2] = {st.st_atim, st.st_mtim};
         if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) abort();
     },
     [](const std::string& before) { return THEIRS.substr(0, before.size()); }},
};

TEST(ChangedBehindTheEditor, NothingIsWrittenAndTheEditsAreKept)
{
    SaveScratch s;
    const std::string before = planes(2);
    const std::string keys = " " DOWN "5\r" ESC "y";
    RunOptions o;
    o.env = s.env();
    // The new content, from a run that nobody disturbs.
    s.reset(before, false);
    RunResult r = run_kelmo_steps({s.path}, {{HELP_END, nullptr, keys}}, o);
    ASSERT_EQ(r.missing, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(from_help_end(r.out), HELP_END + "\nChanges have been saved\n");
    const std::string after = read_file(s.path);
    ASSERT_NE(after, before);

    for (const Change& c : CHANGES) {
        s.reset(before, false);
        auto act = [&](pid_t) { c.act(s.path); };
        r = run_kelmo_steps({s.path}, {{HELP_END, act, keys}}, o);
        EXPECT_EQ(r.missing, "") << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(from_help_end(r.out),
                  HELP_END + "\nCannot save file: " + s.path + ": file changed since it was opened\n" +
                      "Edits kept in " + s.path + ".save\n")
            << c.name;
        EXPECT_TRUE(read_file(s.path) == c.leaves(before)) << c.name << ": the other program's file was written over";
        if (!strcmp(c.name, "touched")) {
            struct stat st;
            ASSERT_EQ(stat(s.path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, OLD_MTIME.tv_sec) << c.name;
        }
        EXPECT_TRUE(read_file(s.path + ".save") == after) << c.name << ": the kept copy is not the new content";
        // Nothing was begun: no temporary either.
        std::vector<std::string> left = s.strays({s.path, s.path + ".save"});
        EXPECT_TRUE(left.empty()) << c.name << ": left " << join(left);
    }
}

// Writing in place first makes a kept copy, which takes its time: a file
// changed meanwhile is not written over either.
TEST(ChangedBehindTheEditor, WhileTheCopyForWritingInPlaceIsMade)
{
    SaveScratch s;
    const std::string before = planes(2);
    s.reset(before, true);  // a second hard link: the save goes in place
    RunOptions o;
    o.env = fault_env(s, "link:1:TOUCH");  // the kept copy's link, once it is complete
    o.env.push_back("KELMO_FAULT_TOUCH=" + s.path);
    RunResult r = run_kelmo({s.path}, " " DOWN "5\r" ESC "y", o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_help_end(r.out), HELP_END + "\nCannot save file: " + s.path +
                                        ": file changed since it was opened\nEdits kept in " + s.path + ".save\n");
    EXPECT_EQ(read_file(s.path), before);
    std::string edited = before;
    double five = 5;
    memcpy(&edited[26], &five, 8);  // the point's x of the first plane
    EXPECT_EQ(read_file(s.path + ".save"), edited);
}

// ------------------------------------- whatever became of a long file, however the run ends

static const std::string EDIT = " " DOWN "5\r";  // the first plane's point x: the table touched

// Takes the flags off again, so that the scratch can be written and removed.
struct FlagsOff {
    std::string path;
    ~FlagsOff() { set_flags(path, 0); }
};

// For the child alone, in a mount namespace of its own: PATH covered by
// another file, as a bind mount. The mount ends with the program, whatever
// becomes of the test.
static std::function<void()> bind_mounted(const std::string& from, const std::string& over)
{
    return [from, over] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(from.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(123);
    };
}

enum class Needs { NOTHING, FLAGS, BIND_MOUNT };

// Why the machine refuses what a row needs, or "".
static std::string why_not(Needs needs, const std::string& scratch)
{
    const std::string a = scratch + "/probe-a", b = scratch + "/probe-b";
    write_file(a, "a");
    write_file(b, "b");
    std::string why;
    if (needs == Needs::FLAGS) {
        for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL})
            if (int err = set_flags(a, flag)) why = std::string("the file system takes no immutable or append-only flag: ") + strerror(err);
        set_flags(a, 0);
    } else if (needs == Needs::BIND_MOUNT) {
        if (getuid() != 0) {
            why = "a bind mount needs root";
        } else {
            pid_t pid = fork();
            if (pid == 0) {
                bind_mounted(a, b)();
                _exit(read_file(b) == "a" ? 0 : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) why = "no bind mount in a mount namespace of its own here";
        }
    }
    unlink(a.c_str());
    unlink(b.c_str());
    return why;
}

struct Happening {
    const char* name;
    Needs needs;
    std::function<void(const std::string& path)> act;  // while the editor has the file open
    std::function<std::string(const std::string& before)> leaves;  // what the file holds when nothing was saved
    bool tail_kept;  // the open file is still as loaded: its bytes after the table go into the copy
};

static void flag_it(const std::string& path, int flag)
{
    clock_past_change_of(path);  // the flag shows in the change time alone
    if (int err = set_flags(path, flag)) ADD_FAILURE() << path << ": " << strerror(err);
}

static const Happening HAPPENINGS[] = {
    {"shortened below the table", Needs::NOTHING,
     [](const std::string& path) { if (truncate(path.c_str(), 680) != 0) abort(); },
     [](const std::string& before) { return before.substr(0, 680); }, false},
    {"shortened inside the tail", Needs::NOTHING,
     [](const std::string& path) { if (truncate(path.c_str(), 6120 + 1000) != 0) abort(); },
     [](const std::string& before) { return before.substr(0, 6120 + 1000); }, false},
    // The open file lost its name but not a byte: the copy still has them all.
    {"replaced", Needs::NOTHING,
     [](const std::string& path) {
         write_file(path + ".new", THEIRS);
         if (rename((path + ".new").c_str(), path.c_str()) != 0) abort();
     },
     [](const std::string&) { return THEIRS; }, true},
    {"deleted", Needs::NOTHING, [](const std::string& path) { unlink(path.c_str()); },
     [](const std::string&) { return std::string("<missing>"); }, true},
    {"made immutable", Needs::FLAGS, [](const std::string& path) { flag_it(path, FS_IMMUTABLE_FL); },
     [](const std::string& before) { return before; }, false},
    {"made append-only", Needs::FLAGS, [](const std::string& path) { flag_it(path, FS_APPEND_FL); },
     [](const std::string& before) { return before; }, false},
    // Before the run: the path is a mount point, which no rename may replace.
    {"bind-mounted", Needs::BIND_MOUNT, nullptr, [](const std::string& before) { return before; }, true},
};

struct Ending {
    const char* name;
    std::function<std::vector<KeyStep>(std::function<void(pid_t)> act)> steps;
    int status;  // when the edits went into a copy
    bool asks_to_save;
};

static const Ending ENDINGS[] = {
    {"Y to the save", [](std::function<void(pid_t)> act) { return std::vector<KeyStep>{{HELP_END, act, EDIT + ESC "y"}}; },
     1, true},
    {"SIGTERM",
     [](std::function<void(pid_t)> act) {
         return std::vector<KeyStep>{{HELP_END, act, EDIT}, {"", signal_once_idle(SIGTERM), ""}};
     },
     128 + SIGTERM, false},
    {"the end of the keys", [](std::function<void(pid_t)> act) { return std::vector<KeyStep>{{HELP_END, act, EDIT}}; },
     1, false},
};

TEST(ChangedBehindTheEditor, WhateverBecameOfTheFileEveryEditIsKept)
{
    SaveScratch s;
    FlagsOff flags_off{s.path};
    const std::string before = long_file(3000), tail = before.substr(6120);
    const std::string other = s.root + "/other";  // what a bind mount puts at the path
    RunOptions o;
    o.env = s.env();
    // The edited table, from a save that nobody disturbs.
    s.reset(before, false);
    RunResult r = run_kelmo_steps({s.path}, {{HELP_END, nullptr, EDIT + ESC "y"}}, o);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(from_help_end(r.out), HELP_END + "\nChanges have been saved\n");
    const std::string after = read_file(s.path), table = after.substr(0, 6120);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_TRUE(after.substr(6120) == tail);
    ASSERT_NE(table, before.substr(0, 6120));
    const std::string tail_gone = " (without the " + std::to_string(tail.size()) +
                                  " bytes after the first 90 records: file changed since it was opened)";

    std::string refused;
    for (const Happening& h : HAPPENINGS) {
        std::string why = why_not(h.needs, s.root);
        if (!why.empty()) {
            refused += std::string(refused.empty() ? "" : "; ") + h.name + ": " + why;
            continue;
        }
        const bool mounted = h.needs == Needs::BIND_MOUNT;
        for (const Ending& e : ENDINGS) {
            const std::string where = std::string(h.name) + ", " + e.name;
            const bool saved = mounted && e.asks_to_save;
            s.reset(before, false);
            RunOptions run = o;
            if (mounted) {
                write_file(other, before);
                run.before_exec = bind_mounted(other, s.path);
            }
            auto act = [&](pid_t) {
                if (h.act) h.act(s.path);
            };
            r = run_kelmo_steps({s.path}, e.steps(act), run);
            set_flags(s.path, 0);
            EXPECT_EQ(r.missing, "") << where;
            EXPECT_EQ(r.status, saved ? 0 : e.status) << where;
            const std::string kept = "Edits kept in " + s.path + ".save" + (h.tail_kept ? "" : tail_gone) + "\n";
            const std::string said = saved             ? "Changes have been saved\n"
                                     : e.asks_to_save ? "Cannot save file: " + s.path + ": file changed since it was opened\n" + kept
                                                      : kept;
            EXPECT_EQ(from_help_end(r.out), HELP_END + "\n" + said) << where;
            // The file the editor had open, as the other program or the save left it.
            const std::string file = read_file(mounted ? other : s.path);
            EXPECT_TRUE(file == (saved ? after : h.leaves(before)))
                << where << ": the file holds " << file.size() << " bytes not expected";
            if (mounted) {
                EXPECT_TRUE(read_file(s.path) == before) << where << ": the file under the mount was written";
            }
            const std::string copy = read_file(s.path + ".save");
            if (saved) {
                EXPECT_EQ(copy, "<missing>") << where << ": the saved file's copy stayed";
            } else {
                EXPECT_TRUE(copy == table + (h.tail_kept ? tail : ""))
                    << where << ": the copy of " << copy.size() << " bytes is not the edited table"
                    << (h.tail_kept ? " and the tail" : " alone");
            }
            std::vector<std::string> left = s.strays({s.path, s.path + ".save"});
            EXPECT_TRUE(left.empty()) << where << ": left " << join(left);
        }
    }
    if (!refused.empty()) GTEST_SKIP() << "not run, the machine refuses them: " << refused;
}

// ------------------------------------------------- a file that never holds still while it is read

// Why two changes of a file in a row may share one change time here, or "".
static std::string why_change_times_are_coarse(const std::string& scratch)
{
    const std::string probe = scratch + "/probe-times";
    write_file(probe, "");
    const timespec times[2] = {OLD_MTIME, OLD_MTIME};
    bool fine = true;
    struct stat was, now;
    if (stat(probe.c_str(), &was) != 0) fine = false;
    for (int i = 0; i < 3 && fine; i++) {
        fine = utimensat(AT_FDCWD, probe.c_str(), times, 0) == 0 && stat(probe.c_str(), &now) == 0 &&
               !same_time(now.st_ctim, was.st_ctim);
        was = now;
    }
    unlink(probe.c_str());
    return fine ? "" : "two changes of a file in a row can share one change time on this kernel: no stat tells them apart";
}

TEST(ChangedBehindTheEditor, WhileItIsLoaded)
{
    SaveScratch s;
    const std::string before = planes(2);  // no tail: no read of the save touches the file again
    const std::string keys = EDIT + ESC "y";
    s.reset(before, false);
    RunOptions clean;
    clean.env = s.env();
    RunResult r = run_kelmo({s.path}, keys, clean);
    ASSERT_EQ(r.status, 0);
    const std::string after = read_file(s.path);
    ASSERT_NE(after, before);
    const std::string coarse = why_change_times_are_coarse(s.root);

    struct Case {
        const char* name;
        const char* fault;
        bool saved;
        bool needs_fine_times;  // the touches after the first change the change time alone
    } cases[] = {
        // Each of the three loads sees the file change: none is the file.
        {"touched at every read", "read:1+:TOUCH", false, true},
        // The second load agrees with itself: that is the file loaded.
        {"touched at its first read", "read:1:TOUCH", true, false},
    };
    std::string skipped;
    for (const Case& c : cases) {
        if (c.needs_fine_times && !coarse.empty()) {
            skipped += std::string(c.name) + ": " + coarse;
            continue;
        }
        s.reset(before, false);
        RunOptions o;
        o.env = fault_env(s, c.fault);
        o.env.push_back("KELMO_FAULT_TOUCH=" + s.path);
        r = run_kelmo({s.path}, keys, o);
        EXPECT_EQ(read_file(s.fired), "read file\n") << c.name << ": the fault never struck";
        EXPECT_EQ(r.status, c.saved ? 0 : 1) << c.name;
        EXPECT_EQ(from_help_end(r.out), HELP_END + "\n" +
                                            (c.saved ? "Changes have been saved\n"
                                                     : "Cannot save file: " + s.path +
                                                           ": file changed since it was opened\nEdits kept in " +
                                                           s.path + ".save\n"))
            << c.name;
        EXPECT_EQ(read_file(s.path), c.saved ? after : before) << c.name;
        EXPECT_EQ(read_file(s.path + ".save"), c.saved ? "<missing>" : after) << c.name;
        std::vector<std::string> left = s.strays({s.path, s.path + ".save"});
        EXPECT_TRUE(left.empty()) << c.name << ": left " << join(left);
    }
    if (!skipped.empty()) GTEST_SKIP() << "not run: " << skipped;
}
