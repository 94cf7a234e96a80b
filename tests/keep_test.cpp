// Kept copies: where they go, what they are called, and that the user is
// told, in words that are never cut short.
#include <gtest/gtest.h>

#include "tests/save_helpers.h"

static const std::string PRESS = "Press any key to continue.. ";

// The 64-bit FNV-1a hash in 16 hex digits, as a shortened name carries it.
static std::string fnv1a_hex(const std::string& s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
    return text;
}

// After the help page: what a headless run says once it is over.
static std::string said_after(const RunResult& r)
{
    size_t at = r.out.find(PRESS);
    return at == std::string::npos ? "<no help page>" : r.out.substr(at + PRESS.size());
}

// A read-only file in a directory that nobody may write: the save fails, and
// the edits go beside the file.
static RunResult save_read_only_as_nobody(const std::string& path, const std::string& bytes)
{
    write_file(path, bytes);
    chmod(path.c_str(), 0444);
    std::string dir = path.substr(0, path.rfind('/'));
    if (chown(dir.c_str(), 65534, 65534) != 0) abort();
    RunOptions o;
    o.as_nobody = true;
    return run_kelmo({path}, "y " DOWN DEL ESC "y", o);
}

TEST(KeptCopies, NamesThatDoNotFitAreShortenedAndMessagesAreWhole)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to hand the directory to nobody";
    std::string dir = temp_dir();
    // A directory path of about 3000 bytes, and a file name of 250: the kept
    // name must be cut to fit 255 bytes, and every message must be whole.
    std::string deep = dir;
    for (int i = 0; i < 12; i++) {
        deep += "/" + std::string(240, 'd' + i % 20);
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    struct Case {
        std::string name, kept;
    } cases[] = {
        {"scene.obj", "scene.obj.save"},
        // Cut, with the hash of the whole name, so two long names never share one.
        {std::string(250, 'n'), std::string(218, 'n') + "-" + fnv1a_hex(std::string(250, 'n')) + ".save"},
    };
    for (const Case& c : cases) {
        std::string path = deep + "/" + c.name;
        RunResult r = save_read_only_as_nobody(path, plane(1) + plane(2));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(said_after(r), "\nCannot save file: " + path + ": Permission denied\nEdits kept in " + deep + "/" + c.kept + "\n");
        EXPECT_EQ(read_file(deep + "/" + c.kept), plane(2));
        EXPECT_EQ(read_file(path), plane(1) + plane(2));
        unlink((deep + "/" + c.kept).c_str());
        unlink(path.c_str());
    }
}


// The lines an opening prints between the record count and the help page.
static std::string opening_notes(const RunResult& r, int records)
{
    const std::string count = "File has " + std::to_string(records) + " active records\n\n";
    size_t from = r.out.find(count), to = r.out.find(HELP_PAGE);
    if (from == std::string::npos || to == std::string::npos || to < from) return "<no opening>";
    return r.out.substr(from + count.size(), to - from - count.size());
}

