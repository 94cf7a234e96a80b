// How every run that gets past the help page ends, as a script reading
// standard output sees it: the help page's line closed, then the outcome.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/save_helpers.h"

// Each ending runs the program once on a fresh file of two planes, feeds it keys in steps, then
// checks the exit status and all that follows the help page's prompt. The endings vary by what
// stops the run (a key, the end of input, a signal) and by whether the table was touched.
static const std::string HELP_END = "Press any key to continue.. ";

TEST(Outcomes, EveryEndingLeavesItsLineOnStandardOutput)
{
    SaveScratch s;
    // The space leaves the help page, Down reaches the first plane, and 5 with Enter stores a
    // value, so the table counts as touched.
    const std::string edit = " " DOWN "5\r";
    const std::string kept = "Edits kept in " + s.path + ".save\n";
    // Changes the file's times but not its bytes, which is enough for the save to be refused.
    auto touch = [&](pid_t) {
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, s.path.c_str(), times, 0);
    };
    struct Ending {
        const char* name;
        std::vector<KeyStep> steps;
        // A signal gives 128 plus its number, so SIGTERM, 15, ends in 143.
        int status;
        std::string said;
    } endings[] = {
        {"saved", {{HELP_END, nullptr, edit + ESC "y"}}, 0, "Changes have been saved\n"},
        {"declined", {{HELP_END, nullptr, edit + ESC "n"}}, 0, "No changes to file - Abandoning edits\n"},
        {"not modified", {{HELP_END, nullptr, " " ESC}}, 0, "File not modified\n"},
        {"failed save", {{HELP_END, touch, edit + ESC "y"}}, 1,
         "Cannot save file: " + s.path + ": file changed since it was opened\n" + kept},
        {"end of input at the help page", {{HELP_END, nullptr, ""}}, 1, "File not modified\n"},
        {"end of input, untouched", {{HELP_END, nullptr, " " DOWN}}, 1, "File not modified\n"},
        {"end of input, touched", {{HELP_END, nullptr, edit}}, 1, kept},
        {"end of input in the dialog", {{HELP_END, nullptr, edit + ESC}}, 1, kept},
        {"signal at the help page", {{HELP_END, signal_once_idle(SIGTERM), ""}}, 128 + SIGTERM, "File not modified\n"},
        {"signal, untouched", {{HELP_END, nullptr, " " DOWN}, {"", signal_once_idle(SIGHUP), ""}}, 128 + SIGHUP,
         "File not modified\n"},
        {"signal, touched", {{HELP_END, nullptr, edit}, {"", signal_once_idle(SIGUSR1), ""}}, 128 + SIGUSR1, kept},
        {"signal in the dialog", {{HELP_END, nullptr, edit + ESC}, {"", signal_once_idle(SIGINT), ""}}, 128 + SIGINT,
         kept},
    };
    RunOptions o;
    o.env = s.env();
    for (const Ending& e : endings) {
        // Earlier endings may leave an edited file, altered times or a kept copy.
        s.reset(planes(2), false);
        RunResult r = run_kelmo_steps({s.path}, e.steps, o);
        size_t at = r.out.find(HELP_END);
        ASSERT_NE(at, std::string::npos) << e.name;
        // Compared to the very end, so output after the outcome fails too.
        EXPECT_EQ(r.out.substr(at + HELP_END.size()), "\n" + e.said) << e.name;
        EXPECT_EQ(r.status, e.status) << e.name;
    }
}

// Standard output that takes nothing (a full disk) costs the run nothing:
// the file is as the keys asked, and standard error says how the run ended,
// with status 1 (128 + N after a signal).
TEST(Outcomes, StandardOutputThatTakesNothingIsSaidWithTheOutcome)
{
    SaveScratch s;
    const std::string edit = " " DOWN "5\r";
    s.reset(planes(2), false);
    ASSERT_EQ(run_kelmo({s.path}, edit + ESC "y").status, 0);
    const std::string edited = read_file(s.path);
    auto touch_once_idle = [&](pid_t pid) {
        keys_taken(pid);
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, s.path.c_str(), times, 0);
    };
    const std::string kept = "Edits kept in " + s.path + ".save";
    struct Ending {
        const char* name;
        std::vector<KeyStep> steps;
        int status;
        std::string outcome;
        std::string file, copy;  // what the file and its kept copy hold afterwards
    } endings[] = {
        {"saved", {{"", nullptr, edit + ESC "y"}}, 1, "Changes have been saved", edited, "<missing>"},
        {"declined", {{"", nullptr, edit + ESC "n"}}, 1, "No changes to file - Abandoning edits", planes(2), "<missing>"},
        {"not modified", {{"", nullptr, " " ESC}}, 1, "File not modified", planes(2), "<missing>"},
        {"failed save", {{"", touch_once_idle, edit + ESC "y"}}, 1,
         "Cannot save file: " + s.path + ": file changed since it was opened; " + kept, planes(2), edited},
        {"end of input at the help page", {{"", nullptr, ""}}, 1, "File not modified", planes(2), "<missing>"},
        {"end of input, touched", {{"", nullptr, edit}}, 1, kept, planes(2), edited},
        {"signal, untouched", {{"", nullptr, " " DOWN}, {"", signal_once_idle(SIGHUP), ""}}, 128 + SIGHUP,
         "File not modified", planes(2), "<missing>"},
        {"signal, touched", {{"", nullptr, edit}, {"", signal_once_idle(SIGTERM), ""}}, 128 + SIGTERM, kept, planes(2),
         edited},
    };
    RunOptions o;
    o.env = s.env();
    o.stdout_file = "/dev/full";
    o.capture_stderr = true;
    for (const Ending& e : endings) {
        s.reset(planes(2), false);
        RunResult r = run_kelmo_steps({s.path}, e.steps, o);
        EXPECT_EQ(r.err, "kelmo: standard output: No space left on device (the run ended: " + e.outcome + ")\n") << e.name;
        EXPECT_EQ(r.status, e.status) << e.name;
        EXPECT_EQ(read_file(s.path), e.file) << e.name;
        EXPECT_EQ(read_file(s.path + ".save"), e.copy) << e.name;
    }
    // A run that ends before its outcome still says that its text was lost.
    RunResult early = run_kelmo({s.dir}, "", o);
    EXPECT_EQ(early.err, "kelmo: standard output: No space left on device\n");
    EXPECT_EQ(early.status, 1);
}

// A write that fails only when standard output is closed (as a network file
// system may report it) is said as well; what the run wrote is all there.
TEST(Outcomes, StandardOutputThatFailsAtItsCloseIsSaid)
{
    SaveScratch s;
    s.reset(planes(2), false);
    RunOptions o;
    o.env = fault_env(s, "close-stdout:1:EIO");
    o.stdout_file = s.root + "/out";
    o.capture_stderr = true;
    RunResult r = run_kelmo({s.path}, " " DOWN "5\r" ESC "y", o);
    EXPECT_EQ(r.err, "kelmo: standard output: Input/output error (the run ended: Changes have been saved)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(read_file(s.path), planes(2));
    const std::string out = read_file(s.root + "/out");
    EXPECT_EQ(out.substr(out.size() - std::string("\nChanges have been saved\n").size()), "\nChanges have been saved\n");
}
