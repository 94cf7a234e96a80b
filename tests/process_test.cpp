// The program as a process with its keys on a pipe: messages, exit
// statuses and the file's bytes afterwards.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>

#include "tests/save_helpers.h"



static std::string opened(int records) { return TITLE + "File has " + std::to_string(records) + " active records\n\n" + HELP_PAGE; }
// What standard output gets after the run, when it is not a terminal.
static std::string outcome(const std::string& lines) { return "\n" + lines; }
static std::string prompt(const std::string& path) { return "File: " + path + " not found -- Create it? (Y or N): \n"; }

class Process : public ::testing::Test {
protected:
    std::string dir = temp_dir();
    std::string path = dir + "/scene.obj";

    // Each script does to the file with these bytes what the straight one
    // does (a value typed into each of its first two fields, then saved),
    // and the run says the same.
    void expect_as_straight(const std::string& bytes, const std::vector<std::string>& scripts)
    {
        write_file(path, bytes);
        RunResult straight = run_kelmo({path}, " " DOWN "5\r" DOWN "7\r" ESC "y");
        ASSERT_EQ(straight.status, 0);
        const std::string edited = read_file(path);
        ASSERT_NE(edited, bytes);
        for (const std::string& keys : scripts) {
            write_file(path, bytes);
            RunResult r = run_kelmo({path}, keys);
            EXPECT_EQ(r.status, 0) << keys;
            EXPECT_EQ(read_file(path), edited) << keys;
            EXPECT_EQ(r.out, straight.out) << keys;
        }
    }
};

TEST_F(Process, WrongNumberOfArguments)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {path, path}}) {
        RunResult r = run_kelmo(args, "y ");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, TITLE + "Usage: KELMO FILENAME\n");
        EXPECT_FALSE(file_exists(path));
    }
}