static void set_mtime(const std::string& path, time_t t)
{
    const timespec times[2] = {{t, 0}, {t, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) abort();
}

// Every copy of this file in the four places a keep writes to, and no other
// file, newest first, at most three by name; alike in folders small enough
// to be read and in folders of thousands of files, where names are looked up.
static void earlier_copies_are_named_newest_first(int other_files)
{
    SaveScratch s;
    for (const std::string& d : s.kept_copy_dirs())
        for (int i = 0; i < other_files; i++) write_file(d + "/f" + std::to_string(i), "");
    write_file(s.path, plane(1));
    const std::string elsewhere = elsewhere_base(s.path);
    // The last place, /tmp itself, under a name no other test can have.
    const std::string in_tmp = "/tmp/" + elsewhere + ".save.7";
    const time_t t1 = 1767225600;  // 2026-01-01 00:00 UTC
    const time_t t2 = t1 + 3660, t3 = t1 + 31 * 86400, t4 = t3 + 60, t5 = t3 + 120;
    struct Copy {
        std::string path;
        time_t written;
    };
    auto line = [](const std::string& name, time_t t) { return "Edits kept earlier in " + name + " (" + utc_minute(t) + ")\n"; };
    struct Case {
        const char* name;
        std::vector<Copy> copies;
        std::string notes;
    } cases[] = {
        {"none", {}, ""},
        {"one beside the file", {{s.path + ".save.3", t1}}, line(s.path + ".save.3", t1) + "\n"},
        {"one in each place",
         {{s.path + ".save", t1}, {s.home + "/" + elsewhere + ".save", t3}, {s.tmp + "/" + elsewhere + ".save.2", t2}, {in_tmp, t4}},
         line(in_tmp, t4) + line(s.home + "/" + elsewhere + ".save", t3) + line(s.tmp + "/" + elsewhere + ".save.2", t2) +
             "... and 1 more\n\n"},
        {"five beside the file",
         {{s.path + ".save", t1}, {s.path + ".save.1", t5}, {s.path + ".save.2", t2}, {s.path + ".save.999", t4}, {s.path + ".save.12", t3}},
         line(s.path + ".save.1", t5) + line(s.path + ".save.999", t4) + line(s.path + ".save.12", t3) + "... and 2 more\n\n"},
        {"names no copy is kept under",
         {{s.path + ".saved", t1}, {s.path + ".save.x", t1}, {s.path + ".save.0", t1}, {s.path + ".save.01", t1},
          {s.path + ".save.1000", t1}, {s.path + ".save.5x", t1}, {s.home + "/scene.obj.save", t1},
          {s.dir + "/" + elsewhere + ".save", t1}, {s.home + "/" + elsewhere_base(s.dir + "/other.obj") + ".save", t1}},
         ""},
    };
    RunOptions o;
    o.env = s.env();
    o.env.push_back("TZ=UTC");
    for (const Case& c : cases) {
        for (const Copy& copy : c.copies) {
            write_file(copy.path, plane(2));
            set_mtime(copy.path, copy.written);
        }
        RunResult r = run_kelmo({s.path}, " " ESC, o);
        EXPECT_EQ(opening_notes(r, 1), c.notes) << c.name << ", beside " << other_files << " other files";
        EXPECT_EQ(r.status, 0) << c.name;
        for (const Copy& copy : c.copies) unlink(copy.path.c_str());
    }
}

TEST(KeptCopies, EarlierCopiesAreNamedNewestFirst) { earlier_copies_are_named_newest_first(0); }
TEST(KeptCopies, EarlierCopiesAreNamedNewestFirstAmongThousands) { earlier_copies_are_named_newest_first(10000); }

// A name a copy could have is no copy when it is a directory, a symbolic
// link, or another user's file (this program never wrote it).
TEST(KeptCopies, OnlyThisUsersRegularFilesAreNamed)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    SaveScratch s;
    s.reset(plane(1), false);
    ASSERT_EQ(mkdir((s.path + ".save").c_str(), 0755), 0);
    ASSERT_EQ(symlink(s.path.c_str(), (s.path + ".save.1").c_str()), 0);
    write_file(s.path + ".save.2", plane(2));
    ASSERT_EQ(chown((s.path + ".save.2").c_str(), 65534, 65534), 0);
    write_file(s.home + "/" + elsewhere_base(s.path) + ".save", plane(2));
    ASSERT_EQ(chown((s.home + "/" + elsewhere_base(s.path) + ".save").c_str(), 65534, 65534), 0);
    RunOptions o;
    o.env = s.env();
    RunResult r = run_kelmo({s.path}, " " ESC, o);
    EXPECT_EQ(opening_notes(r, 1), "");
    rmdir((s.path + ".save").c_str());
}

