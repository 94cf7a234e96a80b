// SIGKILL at any moment of a save: the file is the old content or the new,
// and a kept copy under its final name is always complete. Writing in place
// may leave the file half done, but then a complete kept copy is there. A
// SIGTERM is acted on only once the save is over.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include "tests/save_helpers.h"

// Planes, then a tail of a few MB; one record deleted moves all of it.
static const std::string BEFORE = long_file(3 << 20);
static const std::string DELETE_ONE = " " DOWN DEL ESC;

struct Killed {
    SaveScratch& s;
    bool in_place;
    const std::string& after;
};

// What a killed save may leave.
static void check_after_kill(const Killed& k, const std::string& where)
{
    const std::string now = read_file(k.s.path);
    const bool old_or_new = now == BEFORE || now == k.after;
    bool complete_copy = false, marked = false;
    for (const std::string& d : k.s.kept_copy_dirs())
        for (const std::string& name : dir_entries(d)) {
            if (!starts_with(name, "scene.obj.save")) continue;
            if (ends_with(name, ".unfinished")) {
                // The mark of a save in place stands beside its whole copy.
                const std::string copy = d + "/" + name.substr(0, name.size() - strlen(".unfinished"));
                EXPECT_TRUE(read_file(copy) == k.after) << where << ": " << name << " marks no whole copy";
                marked = true;
                continue;
            }
            const bool complete = read_file(d + "/" + name) == k.after;
            EXPECT_TRUE(complete) << where << ": " << d << "/" << name << " is not the whole new content";
            complete_copy = complete_copy || complete;
        }
    if (k.in_place) {
        EXPECT_TRUE(old_or_new || (complete_copy && marked))
            << where << ": the file is half written and no complete, marked copy is kept";
    } else {
        EXPECT_TRUE(old_or_new) << where << ": the file is neither the old content nor the new (" << now.size() << " bytes)";
    }
}

static std::string clean_save(SaveScratch& s, bool in_place)
{
    s.reset(BEFORE, in_place);
    RunOptions o;
    o.env = s.env();
    RunResult r = run_kelmo({s.path}, DELETE_ONE + "y", o);
    EXPECT_EQ(r.status, 0);
    return read_file(s.path);
}

// A kill at every call of the save, one run each.
static void kill_at_every_call(bool in_place)
{
    SaveScratch s;
    const std::string after = clean_save(s, in_place);
    ASSERT_EQ(after, BEFORE.substr(68));
    int kills = 0;
    for (const char* call : SAVE_CALLS)
        for (int n = 1; n < 1000; n++) {
            s.reset(BEFORE, in_place);
            RunOptions o;
            o.env = fault_env(s, std::string(call) + ":" + std::to_string(n) + ":KILL");
            RunResult r = run_kelmo({s.path}, DELETE_ONE + "y", o);
            if (!file_exists(s.fired)) break;
            kills++;
            std::string where = std::string(call) + " #" + std::to_string(n);
            EXPECT_EQ(r.status, 128 + SIGKILL) << where;
            check_after_kill({s, in_place, after}, where);
        }
    EXPECT_GT(kills, 0);
    std::cout << kills << " kills\n";
}

TEST(KilledDuringSave, AtEveryCallReplacing) { kill_at_every_call(false); }
TEST(KilledDuringSave, AtEveryCallInPlace) { kill_at_every_call(true); }

static double now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static const std::string HELP_END = "Press any key to continue.. ";

// Signals sent from outside at delays spread over the time a save takes,
// from the moment the keys that end in the answer y are sent (the editor gets
// through the keys before them in no time).
static void signal_at_spread_delays(bool in_place, int sig)
{
    SaveScratch s;
    RunOptions o;
    o.env = s.env();
    s.reset(BEFORE, in_place);
    double answered = 0;
    RunResult r = run_kelmo_steps({s.path}, {{HELP_END, [&](pid_t) { answered = now_ms(); }, DELETE_ONE + "y"}}, o);
    const double save_ms = now_ms() - answered;
    ASSERT_EQ(r.missing, "");
    ASSERT_EQ(r.status, 0);
    const std::string after = read_file(s.path);
    ASSERT_EQ(after, BEFORE.substr(68));
    const int signals = 12;
    for (int i = 0; i < signals; i++) {
        // The delay is the experiment: each signal lands at another point of the save.
        const useconds_t delay_us = (useconds_t)(save_ms * 1000 * i / (signals - 1));
        s.reset(BEFORE, in_place);
        auto signal_later = [&](pid_t pid) {
            usleep(delay_us);
            kill(pid, sig);
        };
        r = run_kelmo_steps({s.path}, {{HELP_END, nullptr, DELETE_ONE + "y"}, {"", signal_later, ""}}, o);
        std::string where = std::string(strsignal(sig)) + " " + std::to_string(delay_us) + " us after y (a save takes " +
                            std::to_string((int)(save_ms * 1000)) + " us)";
        EXPECT_EQ(r.missing, "") << where;
        EXPECT_TRUE(r.status == 0 || r.status == 128 + sig) << where << ": status " << r.status;
        check_after_kill({s, in_place && sig == SIGKILL, after}, where);
        if (sig != SIGKILL && read_file(s.path) == BEFORE) {
            // Caught before the save began: at the help page (nothing more
            // said), before the deletion, or with the edits kept.
            EXPECT_EQ(r.status, 128 + sig) << where;
            const std::string said = r.out.substr(r.out.find(HELP_END) + HELP_END.size());
            EXPECT_TRUE(said == "" || said == "\nFile not modified\n" || starts_with(said, "\nEdits kept in ")) << where << ": " << said;
        }
    }
}