TEST_F(Process, CreateAnsweredYes)
{
    for (const char* answer : {"y", "Y"}) {
        unlink(path.c_str());
        mode_t old = umask(022);
        RunResult r = run_kelmo({path}, std::string(answer) + " " ESC);
        umask(old);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, TITLE + prompt(path) + "File has 0 active records\n\n" + HELP_PAGE + outcome("File not modified\n"));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

TEST_F(Process, CreateRefused)
{
    // No, Enter, Esc, an extended key (Up; a script's 0 and 'y'), end of input.
    for (const std::string& keys : std::vector<std::string>{"ny ", "\ry", ESC "y", "\x1b[Ay", std::string("\0yy", 3), ""}) {
        RunResult r = run_kelmo({path}, keys);
        EXPECT_EQ(r.status, 1) << keys;
        EXPECT_EQ(r.out, TITLE + prompt(path)) << keys;
        EXPECT_FALSE(file_exists(path)) << keys;
    }
}

// What stands at the path decides the opening's first words: only where
// nothing is does it offer to create a file; a file that may only be read
// is shown, and says why it may not be written; what cannot be opened says
// why, and nothing else is opened.
TEST_F(Process, OpeningTellsWhatStandsAtThePath)
{
    const std::string bytes = plane(1) + sphere(2);
    const std::string shown = "File has 2 active records\n\n" + HELP_PAGE + outcome("File not modified\n");
    auto cannot = [](const std::string& p, const std::string& why) { return "Cannot open file: " + p + ": " + why + "\n"; };
    auto read_only = [](const std::string& p, const std::string& why) { return "File: " + p + " is read-only: " + why + "\n"; };
    const std::string ro_dir = dir + "/ro-mount", ro_mounted = ro_dir + "/scene.obj";
    const std::string as_root = getuid() == 0 ? "" : "needs root to run as nobody";
    struct Case {
        const char* kind;
        std::string path;
        std::function<std::string()> make;  // why it cannot be made here, or ""
        bool as_nobody;
        std::function<void()> before_exec;
        std::string keys;
        int status;
        std::string out;  // after the title
    } cases[] = {
        {"missing", dir + "/new.obj", [] { return std::string(); }, false, nullptr, "y " ESC, 0,
         prompt(dir + "/new.obj") + "File has 0 active records\n\n" + HELP_PAGE + outcome("File not modified\n")},
        {"missing, and its directory too", dir + "/no/such/f", [] { return std::string(); }, false, nullptr, "y " ESC, 1,
         prompt(dir + "/no/such/f") + "Cannot create file: " + dir + "/no/such/f\n"},
        {"regular", path, [&] { write_file(path, bytes); return std::string(); }, false, nullptr, " " ESC, 0, shown},
        {"read-only by its mode", path,
         [&] {
             write_file(path, bytes);
             chmod(path.c_str(), 0444);
             return as_root;
         },
         true, nullptr, " " ESC, 0, read_only(path, "Permission denied") + shown},
        {"on a read-only mount", ro_mounted,
         [&] {
             mkdir(ro_dir.c_str(), 0755);
             write_file(ro_mounted, bytes);
             return why_tmp_cannot_be_covered();  // a mount namespace of its own, as that needs
         },
         false,
         [&] {
             if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount(ro_dir.c_str(), ro_dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 mount(nullptr, ro_dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                 _exit(123);
         },
         " " ESC, 0, read_only(ro_mounted, "Read-only file system") + shown},
        {"immutable", path,
         [&] {
             write_file(path, bytes);
             int err = set_flags(path, FS_IMMUTABLE_FL);
             return err ? std::string("no immutable flag here: ") + strerror(err) : std::string();
         },
         false, nullptr, " " ESC, 0, read_only(path, "Operation not permitted") + shown},
        {"unreadable", path,
         [&] {
             write_file(path, bytes);
             chmod(path.c_str(), 0200);
             return as_root;
         },
         true, nullptr, "y " ESC, 1, cannot(path, "Permission denied")},
        {"a directory", dir + "/sub", [&] { mkdir((dir + "/sub").c_str(), 0755); return std::string(); }, false, nullptr,
         "y " ESC, 1, cannot(dir + "/sub", "Is a directory")},
        {"a FIFO", dir + "/fifo", [&] { mkfifo((dir + "/fifo").c_str(), 0644); return std::string(); }, false, nullptr,
         "y " ESC, 1, cannot(dir + "/fifo", "Not a regular file")},
        {"a socket", dir + "/sock",
         [&] {
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             struct sockaddr_un addr = {};
             addr.sun_family = AF_UNIX;
             strncpy(addr.sun_path, (dir + "/sock").c_str(), sizeof addr.sun_path - 1);
             bool bound = bind(fd, (struct sockaddr*)&addr, sizeof addr) == 0;
             close(fd);
             return std::string(bound ? "" : "no socket here");
         },
         false, nullptr, "y " ESC, 1, cannot(dir + "/sock", "Not a regular file")},
        {"a device", "/dev/null", [] { return std::string(); }, false, nullptr, "y " ESC, 1, cannot("/dev/null", "Not a regular file")},
        {"a dangling symbolic link", dir + "/dangling",
         [&] { return std::string(symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()) == 0 ? "" : "no link"); },
         false, nullptr, "y " ESC, 1, cannot(dir + "/dangling", "No such file or directory")},
    };
    std::string skipped;
    for (const Case& c : cases) {
        const std::string why = c.make();
        if (!why.empty()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.kind + ": " + why;
            continue;
        }
        RunOptions o;
        o.as_nobody = c.as_nobody;
        o.before_exec = c.before_exec;
        RunResult r = run_kelmo({c.path}, c.keys, o);
        set_flags(c.path, 0);
        EXPECT_EQ(r.status, c.status) << c.kind;
        EXPECT_EQ(r.out, TITLE + c.out) << c.kind;
        if (c.path == path) {
            EXPECT_EQ(read_file(path), bytes) << c.kind;
            chmod(path.c_str(), 0644);
            unlink(path.c_str());
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "not run here: " << skipped;
}

TEST_F(Process, ReadOnlyFileIsShownAndNeverWritten)
{
    std::string bytes = plane(1) + sphere(2);
    write_file(path, bytes);
    chmod(path.c_str(), 0444);
    std::string home = dir + "/home";
    mkdir(home.c_str(), 0777);
    chmod(home.c_str(), 0777);
    RunOptions nobody;
    nobody.as_nobody = true;
    nobody.env = {"HOME=" + home};
    RunResult r = run_kelmo({path}, " " DOWN "5\r" DEL ESC "y", nobody);
    // The directory is not nobody's either: the edits go to its home, under
    // a name that says which file they belong to.
    const std::string kept = home + "/" + elsewhere_base(path) + ".save";
    EXPECT_EQ(r.out, TITLE + "File: " + path + " is read-only: Permission denied\n" + opened(2).substr(TITLE.size()) +
                         outcome("Cannot save file: " + path + ": Permission denied\nEdits kept in " + kept + "\n"));
    EXPECT_EQ(r.status, 1);  // the save failed, and says so
    EXPECT_EQ(read_file(path), bytes);
    EXPECT_EQ(read_file(kept), sphere(2));
}

// Keys that end with the table touched keep the edits, as a signal does;
// where the copy is is the run's last line.
TEST_F(Process, EndOfInputEndsTheRunAndTouchesNothing)
{
    std::string bytes = plane(1) + sphere(2);
    const std::string untouched = outcome("File not modified\n"), kept = outcome("Edits kept in " + path + ".save\n");
    struct Case {
        const char* name;
        std::string keys;
        std::string out;
        std::string copy;  // what the kept copy holds, if one is kept
    } cases[] = {
        {"at the help page", "", opened(2) + untouched, "<missing>"},
        {"in the editor", " " DOWN, opened(2) + untouched, "<missing>"},
        {"during an entry", " " DOWN "12", opened(2) + kept, bytes},
        {"in the save dialog", " " DOWN "12\r" DEL ESC, opened(2) + kept, sphere(2)},
        {"after a wrong answer", " " DOWN INS ESC "x", opened(2) + kept, plane(0) + bytes},
    };
    for (const Case& c : cases) {
        write_file(path, bytes);
        RunResult r = run_kelmo({path}, c.keys);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(read_file(path), bytes) << c.name;
        EXPECT_TRUE(read_file(path + ".save") == c.copy) << c.name;
        unlink((path + ".save").c_str());
    }
}

TEST_F(Process, HelpPageUsesUpOneWholeKey)
{
    write_file(path, plane(1));
    // A 0 and its scan code are one key: here the scan code is an Esc byte,
    // which would end the editor at once if it leaked.
    RunResult r = run_kelmo({path}, std::string("\0\x1b", 2) + DOWN "5\r" ESC "y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(real_of(read_file(path), 0, 3), 5);
    // Keys after the one that ends the help page are the editor's, on a pipe.
    write_file(path, plane(1));
    r = run_kelmo({path}, " " DOWN "7\r" ESC "y");
    EXPECT_EQ(real_of(read_file(path), 0, 3), 7);
}

TEST_F(Process, EveryFieldEditedAndSaved)
{
    std::string before = plane_bytes(0, 1, 0, 0, -10, 0, 50, 50, 0) + sphere_bytes(0, 0, 20, 5, 80, 20, 255);
    std::string keys = " " DOWN "1\r-2\r3.5\r.5\r-.25\r9\r100\r0\r7\r1\r2\r3\r255\r0\r9\r";
    keys += DOWN DOWN + repeat(LEFT, 14) + "-1234.56\r2\r3\r7.25\r1\r2\r3\r4\r5\r6\r7\r8\r9\r" ESC "y";
    for (bool save : {true, false}) {
        write_file(path, before);
        if (!save) keys.back() = 'n';
        RunResult r = run_kelmo({path}, keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, opened(2) + outcome(save ? "Changes have been saved\n" : "No changes to file - Abandoning edits\n"));
        std::string expected = before;
        if (save)
            expected = record_bytes({2, {.5, -.25, 9, 1, -2, 3.5}, {100, 0, 7, 1, 2, 3, 255, 0, 9}}) +
                       record_bytes({1, {-1234.56, 2, 3, 7.25, 63, 63}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
        EXPECT_EQ(read_file(path), expected) << (save ? "y" : "n");
    }
}

TEST_F(Process, AbandonedEntryAndSaveWriteTheSameBytes)
{
    std::string bytes = record_bytes({1, {NAN, -0.0, 1e300, 5, 12345.678, -7}, {-1, 300, 2, 3, 4, 5, 6, 7, 8}});
    write_file(path, bytes);
    RunResult r = run_kelmo({path}, " " DOWN DOWN DOWN "5" ESC ESC "y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path), bytes);
}

TEST_F(Process, InsertIntoAnEmptyFile)
{
    write_file(path, "");
    RunResult r = run_kelmo({path}, " " INS ESC "y");
    EXPECT_EQ(r.status, 0);
    std::string saved = read_file(path);
    ASSERT_EQ(saved.size(), 68u);
    EXPECT_EQ(saved[0], 2);
    EXPECT_EQ(saved[1], 0);
}

TEST_F(Process, DeleteTheMiddleOfThreePlanes)
{
    write_file(path, plane(1) + plane(2) + plane(3));
    RunResult r = run_kelmo({path}, " " DOWN DOWN DEL ESC "y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path), plane(1) + plane(3));
}

TEST_F(Process, RemainderAndOtherKindsSurviveEverything)
{
    std::string odd5 = other(5, 5), odd258 = record_bytes({258, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    std::string s = record_bytes({1, {1, 2, 3, 4, -99.5, 1e-300}, {}});
    std::string tail = "thirty bytes of something else";
    write_file(path, odd5 + odd258 + s + tail);
    // Ins before the 258 plane, Del it again, Ins a sphere, Del it, an entry in the sphere.
    RunResult r = run_kelmo({path}, " " DOWN INS DEL DOWN DOWN DOWN INS DEL "8\r" ESC "y");
    EXPECT_EQ(r.status, 0);
    std::string s_after = s;
    double eight = 8;
    memcpy(&s_after[2], &eight, 8);
    EXPECT_EQ(read_file(path), odd5 + odd258 + s_after + tail);
}

TEST_F(Process, DialogRefusesOtherKeys)
{
    // Each refused key sounds one tone (a BEL on the terminal), an extended
    // key too: its scan code is never taken for an answer (Shift-F6 is 0 and
    // 89, 'Y'; a script's 0 and 'y' the same).
    struct Case {
        const char* name;
        std::string answer;
        int tones;
        bool saved;
        int status;
    } cases[] = {
        {"a letter, Enter, Down, then y", "x\r" DOWN "y", 3, true, 0},
        {"Shift-F6, then n", "\x1b[29~n", 1, false, 0},
        {"0 and y, then n", std::string("\0yn", 3), 1, false, 0},
        {"a lone 0, then the input ends", std::string("\0", 1), 1, false, 1},
    };
    RunOptions terminal;
    terminal.on_terminal = true;
    for (const Case& c : cases) {
        write_file(path, plane(1));
        RunResult r = run_kelmo({path}, " " DOWN DEL ESC + c.answer, terminal);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\a'), c.tones) << c.name;
        EXPECT_EQ(read_file(path), c.saved ? "" : plane(1)) << c.name;
    }
}

TEST_F(Process, LongFileKeepsWhatLiesBeyondTheTable)
{
    std::string records, extra(880, 'e');
    for (int i = 0; i < 90; i++) records += plane(i);
    write_file(path, records + extra);
    RunResult r = run_kelmo({path}, " " DOWN DEL ESC "y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path), records.substr(68) + extra);
}

TEST_F(Process, SaveThatRunsOutOfRoom)
{
    std::string bytes = plane(1) + plane(2);
    write_file(path, bytes);
    RunOptions limited;
    limited.file_size_limit = 150;
    RunResult r = run_kelmo({path}, " " DOWN "5\r" INS ESC "y", limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(path), bytes);
}

TEST_F(Process, MillionRandomKeysInConstantMemory)
{
    // Every key of the editor but Esc (which would end the run early), in
    // random order; then a way out.
    static const char* const alphabet[] = {UP, DOWN, LEFT, RIGHT, INS, DEL, "\r", "\x7f", ".", "-", "\x1b[H", "x",
                                           "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "u", "r"};
    auto script = [](int n) {
        std::string s = " ";
        unsigned seed = 12345;
        for (int i = 0; i < n; i++) {
            seed = seed * 1103515245u + 12345u;
            s += alphabet[(seed >> 16) % (sizeof alphabet / sizeof *alphabet)];
        }
        return s + ESC ESC ESC ESC "n";
    };
    std::string scene = sample_scene();
    write_file(path, scene);
    // From files, so that this process is the same size when it starts both.
    write_file(dir + "/small", script(1000));
    write_file(dir + "/large", script(1000000));
    RunOptions small_keys, large_keys;
    small_keys.keys_file = dir + "/small";
    large_keys.keys_file = dir + "/large";
    RunResult small = run_kelmo({path}, "", small_keys);
    RunResult large = run_kelmo({path}, "", large_keys);
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(large.status, 0);
    EXPECT_EQ(read_file(path), scene);  // answered n
    EXPECT_LT(large.peak_rss_kb - small.peak_rss_kb, 256) << small.peak_rss_kb << " kB, then " << large.peak_rss_kb;
}

TEST_F(Process, ClosedStandardInputEndsTheRun)
{
    write_file(path, plane(1));
    pid_t pid = fork();
    if (pid == 0) {
        int out = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        close(0);
        execl(KELMO_BINARY, KELMO_BINARY, path.c_str(), (char*)nullptr);
        _exit(126);
    }
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_file(path), plane(1));
}

// What the file holds and the table does not show is counted at the opening.
TEST_F(Process, OpeningCountsWhatIsKeptButNotShown)
{
    const std::string other_kind = other(5, 1);
    const std::string others = "Records of other kinds, kept as they are but not shown: ";
    const std::string beyond = "Bytes after the first 90 records, kept as they are but not shown: ";
    struct Case {
        const char* name;
        std::string bytes;
        std::string lines;  // after the count line
    } cases[] = {
        {"planes and spheres", plane(1) + sphere(2), ""},
        {"one of another kind", plane(1) + other_kind + sphere(2), others + "1\n\n"},
        {"exactly 90 records", repeat(plane(1), 90), ""},
        {"bytes after them", repeat(plane(1), 90) + noise(100, 1), beyond + "100\n\n"},
        {"both", repeat(plane(1), 88) + other_kind + other(258, 2) + noise(7, 2), others + "1\n\n" + beyond + "7\n\n"},
    };
    for (const Case& c : cases) {
        write_file(path, c.bytes);
        RunResult r = run_kelmo({path}, " " ESC);
        const int records = (int)std::min<size_t>(c.bytes.size(), 6120) / 68;
        EXPECT_EQ(r.out, TITLE + "File has " + std::to_string(records) + " active records\n\n" + c.lines + HELP_PAGE +
                             outcome("File not modified\n"))
            << c.name;
    }
}

// A terminal that cannot move its cursor is told so before anything is
// opened; a run whose screen no terminal shows does not care.
TEST_F(Process, ADumbTerminalIsRefused)
{
    struct Case {
        std::string term;
        bool on_terminal;
        bool refused;
        std::string shown = "";  // as the refusal names it, when not as it is
    } cases[] = {
        {"dumb", true, true}, {"dumb-emacs", true, true}, {"dumber", true, false},
        {"", true, false},    {"xterm", true, false},     {"dumb", false, false},
        {"dumb-\x1b[2J", true, true, "dumb-\\e[2J"},
    };
    for (const Case& c : cases) {
        unlink(path.c_str());
        write_file(path, plane(1));
        RunOptions o;
        o.on_terminal = c.on_terminal;
        o.capture_stderr = true;
        o.env = {"TERM=" + c.term};
        RunResult r = run_kelmo({path}, " " ESC, o);
        const std::string where = "TERM=" + c.term + (c.on_terminal ? " on a terminal" : " from a pipe");
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << where;
            EXPECT_EQ(r.err, "kelmo: this terminal (TERM=" + (c.shown.empty() ? c.term : c.shown) + ") cannot show the editor\n")
                << where;
            EXPECT_EQ(r.out.find("File has"), std::string::npos) << where;
            EXPECT_NE(r.out.find("Ray tracer object editor vers 1.0"), std::string::npos) << where;
        } else {
            EXPECT_EQ(r.status, 0) << where;
            EXPECT_EQ(r.err, "") << where;
        }
    }
}

// Esc in the save dialog goes back to the table as it was: the cursor where
// it stood, the edits there; later edits and Y save them all.
TEST_F(Process, EscInTheDialogGoesBackToTheTable)
{
    const std::string bytes = plane(1) + plane(2) + sphere(3);
    expect_as_straight(bytes, {" " DOWN "5\r" ESC "x" ESC DOWN "7\r" ESC "y"});
    // Back in the table, leaving again asks again; N then abandons all.
    write_file(path, bytes);
    RunResult r = run_kelmo({path}, " " DOWN "5\r" ESC ESC ESC "n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path), bytes);
    EXPECT_EQ(r.out, opened(3) + outcome("No changes to file - Abandoning edits\n"));
}

// The picture's keys from a script act as on a terminal, with nothing drawn:
// p and the eye's keys change no byte, the key that returns does nothing
// else, and p during an entry is no key of the entry's.
TEST_F(Process, ThePicturesKeysFromAScript)
{
    expect_as_straight(plane(1) + sphere(2) + sphere(3), {" p" LEFT UP PGUP HOME PGDN "x" DOWN "5\r" DOWN "7\r" ESC "y",
                                                          " " DOWN "5\r" "P" RIGHT RIGHT DOWN ESC DOWN "7\r" ESC "y",
                                                          " " DOWN "5p\r" DOWN "7\r" ESC "y"});
}

// F1 (in every form a terminal sends it) and ? from a script act as on a
// terminal, with nothing drawn: the key after them only returns to the
// table (Del deletes nothing, Esc does not leave), and during an entry they
// are no keys of the entry's.
TEST_F(Process, TheHelpPagesKeysFromAScript)
{
    std::vector<std::string> scripts = {" " DOWN "?" DEL "5\r" DOWN "7\r" ESC "y",
                                        " " DOWN "5\r?" ESC DOWN "7\r" ESC "y",
                                        " " DOWN "5?\r" DOWN "7\r" ESC "y",
                                        " " DOWN "5\x1bOP\r" DOWN "7\r" ESC "y"};
    for (const char* f1 : {"\x1bOP", "\x1b[P", "\x1b[11~", "\x1b[[A", "\x1b[1;2P", "\x8fP"})
        scripts.push_back(std::string(" " DOWN) + f1 + DEL "5\r" DOWN "7\r" ESC "y");
    expect_as_straight(plane(1) + sphere(2) + sphere(3), scripts);
}

// A name with bytes a terminal would act on, in every kind of message that
// names a file: before the editor, after it, on standard error, on the
// screen and below it. Those bytes are written as text; all else, UTF-8
// above all, as it is.
TEST_F(Process, NamesInMessagesNeverReachTheTerminalAsControls)
{
    const struct Name {
        const char* kind;
        std::string raw, shown;
    } names[] = {
        {"ESC", "x\x1b[2J.obj", "x\\e[2J.obj"},
        {"line end", "a\nb.obj", "a\\nb.obj"},
        {"tab", "a\tb.obj", "a\\tb.obj"},
        {"carriage return and bell", "a\r\a.obj", "a\\x0d\\x07.obj"},
        {"DEL", "a\x7f.obj", "a\\x7f.obj"},
        {"lone C1 byte (CSI)", "a\x9b" "2J.obj", "a\\x9b2J.obj"},
        {"UTF-8 holding C1 continuation bytes", "\xe2\x82\xac\xc4\x88\xf0\x9f\x98\x80.obj",
         "\xe2\x82\xac\xc4\x88\xf0\x9f\x98\x80.obj"},
        {"UTF-8 of a C1 control (CSI)", "a\xc2\x9b" "2J.obj", "a\\xc2\\x9b2J.obj"},
        {"invalid UTF-8: cut short, overlong ESC, lone lead", "a\xe2\x82.\xc0\x9b\xff.obj", "a\xe2\\x82.\xc0\\x9b\xff.obj"},
        {"backslash", "a\\e.obj", "a\\\\e.obj"},
    };
    const std::string HELP_END = "Press any key to continue.. ";
    auto touch = [](const std::string& p) {
        return [p](pid_t) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            utimensat(AT_FDCWD, p.c_str(), times, 0);
        };
    };
    RunOptions err;
    err.capture_stderr = true;
    for (const Name& n : names) {
        const std::string raw = dir + "/" + n.raw, shown = dir + "/" + n.shown;
        RunResult r = run_kelmo({raw}, "n");
        EXPECT_EQ(r.out, TITLE + prompt(shown)) << n.kind;
        r = run_kelmo({raw + "/f"}, "y");
        EXPECT_EQ(r.out, TITLE + prompt(shown + "/f") + "Cannot create file: " + shown + "/f\n") << n.kind;
        mkdir(raw.c_str(), 0755);
        r = run_kelmo({raw}, "");
        EXPECT_EQ(r.out, TITLE + "Cannot open file: " + shown + ": Is a directory\n") << n.kind;
        rmdir(raw.c_str());
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--list", raw}, {"--render", raw, dir + "/o.png"}}) {
            r = run_kelmo(args, "", err);
            EXPECT_EQ(r.err, "kelmo: " + shown + ": No such file or directory\n") << n.kind << " " << args[0];
        }
        r = run_kelmo({"-" + n.raw}, "", err);
        EXPECT_EQ(r.err, "kelmo: unknown option '-" + n.shown + "'; see kelmo --help\n") << n.kind;
        write_file(raw, plane(1));
        r = run_kelmo_steps({raw}, {{HELP_END, touch(raw), " " DOWN "5\r" ESC "y"}});
        EXPECT_EQ(r.out.substr(r.out.find(HELP_END) + HELP_END.size()),
                  "\nCannot save file: " + shown + ": file changed since it was opened\nEdits kept in " + shown + ".save\n")
            << n.kind;
        unlink(raw.c_str());
        unlink((raw + ".save").c_str());
    }
    // On a terminal: the closing message on the screen, and the line below it
    // once the terminal is restored after a signal.
    const Name& n = names[0];
    const std::string raw = dir + "/" + n.raw, shown = dir + "/" + n.shown;
    RunOptions terminal;
    terminal.on_terminal = true;
    write_file(raw, plane(1));
    RunResult r = run_kelmo_steps({raw}, {{"Press any key", touch(raw), " " DOWN "5\r" ESC "y"}}, terminal);
    Vt vt;
    vt.feed(r.out);
    EXPECT_TRUE(screen_has(vt, "Cannot save file: " + shown + ": ")) << r.out;
    unlink((raw + ".save").c_str());
    write_file(raw, plane(1));
    r = run_kelmo_steps({raw}, {{"Press any key", nullptr, " " DOWN "5\r"}, {"", signal_once_idle(SIGTERM), ""}}, terminal);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_NE(r.out.find("Edits kept in " + shown + ".save\r"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(n.raw), std::string::npos);
}