// Two files of one name in two folders, and two long names alike up to
// their last bytes: kept in $HOME, neither copy goes over the other, and
// each opening names its own.
TEST(KeptCopies, FilesOfOneNameKeepApartElsewhere)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to run the program as nobody";
    SaveScratch s;
    ASSERT_EQ(chown(s.home.c_str(), 65534, 65534), 0);
    const std::string long_name = std::string(240, 'x');
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {s.root + "/a/scene.obj", s.root + "/b/scene.obj"},
        {s.root + "/c/" + long_name + "1", s.root + "/c/" + long_name + "2"},
    };
    RunOptions nobody;
    nobody.as_nobody = true;
    nobody.env = s.env();
    nobody.env.push_back("TZ=UTC");
    for (const auto& pair : pairs) {
        std::vector<std::string> kept;
        for (const std::string& path : {pair.first, pair.second}) {
            // A folder that takes no file from nobody: the copy goes to $HOME.
            mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
            write_file(path, plane(1) + plane(2));
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
            const std::string edit = path == pair.first ? " " DOWN "5\r" : " " DOWN DEL;
            RunResult r = run_kelmo({path}, edit, nobody);
            EXPECT_EQ(r.status, 1) << path;
            const std::string said = said_after(r), head = "\nEdits kept in ";
            ASSERT_TRUE(starts_with(said, head + s.home + "/")) << said;
            kept.push_back(said.substr(head.size(), said.size() - head.size() - 1));
        }
        ASSERT_NE(kept[0], kept[1]);
        EXPECT_EQ(real_of(read_file(kept[0]), 0, 3), 5) << kept[0];
        EXPECT_EQ(read_file(kept[1]), plane(2)) << kept[1];
        for (int i = 0; i < 2; i++) {
            RunResult r = run_kelmo({i == 0 ? pair.first : pair.second}, " " ESC, nobody);
            EXPECT_EQ(opening_notes(r, 2), "Edits kept earlier in " + kept[i] + " (" + utc_minute(mtime_of(kept[i])) + ")\n\n");
        }
    }
}

TEST(KeptCopies, PrivateWhateverTheUmask)
{
    SaveScratch s;
    s.reset(plane(1), false);
    RunOptions o;
    o.env = s.env();
    o.umask = 0777;
    RunResult r = run_kelmo({s.path}, " " DOWN "5\r", o);
    EXPECT_EQ(said_after(r), "\nEdits kept in " + s.path + ".save\n");
    EXPECT_EQ(mode_of(s.path + ".save"), 0600u);
}

// When no place takes the copy, the one line names each with its reason:
// here none is nobody's to write in, /tmp included.
TEST(KeptCopies, EveryPlaceThatRefusedIsNamedWithItsReason)
{
    std::string why = why_tmp_cannot_be_covered();
    if (!why.empty()) GTEST_SKIP() << why;
    SaveScratch s;
    s.reset(plane(1), false);
    ASSERT_EQ(chown(s.path.c_str(), 65534, 65534), 0);
    // /tmp, for the program, is a folder of root's.
    const std::string program = program_path(true), covering = s.root + "/slash-tmp";
    ASSERT_EQ(mkdir(covering.c_str(), 0755), 0);
    RunOptions nobody;
    nobody.as_nobody = true;
    nobody.env = s.env();
    nobody.before_exec = tmp_covered_by(covering, {s.root, program.substr(0, program.rfind('/'))});
    const std::string refused = "Edits could not be kept: " + s.dir + ": Permission denied; " + s.home +
                                ": Permission denied; " + s.tmp + ": Permission denied; /tmp: Permission denied\n";
    struct Ending {
        const char* name;
        std::vector<KeyStep> steps;
        int status;
    } endings[] = {
        {"a signal", {{PRESS, nullptr, " " DOWN "5\r"}, {"", signal_once_idle(SIGTERM), ""}}, 128 + SIGTERM},
        {"the end of the keys", {{PRESS, nullptr, " " DOWN "5\r"}}, 1},
    };
    for (const Ending& e : endings) {
        RunResult r = run_kelmo_steps({s.path}, e.steps, nobody);
        EXPECT_EQ(r.missing, "") << e.name;
        EXPECT_EQ(said_after(r), "\n" + refused) << e.name;
        EXPECT_EQ(r.status, e.status) << e.name;
        EXPECT_EQ(read_file(s.path), plane(1)) << e.name;
    }
}

