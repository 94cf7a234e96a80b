// A file that another program changes while the editor has it open is never
// written over: the save says so, and the edits are kept.
#include <gtest/gtest.h>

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

