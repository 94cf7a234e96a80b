// The command line's forms: what each one writes on standard output and on
// standard error, its exit status, and which files it leaves changed.
#include <gtest/gtest.h>

#include <map>

#include "tests/editor_helpers.h"

static const std::string USAGE = TITLE + "Usage: KELMO FILENAME\n";

static std::string prompt(const std::string& name) { return TITLE + "File: " + name + " not found -- Create it? (Y or N): \n"; }
static std::string opened(int records, const std::string& outcome)
{
    return "File has " + std::to_string(records) + " active records\n\n" + HELP_PAGE + "\n" + outcome;
}
static std::string unknown(const std::string& arg) { return "kelmo: unknown option '" + arg + "'; see kelmo --help\n"; }
static const std::string LIST_USE = "kelmo: --list takes one FILE; see kelmo --help\n";

// The sample scene as --list spells it.
static const std::string SAMPLE_LISTING =
    "kind\treals[0]\treals[1]\treals[2]\treals[3]\treals[4]\treals[5]\treflectance[0]\treflectance[1]\treflectance[2]"
    "\tdiffusion[0]\tdiffusion[1]\tdiffusion[2]\tluminance[0]\tluminance[1]\tluminance[2]\n"
    "PLANE\t0\t1\t0\t0\t-10\t0\t30\t30\t30\t70\t70\t70\t0\t0\t0\n"
    "PLANE\t0\t0\t-1\t0\t0\t200\t10\t10\t10\t60\t60\t60\t0\t0\t0\n"
    "SPHERE\t0\t0\t60\t10\t63\t63\t80\t80\t80\t20\t20\t20\t0\t0\t0\n"
    "SPHERE\t-25\t-2\t80\t8\t63\t63\t20\t20\t20\t80\t80\t80\t0\t0\t0\n"
    "SPHERE\t25\t-4\t70\t6\t63\t63\t50\t50\t50\t50\t50\t50\t0\t0\t0\n"
    "SPHERE\t0\t60\t40\t15\t63\t63\t0\t0\t0\t0\t0\t0\t255\t255\t255\n";

// What a directory holds, file by file: the bytes and the inode's times.
struct FileState {
    std::string bytes;
    timespec mtime, ctime;
};
using DirState = std::map<std::string, FileState>;

static DirState dir_state(const std::string& dir)
{
    DirState s;
    for (const std::string& name : dir_entries(dir)) {
        struct stat st;
        lstat((dir + "/" + name).c_str(), &st);
        s[name] = {read_file(dir + "/" + name), st.st_mtim, st.st_ctim};
    }
    return s;
}

static bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The names that were added, removed or changed in any way.
static std::vector<std::string> touched(const DirState& before, const DirState& after)
{
    std::vector<std::string> names;
    for (const auto& [name, a] : after) {
        auto b = before.find(name);
        if (b == before.end() || b->second.bytes != a.bytes || !same_time(b->second.mtime, a.mtime) ||
            !same_time(b->second.ctime, a.ctime))
            names.push_back(name);
    }
    for (const auto& [name, b] : before)
        if (!after.count(name)) names.push_back(name);
    return names;
}

static std::string joined(const std::vector<std::string>& words)
{
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + ("'" + w + "'");
    return s;
}

