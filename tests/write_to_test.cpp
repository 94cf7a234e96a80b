// W writes the table to a file of another name, made as a save makes one,
// and the editing goes on with that file.
#include <gtest/gtest.h>

#include "tests/save_helpers.h"

#define CTRL_S "\x13"

static const std::string HELP_END = "Press any key to continue.. ";

static std::string from_help_end(const std::string& out)
{
    size_t at = out.find(HELP_END);
    return at == std::string::npos ? out : out.substr(at);
}

// The first plane's point x of two planes, as DOWN and a typed value set it.
static std::string with_x(double x)
{
    std::string bytes = planes(2);
    memcpy(&bytes[26], &x, 8);
    return bytes;
}

static std::string with_x_y(double x, double y)
{
    std::string bytes = with_x(x);
    memcpy(&bytes[34], &y, 8);
    return bytes;
}

TEST(WriteTo, WhereThePathLeads)
{
    struct Row {
        const char* name;
        std::string keys;            // after the path and Enter; the run ends with Esc after them
        bool other_exists, is_dir;
        // What each file holds afterwards: "" for nothing there.
        std::string open_file, other;
        std::string said;
    };
    const std::string other_before = plane(9);
    const std::vector<Row> rows = {
        // Afterwards the edit and the save go to the new file; the old stays.
        {"a new name", "6\r" CTRL_S ESC, false, false, planes(2), with_x_y(5, 6), "Changes have been saved\n"},
        {"an existing file, Y", "y6\r" CTRL_S ESC, true, false, planes(2), with_x_y(5, 6), "Changes have been saved\n"},
        {"an existing file, another key", "n" ESC "y", true, false, with_x(5), plane(9), "Changes have been saved\n"},
        {"a directory", ESC "y", false, true, with_x(5), "", "Changes have been saved\n"},
        // Esc abandons, and so does Enter on nothing typed.
        {"nothing typed", "", false, false, with_x(5), "", "Changes have been saved\n"},
    };
    for (const Row& row : rows) {
        SaveScratch s;
        s.reset(planes(2), false);
        const std::string other = s.dir + "/other.obj";
        if (row.other_exists) write_file(other, other_before);
        if (row.is_dir) {
            ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
        }
        const std::string path = strcmp(row.name, "nothing typed") == 0 ? "" : other;
        RunOptions o;
        o.env = s.env();
        std::string keys = " " DOWN "5\r" "w" + path + "\r" + row.keys;
        if (path.empty()) keys = " " DOWN "5\r" "w" ESC "w\r" ESC "y";
        RunResult r = run_kelmo({s.path}, keys, o);
        EXPECT_EQ(r.status, 0) << row.name;
        EXPECT_EQ(from_help_end(r.out), HELP_END + "\n" + row.said) << row.name;
        EXPECT_TRUE(read_file(s.path) == row.open_file) << row.name << ": the open file";
        if (!row.is_dir) {
            EXPECT_TRUE(row.other.empty() ? !file_exists(other) : read_file(other) == row.other) << row.name << ": the other file";
        }
        std::set<std::string> files = {s.path};
        if (!row.other.empty()) files.insert(other);
        if (row.is_dir) files.insert(other);
        EXPECT_TRUE(s.strays(files).empty()) << row.name << ": left " << join(s.strays(files));
    }
}

// The refusals and the question, as the status line says them.
TEST(WriteTo, WhatTheStatusLineSays)
{
    SaveScratch s;
    s.reset(planes(2), false);
    const std::string other = s.dir + "/other.obj", dir = s.dir + "/sub";
    write_file(other, plane(9));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    RunOptions o;
    o.env = s.env();
    o.on_terminal = true;
    RunResult r = run_kelmo_steps({s.path},
                                  {{HELP_END, nullptr, " w"},
                                   {"Write to: ", nullptr, dir + "\r"},
                                   {"Cannot write to " + dir + ": Is a directory", nullptr, "w" + other + "\r"},
                                   // (The name's start gives way to the keys' words.)
                                   {"/w/other.obj exists: Y replaces it, any other key keeps it", nullptr, "y"},
                                   {"Saved " + other + ": 2 records", nullptr, ESC}},
                                  o);
    EXPECT_EQ(r.missing, "");
    EXPECT_EQ(r.status, 0);
    Vt vt;
    vt.feed(r.out);
    EXPECT_TRUE(screen_has(vt, "Changes have been saved")) << screen(vt);
    EXPECT_TRUE(read_file(other) == planes(2));
}