TEST(KilledDuringSave, AtSpreadDelaysReplacing) { signal_at_spread_delays(false, SIGKILL); }
TEST(KilledDuringSave, AtSpreadDelaysInPlace) { signal_at_spread_delays(true, SIGKILL); }

// A signal that can be caught waits for the save to end: writing in place is
// never left half done by it.
TEST(TerminatedDuringSave, AtSpreadDelaysReplacing) { signal_at_spread_delays(false, SIGTERM); }
TEST(TerminatedDuringSave, AtSpreadDelaysInPlace) { signal_at_spread_delays(true, SIGTERM); }

// Writing in place behind a copy in $HOME (the file's folder takes no file
// from its user), killed at every write: whenever the file may be half
// written, the next opening says where its whole new content is.
TEST(KilledDuringSave, InPlaceWithTheCopyInHomeIsToldAtTheNextOpening)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to run the program as nobody";
    SaveScratch s;
    const std::string marks = s.root + "/marks";  // the fault's mark, written as nobody
    ASSERT_EQ(mkdir(marks.c_str(), 0755), 0);
    for (const std::string& d : {s.home, marks}) ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0);
    const std::string copy = s.home + "/" + elsewhere_base(s.path) + ".save", mark = copy + ".unfinished";
    const std::string fired = marks + "/fired";
    RunOptions nobody;
    nobody.as_nobody = true;
    nobody.env = s.env();
    nobody.env.push_back("TZ=UTC");
    auto start_over = [&] {
        s.reset(BEFORE, false);
        ASSERT_EQ(chown(s.path.c_str(), 65534, 65534), 0);
        unlink(fired.c_str());
    };
    start_over();
    const ino_t inode = inode_of(s.path);
    RunResult r = run_kelmo({s.path}, DELETE_ONE + "y", nobody);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(inode_of(s.path), inode) << "not written in place";
    const std::string after = read_file(s.path);
    ASSERT_EQ(after, BEFORE.substr(68));
    ASSERT_EQ(dir_entries(s.home), std::vector<std::string>{}) << "a save that went well leaves nothing in $HOME";
    int told = 0;
    for (int n = 1; n < 1000; n++) {
        start_over();
        RunOptions o = nobody;
        o.env = fault_env(s, "write:" + std::to_string(n) + ":KILL");
        o.env.push_back("KELMO_FAULT_FIRED=" + fired);
        o.env.push_back("LD_PRELOAD=" + faults_library(true));
        o.env.push_back("TZ=UTC");
        r = run_kelmo({s.path}, DELETE_ONE + "y", o);
        if (!file_exists(fired)) break;
        const std::string where = "write #" + std::to_string(n) + " (" + trim_right(read_file(fired)) + ")";
        ASSERT_EQ(r.status, 128 + SIGKILL) << where;
        const std::string now = read_file(s.path);
        if (now != BEFORE && now != after) {
            EXPECT_TRUE(file_exists(mark)) << where << ": half written, and no mark";
        }
        if (!file_exists(mark)) continue;
        EXPECT_TRUE(read_file(copy) == after) << where << ": the marked copy is not the whole new content";
        RunResult next = run_kelmo({s.path}, "", nobody);
        // Right before the help page, whatever a half-written file shows above.
        const std::string said = "\n\nThe last save of " + s.path + " may not have finished; its whole new content is in " + copy +
                                 "\n\nEdits kept earlier in " + copy + " (" + utc_minute(mtime_of(copy)) + ")\n\n" + HELP_PAGE;
        EXPECT_NE(next.out.find(said), std::string::npos) << where << ": " << next.out;
        told++;
    }
    EXPECT_GT(told, 0) << "no kill struck while the file was being written";
    std::cout << told << " kills with the save unfinished\n";
}