TEST(Options, EveryFormOfTheCommandLine)
{
    std::string dir = temp_dir();
    RunOptions in_dir;
    in_dir.cwd = dir;
    in_dir.capture_stderr = true;
    // What --help writes is one text, whichever way it is asked for.
    RunResult reference = run_kelmo({"--help"}, "", in_dir);
    const std::string HELP = reference.out;
    ASSERT_EQ(HELP.compare(0, 18, "Usage: kelmo FILE "), 0) << HELP;

    const std::string look = " " ESC, edit = " " DOWN "5\r" ESC "y";
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        std::string out, err;
        int status;
        std::vector<std::string> touched;
    } cases[] = {
        // Editing runs: the title first, always.
        {{}, "y ", USAGE, "", 1, {}},
        {{"--"}, "y ", USAGE, "", 1, {}},
        {{"scene.obj", "-x"}, "y ", USAGE, "", 1, {}},  // only the first argument can be an option
        {{"scene.obj", "--help"}, "y ", USAGE, "", 1, {}},
        {{"--", "scene.obj", "other.obj"}, "y ", USAGE, "", 1, {}},
        {{"scene.obj"}, look, TITLE + opened(6, "File not modified\n"), "", 0, {}},
        {{"--", "-dash.obj"}, look, TITLE + opened(6, "File not modified\n"), "", 0, {}},
        {{"--", "-dash.obj"}, edit, TITLE + opened(6, "Changes have been saved\n"), "", 0, {"-dash.obj"}},
        {{"--", "-new.obj"}, "n", prompt("-new.obj"), "", 1, {}},
        {{"--", "-new.obj"}, "y" + look, prompt("-new.obj") + opened(0, "File not modified\n"), "", 0, {"-new.obj"}},
        {{"--", "--help"}, "n", prompt("--help"), "", 1, {}},
        {{"--", "--"}, "n", prompt("--"), "", 1, {}},
        {{"-"}, "n", prompt("-"), "", 1, {}},  // a lone '-' is a file name
        // Help and version: the rest of the line is not looked at.
        {{"-h"}, "y ", HELP, "", 0, {}},
        {{"--help"}, "y ", HELP, "", 0, {}},
        {{"--help", "scene.obj"}, "y ", HELP, "", 0, {}},
        {{"-h", "-x"}, "y ", HELP, "", 0, {}},
        {{"--help", "new.obj"}, "y ", HELP, "", 0, {}},
        {{"--version"}, "y ", "kelmo 1.0\n", "", 0, {}},
        {{"--version", "--list"}, "y ", "kelmo 1.0\n", "", 0, {}},
        // Listings.
        {{"--list", "scene.obj"}, "y ", SAMPLE_LISTING, "", 0, {}},
        {{"--list", "-dash.obj"}, "y ", SAMPLE_LISTING, "", 0, {}},  // its FILE is taken as it stands
        {{"--list", "new.obj"}, "y ", "", "kelmo: new.obj: No such file or directory\n", 1, {}},
        {{"--list"}, "y ", "", LIST_USE, 1, {}},
        {{"--list", "scene.obj", "-dash.obj"}, "y ", "", LIST_USE, 1, {}},
        {{"--list", "--", "scene.obj"}, "y ", "", LIST_USE, 1, {}},
        // Unknown options, and the file they would have named is left alone.
        {{"-x"}, "y ", "", unknown("-x"), 1, {}},
        {{"-dash.obj"}, "y " ESC, "", unknown("-dash.obj"), 1, {}},
        {{"-new.obj"}, "y " ESC, "", unknown("-new.obj"), 1, {}},
        {{"-x", "scene.obj"}, "y ", "", unknown("-x"), 1, {}},
        {{"--x", "--help"}, "y ", "", unknown("--x"), 1, {}},
        {{"-H"}, "y ", "", unknown("-H"), 1, {}},
        {{"-hx"}, "y ", "", unknown("-hx"), 1, {}},
        {{"-help"}, "y ", "", unknown("-help"), 1, {}},
        {{"--hel"}, "y ", "", unknown("--hel"), 1, {}},
        {{"--HELP"}, "y ", "", unknown("--HELP"), 1, {}},
        {{"--help=yes"}, "y ", "", unknown("--help=yes"), 1, {}},
        {{"--list=scene.obj"}, "y ", "", unknown("--list=scene.obj"), 1, {}},
        {{"-V"}, "y ", "", unknown("-V"), 1, {}},
        {{"---"}, "y ", "", unknown("---"), 1, {}},
    };
    for (const Case& c : cases) {
        std::string name = joined(c.args);
        for (const char* f : {"scene.obj", "-dash.obj"}) write_file(dir + "/" + f, sample_scene());
        for (const char* f : {"-new.obj", "new.obj", "--help", "--", "-"}) unlink((dir + "/" + f).c_str());
        DirState before = dir_state(dir);
        RunResult r = run_kelmo(c.args, c.keys, in_dir);
        EXPECT_EQ(r.out, c.out) << name;
        EXPECT_EQ(r.err, c.err) << name;
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(joined(touched(before, dir_state(dir))), joined(c.touched)) << name;
    }
    remove_tree(dir);
}