// The bytes beyond the table go into a copy only as they were loaded and
// only where there is room for them; else the copy holds every edit all the
// same, and its line says what it lacks.
TEST(KeptCopies, WithoutTheBytesBeyondTheTableWhenTheyCannotBeHad)
{
    SaveScratch s;
    const std::string before = long_file(60000), edit = " " DOWN "5\r";
    s.reset(before, false);
    RunOptions clean;
    clean.env = s.env();
    ASSERT_EQ(run_kelmo({s.path}, edit + ESC "y", clean).status, 0);
    const std::string table = read_file(s.path).substr(0, 6120);
    struct Case {
        const char* name;
        std::string fault;
        long file_size_limit;
        std::string reason;
    } cases[] = {
        // Another program's change lands while the copy reads them: the
        // second read (the first is the load's) touches the file first.
        {"changed while copied", "read:2:TOUCH", -1, "file changed since it was opened"},
        // Room for the table alone, in every place.
        {"no room for them", "", 40000, "File too large"},
    };
    for (const Case& c : cases) {
        s.reset(before, false);
        RunOptions o;
        o.env = c.fault.empty() ? s.env() : fault_env(s, c.fault);
        if (!c.fault.empty()) o.env.push_back("KELMO_FAULT_TOUCH=" + s.path);
        o.file_size_limit = c.file_size_limit;
        RunResult r = run_kelmo({s.path}, edit, o);
        EXPECT_EQ(said_after(r), "\nEdits kept in " + s.path + ".save (without the 60000 bytes after the first 90 records: " +
                                     c.reason + ")\n")
            << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(read_file(s.path + ".save") == table) << c.name << ": the copy is not the edited table";
        EXPECT_TRUE(read_file(s.path) == before) << c.name;
        EXPECT_EQ(s.strays({s.path, s.path + ".save"}), std::vector<std::string>{}) << c.name;
    }
}

// A directory named twice ($HOME is the file's own) is tried once; and
// writing in place, which needs a copy first, says that none could be kept.
TEST(KeptCopies, NoCopyForWritingInPlace)
{
    SaveScratch s;
    s.reset(planes(2), true);
    RunOptions o;
    o.env = {"HOME=" + s.dir + "/", "TMPDIR=" + s.tmp};
    o.file_size_limit = 100;  // no copy of 136 bytes fits anywhere
    RunResult r = run_kelmo({s.path}, " " DOWN "5\r" ESC "y", o);
    const std::string big = ": File too large";
    EXPECT_EQ(said_after(r), "\nCannot save file: " + s.path + ": no copy could be kept to write it in place\n" +
                                 "Edits could not be kept: " + s.dir + big + "; " + s.tmp + big + "; /tmp" + big + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(s.path), planes(2));
}

