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