// On a terminal an option run writes its text and nothing else: no screen,
// no colours, no cursor moves.
TEST(Options, OnATerminalOnlyTheirText)
{
    std::string dir = temp_dir();
    write_file(dir + "/scene.obj", sample_scene());
    RunOptions terminal;
    terminal.cwd = dir;
    terminal.on_terminal = true;
    terminal.capture_stderr = true;
    auto crlf = [](const std::string& s) {
        std::string out;
        for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    RunResult version = run_kelmo({"--version"}, "", terminal);
    EXPECT_EQ(version.out, "kelmo 1.0\r\n");
    RunResult list = run_kelmo({"--list", "scene.obj"}, "", terminal);
    EXPECT_EQ(list.out, crlf(SAMPLE_LISTING));
    RunResult wrong = run_kelmo({"-x"}, "", terminal);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, unknown("-x"));
    EXPECT_EQ(wrong.status, 1);
    remove_tree(dir);
}

// Output that cannot be written fails the run and says so: a listing cut
// short never passes for whole.
TEST(Options, AFullStandardOutputFails)
{
    std::string dir = temp_dir();
    write_file(dir + "/scene.obj", sample_scene());
    for (const std::string& args : std::vector<std::string>{"--version", "--help", "--list " + dir + "/scene.obj"}) {
        std::string command = std::string(KELMO_BINARY) + " " + args + " >/dev/full 2>" + dir + "/err";
        int status = system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args;
        EXPECT_EQ(read_file(dir + "/err"), "kelmo: standard output: No space left on device\n") << args;
    }
    remove_tree(dir);
}

// Standard output closed, or open for reading only: said before anything
// is opened (a file opened then would take its descriptor).
TEST(Options, AStandardOutputThatCannotBeWrittenFails)
{
    std::string dir = temp_dir();
    write_file(dir + "/scene.obj", sample_scene());
    for (const char* how : {">&-", "1</dev/null"})
        for (const std::string& args : std::vector<std::string>{"--version", "--help", "--list " + dir + "/scene.obj"}) {
            std::string command = std::string(KELMO_BINARY) + " " + args + " " + how + " 2>" + dir + "/err";
            int status = system(command.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args << " " << how;
            EXPECT_EQ(read_file(dir + "/err"), "kelmo: standard output: Bad file descriptor\n") << args << " " << how;
        }
    remove_tree(dir);
}

// "-" lists standard input, as for any filter; "./-" is a file of that name.
TEST(Options, ListingStandardInput)
{
    std::string dir = temp_dir();
    write_file(dir + "/scene.obj", sample_scene());
    write_file(dir + "/-", plane(3));
    RunOptions o;
    o.capture_stderr = true;
    o.keys_file = dir + "/scene.obj";
    const std::string listed = run_kelmo({"--list", dir + "/scene.obj"}, "", o).out;
    RunResult r = run_kelmo({"--list", "-"}, "", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listed);
    o.cwd = dir;
    r = run_kelmo({"--list", "./-"}, "", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_kelmo({"--list", dir + "/-"}, "", o).out);
    EXPECT_NE(r.out, listed);
    // An input that cannot be read is named as what it is.
    o.keys_file = dir;
    r = run_kelmo({"--list", "-"}, "", o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kelmo: standard input: Is a directory\n");
    remove_tree(dir);
}

// A reader that went away before the option's text came: the write fails,
// and that is said, as any failed write is (no death by SIGPIPE).
TEST(Options, AReaderThatWentAwayIsAFailedWrite)
{
    std::string dir = temp_dir();
    write_file(dir + "/scene.obj", sample_scene());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--help"}, {"--list", dir + "/scene.obj"}}) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        close(p[0]);  // no reader, before the program writes a byte
        pid_t pid = fork();
        if (pid == 0) {
            dup2(p[1], 1);
            int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            std::vector<char*> argv = {(char*)KELMO_BINARY};
            for (const std::string& a : args) argv.push_back((char*)a.c_str());
            argv.push_back(nullptr);
            execv(KELMO_BINARY, argv.data());
            _exit(126);
        }
        close(p[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args[0] << ": status " << status;
        EXPECT_EQ(read_file(dir + "/err"), "kelmo: standard output: Broken pipe\n") << args[0];
    }
    remove_tree(dir);
}