// Every hidden name a save may give its temporary file taken (by names of
// this run's process id): the save says where, by the directory the path
// names, a link followed to it; the edits are kept, and the names stay.
TEST(KeptCopies, NoFreeNameForATemporaryFile)
{
    SaveScratch s;
    const std::string link = s.root + "/link.obj";
    ASSERT_EQ(symlink(s.path.c_str(), link.c_str()), 0);
    const std::string real = real_path_of(s.dir);
    ASSERT_NE(real, "");
    struct Case {
        const char* name;
        bool in_place;
        std::string typed, cwd, suffix, said_dir, kept;
    } cases[] = {
        {"a new file beside", false, s.path, "", "tmp", s.dir, s.path + ".save"},
        {"a new file beside, typed without a directory", false, "scene.obj", s.dir, "tmp", ".", s.path + ".save"},
        {"a new file beside the file a link names", false, link, "", "tmp", real, link + ".save"},
        {"the mark beside the copy, in place", true, s.path, "", "mark", s.dir, s.path + ".save"},
    };
    for (const Case& c : cases) {
        s.reset(planes(2), c.in_place);
        RunOptions o;
        o.env = s.env();
        o.cwd = c.cwd;
        std::vector<std::string> taken;
        auto take_every_name = [&](pid_t pid) {
            for (int i = 0; i < 100; i++) {
                taken.push_back(s.dir + "/.kelmo-" + std::to_string(pid) + "-" + std::to_string(i) + "." + c.suffix);
                write_file(taken.back(), "");
            }
        };
        RunResult r = run_kelmo_steps({c.typed}, {{PRESS, take_every_name, " " DOWN "5\r" ESC "y"}}, o);
        EXPECT_EQ(said_after(r), "\nCannot save file: " + c.typed + ": no free name for a temporary file in " + c.said_dir +
                                     "\nEdits kept in " + c.typed + ".save\n")
            << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(read_file(s.path), planes(2)) << c.name;
        for (const std::string& name : taken) EXPECT_TRUE(file_exists(name)) << c.name << ": " << name;
        EXPECT_EQ(real_of(read_file(c.kept), 0, 3), 5) << c.name;
        unlink(c.kept.c_str());
        if (c.in_place) unlink(s.second_link.c_str());
    }
}

// Nothing that stands at the name of an unfinished save's mark is opened or
// followed: the copy takes a name whose mark is free. And a save that went
// through supersedes the marks earlier, unfinished saves of the file left.
TEST(KeptCopies, MarksOfUnfinishedSaves)
{
    SaveScratch s;
    const std::string target = s.root + "/not-to-be-touched";
    RunOptions o;
    o.env = s.env();
    for (bool in_place : {true, false}) {
        s.reset(planes(2), in_place);
        write_file(target, "theirs");
        // An earlier save's copy and its mark, and a link planted at the
        // mark's name of the first free name.
        write_file(s.path + ".save", plane(9));
        write_file(s.path + ".save.unfinished", s.path + "\n");
        ASSERT_EQ(symlink(target.c_str(), (s.path + ".save.1.unfinished").c_str()), 0);
        RunResult r = run_kelmo({s.path}, " " DOWN "5\r" ESC "y", o);
        EXPECT_EQ(r.status, 0) << in_place;
        EXPECT_EQ(said_after(r), "\nChanges have been saved\n") << in_place;
        EXPECT_EQ(real_of(read_file(s.path), 0, 3), 5) << in_place;
        EXPECT_EQ(read_file(target), "theirs") << in_place;
        EXPECT_FALSE(file_exists(s.path + ".save.unfinished")) << in_place << ": the earlier mark stayed";
        EXPECT_EQ(read_file(s.path + ".save"), plane(9)) << in_place << ": an earlier copy is the user's to remove";
        EXPECT_EQ(s.strays({s.path, s.second_link, s.path + ".save", s.path + ".save.1.unfinished"}), std::vector<std::string>{})
            << in_place;
        unlink(s.second_link.c_str());
        RunResult next = run_kelmo({s.path}, "", o);
        EXPECT_EQ(next.out.find("may not have finished"), std::string::npos) << in_place;
    }
}