// The new file's mode: the one of the file it replaces, else 0666 less the
// umask; a path through a symbolic link goes on being the link's.
TEST(WriteTo, ModeAndLinks)
{
    SaveScratch s;
    s.reset(planes(2), false);
    const std::string fresh = s.dir + "/fresh.obj", kept_mode = s.dir + "/private.obj", link = s.dir + "/link.obj";
    write_file(kept_mode, plane(9));
    ASSERT_EQ(chmod(kept_mode.c_str(), 0604), 0);
    ASSERT_EQ(symlink("private.obj", link.c_str()), 0);
    RunOptions o;
    o.env = s.env();
    o.umask = 027;
    RunResult r = run_kelmo({s.path}, " w" + fresh + "\r" "w" + link + "\ry" ESC, o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(mode_of(fresh), 0640u);
    EXPECT_EQ(mode_of(kept_mode), 0604u);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    EXPECT_TRUE(read_file(kept_mode) == planes(2));
    EXPECT_TRUE(read_file(fresh) == planes(2));
}

// The bytes after the first 90 records go too while the open file holds
// them as loaded; once another program has changed it, the records go
// alone (and the status line says so, past the 80 columns of this test).
TEST(WriteTo, TheTail)
{
    SaveScratch s;
    const std::string before = long_file(100000);
    s.reset(before, false);
    const std::string copy = s.dir + "/copy.obj", records = s.dir + "/records.obj";
    RunOptions o;
    o.env = s.env();
    o.on_terminal = true;
    auto append = [&copy](pid_t) {  // to the file the editing goes on with
        FILE* f = fopen(copy.c_str(), "ab");
        if (!f || fputs("more", f) < 0 || fclose(f) != 0) abort();
    };
    RunResult r = run_kelmo_steps({s.path},
                                  {{HELP_END, nullptr, " w" + copy + "\r"},
                                   {"Saved " + copy + ": 90 records", append, "w" + records + "\r"},
                                   {"Saved " + records + ": 90 records", nullptr, ESC}},
                                  o);
    EXPECT_EQ(r.missing, "");
    EXPECT_TRUE(read_file(copy) == before + "more");
    EXPECT_TRUE(read_file(s.path) == before);
    EXPECT_TRUE(read_file(records) == before.substr(0, 6120));
}

// What is typed at "Write to: ": whole UTF-8 characters, Backspace taking
// one back whole; a character begun and not ended when Enter comes is no
// part of the name.
TEST(WriteTo, TheTypedName)
{
    struct Row {
        const char* name;
        std::string typed;  // after the directory and '/'
        std::string file;   // the name made
    };
    const std::vector<Row> rows = {
        {"UTF-8", "sc\xc3\xa8ne\xe2\x82\xac.obj", "sc\xc3\xa8ne\xe2\x82\xac.obj"},
        {"Backspace over a character", "a\xe2\x82\xac\bb.obj", "ab.obj"},
        {"a character not ended", "c.obj\xc3", "c.obj"},
        {"a character broken", "d\xc3.obj", "d.obj"},
    };
    for (const Row& row : rows) {
        SaveScratch s;
        s.reset(planes(2), false);
        RunOptions o;
        o.env = s.env();
        RunResult r = run_kelmo({s.path}, " " DOWN "5\r" "w" + s.dir + "/" + row.typed + "\r" ESC, o);
        EXPECT_EQ(r.status, 0) << row.name;
        const std::string made = s.dir + "/" + row.file;
        EXPECT_TRUE(read_file(made) == with_x(5)) << row.name;
        EXPECT_TRUE(s.strays({s.path, made}).empty()) << row.name << ": left " << join(s.strays({s.path, made}));
    }
}

// The bytes after the records go only as the open file holds them as
// loaded, checked after they are copied too; else the new file holds the
// records alone, and the status line says why (at 80 columns, for a short
// name).
TEST(WriteTo, TheTailWhenItCannotBeHad)
{
    struct Case {
        const char* name;
        std::string fault;
        std::string reason;
    } cases[] = {
        // The first read is the load's; the second copies the tail, and
        // another program's change lands just before it.
        {"changed while copied", "read:2:TOUCH", "file changed since it was opened"},
        {"unreadable", "read:2:EIO", "Input/output error"},
    };
    for (const Case& c : cases) {
        SaveScratch s;
        const std::string before = long_file(10), copy = s.dir + "/c.obj";
        s.reset(before, false);
        RunOptions o;
        o.env = fault_env(s, c.fault);
        o.env.push_back("KELMO_FAULT_TOUCH=" + s.path);
        o.on_terminal = true;
        o.cwd = s.dir;
        const std::string said = "Saved c.obj: 90 records (not the 10 bytes after them: " + c.reason + ")";
        RunResult r = run_kelmo_steps({"scene.obj"},
                                      {{HELP_END, nullptr, " wc.obj\r"}, {said.substr(0, SCREEN_COLS - 2), nullptr, ESC}}, o);
        EXPECT_EQ(r.missing, "") << c.name;
        EXPECT_TRUE(read_file(copy) == before.substr(0, 6120)) << c.name << ": " << read_file(copy).size() << " bytes";
        EXPECT_TRUE(read_file(s.path) == before) << c.name;
        EXPECT_TRUE(s.strays({s.path, copy}).empty()) << c.name << ": left " << join(s.strays({s.path, copy}));
    }
}

// A refusal of a long path keeps its reason in sight at 80 columns: the
// path's start gives way behind '<'.
TEST(WriteTo, ARefusalOfALongPathSaysWhy)
{
    SaveScratch s;
    s.reset(planes(2), false);
    const std::string deep = s.dir + "/" + std::string(60, 'd'), dir = deep + "/sub", missing = deep + "/none/x.obj";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    RunOptions o;
    o.env = s.env();
    o.on_terminal = true;
    RunResult r = run_kelmo_steps({s.path},
                                  {{HELP_END, nullptr, " w" + dir + "\r"},
                                   {"dd/sub: Is a directory", nullptr, "w" + missing + "\r"},
                                   {"dd/none/x.obj: No such file or directory", nullptr, ESC}},
                                  o);
    EXPECT_EQ(r.missing, "");
    EXPECT_EQ(r.status, 0);
    Vt vt;
    vt.feed(r.out);
    EXPECT_TRUE(screen_has(vt, "File not modified")) << screen(vt);
    EXPECT_TRUE(s.strays({s.path, deep}).empty()) << join(s.strays({s.path, deep}));
}