// A mark is this file's only when it names the file's real path, however
// the file is typed: one of the same name that names another file brings no
// notice, and a save leaves it where it is.
TEST(KeptCopies, OnlyMarksThatNameThisFileCount)
{
    SaveScratch s;
    const std::string linked = s.root + "/wlink";
    ASSERT_EQ(symlink(s.dir.c_str(), linked.c_str()), 0);
    const std::string real = real_path_of(s.dir);
    ASSERT_NE(real, "");
    const std::string mine = real + "/scene.obj\n";
    struct Case {
        const char* name;
        std::string typed, cwd, mark;
        bool ours;
    } cases[] = {
        {"another file's", s.path, "", s.dir + "/other.obj\n", false},
        {"another file's, as long", s.path, "", real + "/scene.obk\n", false},
        {"this path with more after it", s.path, "", real + "/scene.obj.old\n", false},
        {"this file's, typed through a linked directory", linked + "/scene.obj", "", mine, true},
        {"this file's, typed from its directory", "./scene.obj", s.dir, mine, true},
    };
    for (const Case& c : cases)
        for (bool in_place : {false, true}) {
            const std::string where = std::string(c.name) + (in_place ? ", in place" : "");
            s.reset(planes(2), in_place);
            write_file(s.path + ".save", plane(9));
            write_file(s.path + ".save.unfinished", c.mark);
            RunOptions o;
            o.env = s.env();
            o.cwd = c.cwd;
            RunResult opening = run_kelmo({c.typed}, "", o);
            const std::string notice = "The last save of " + c.typed + " may not have finished; its whole new content is in " +
                                       c.typed + ".save\n";
            EXPECT_EQ(opening.out.find(notice) != std::string::npos, c.ours) << where << ":\n" << opening.out;
            EXPECT_EQ(opening.out.find("may not have finished") != std::string::npos, c.ours) << where;
            RunResult r = run_kelmo({c.typed}, " " DOWN "5\r" ESC "y", o);
            EXPECT_EQ(said_after(r), "\nChanges have been saved\n") << where;
            EXPECT_EQ(real_of(read_file(s.path), 0, 3), 5) << where;
            EXPECT_EQ(file_exists(s.path + ".save.unfinished"), !c.ours) << where;
            if (!c.ours) {
                EXPECT_EQ(read_file(s.path + ".save.unfinished"), c.mark) << where;
            }
            EXPECT_EQ(read_file(s.path + ".save"), plane(9)) << where;
            unlink(s.second_link.c_str());
        }
}

// A path of nearly PATH_MAX: the copy's own name beside it would be longer,
// yet writing in place behind it works.
TEST(KeptCopies, InPlaceBesideAPathOfNearlyPathMax)
{
    SaveScratch s;
    std::string deep = s.dir;
    while (deep.size() < 3800) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string path = deep + "/" + std::string(4090 - deep.size(), 'f');
    write_file(path, planes(2));
    ASSERT_EQ(link(path.c_str(), (deep + "/link").c_str()), 0);
    RunOptions o;
    o.env = s.env();
    RunResult r = run_kelmo({path}, " " DOWN "5\r" ESC "y", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(said_after(r), "\nChanges have been saved\n");
    EXPECT_EQ(real_of(read_file(deep + "/link"), 0, 3), 5) << "not written in place";
    EXPECT_EQ(dir_entries(deep).size(), 2u);
}

// Typed from a working directory that is gone, the file is still known by
// its real path: its copies elsewhere are found.
TEST(KeptCopies, RealPathFromAWorkingDirectoryThatIsGone)
{
    SaveScratch s;
    write_file(s.path, plane(1));
    const std::string gone = s.root + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    const std::string copy = s.home + "/" + elsewhere_base(s.path) + ".save";
    write_file(copy, plane(2));
    RunOptions o;
    o.env = s.env();
    o.env.push_back("TZ=UTC");
    o.cwd = gone;
    o.before_exec = [gone] {
        if (rmdir(gone.c_str()) != 0) _exit(124);
    };
    RunResult r = run_kelmo({"../w/scene.obj"}, " " ESC, o);
    EXPECT_EQ(opening_notes(r, 1), "Edits kept earlier in " + copy + " (" + utc_minute(mtime_of(copy)) + ")\n\n");
}
