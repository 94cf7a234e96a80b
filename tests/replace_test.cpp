// A save replaces the file by a new one when nothing is lost by it, and
// writes in place when something would be: other hard links, extended
// attributes, an owner or group the user cannot give, a directory that takes
// no new file, a rename refused. Either way the file ends up with the new
// content and keeps what it had.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include "tests/save_helpers.h"

static const std::string HELP_END = "Press any key to continue.. ";
static const std::string KEYS = " " DOWN "5\r" ESC "y";

constexpr uid_t NOBODY = 65534;

struct Target {
    std::string path;  // as typed
    std::string file;  // where the content is
    bool as_nobody = false;
    std::string fault;  // KELMO_FAULT for the run, if any
};

struct ReplaceCase {
    const char* name;
    bool in_place;
    // Prepares the scratch directories around a file that holds before;
    // false when this machine cannot have the case.
    std::function<bool(SaveScratch&, Target&)> prepare;
    // What else must hold afterwards.
    std::function<void(const SaveScratch&, const Target&)> check;
};

static void own(const std::string& path, uid_t uid, gid_t gid)
{
    if (chown(path.c_str(), uid, gid) != 0) abort();
}

static const ReplaceCase CASES[] = {
    {"one link, another owner", false,
     [](SaveScratch& s, Target&) {
         own(s.path, NOBODY, NOBODY);
         return true;
     },
     [](const SaveScratch& s, const Target&) {
         struct stat st;
         ASSERT_EQ(stat(s.path.c_str(), &st), 0);
         EXPECT_EQ(st.st_uid, NOBODY);
         EXPECT_EQ(st.st_gid, NOBODY);
     }},
    {"a second hard link", true,
     [](SaveScratch& s, Target&) { return link(s.path.c_str(), s.second_link.c_str()) == 0; },
     [](const SaveScratch& s, const Target&) {
         EXPECT_EQ(inode_of(s.second_link), inode_of(s.path));  // the other name sees the edits too
     }},
    {"an extended attribute", true,
     [](SaveScratch& s, Target&) { return setxattr(s.path.c_str(), "user.kelmo", "kept", 4, 0) == 0; },
     [](const SaveScratch& s, const Target&) {
         char value[8] = {};
         EXPECT_EQ(getxattr(s.path.c_str(), "user.kelmo", value, sizeof value), 4);
         EXPECT_STREQ(value, "kept");
     }},
    {"a group the user is not in", true,
     [](SaveScratch& s, Target& u) {
         own(s.dir, NOBODY, NOBODY);
         own(s.path, NOBODY, 0);
         chmod(s.path.c_str(), 0660);
         u.as_nobody = true;
         return getuid() == 0;
     },
     [](const SaveScratch& s, const Target&) {
         struct stat st;
         ASSERT_EQ(stat(s.path.c_str(), &st), 0);
         EXPECT_EQ(st.st_gid, 0u);
     }},
    {"a directory that takes no new file", true,
     [](SaveScratch& s, Target& u) {
         own(s.path, NOBODY, NOBODY);
         own(s.home, NOBODY, NOBODY);  // the kept copy goes there meanwhile
         u.as_nobody = true;
         return getuid() == 0;
     },
     [](const SaveScratch&, const Target&) {}},
    {"a rename refused with EPERM", true,
     [](SaveScratch&, Target& u) {
         u.fault = "rename:1:EPERM";
         return true;
     },
     [](const SaveScratch&, const Target&) {}},
    {"a rename refused with EACCES", true,
     [](SaveScratch&, Target& u) {
         u.fault = "rename:1:EACCES";
         return true;
     },
     [](const SaveScratch&, const Target&) {}},
    {"a symbolic link to a file elsewhere", false,
     [](SaveScratch& s, Target& u) {
         u.path = s.root + "/link.obj";
         return symlink("w/scene.obj", u.path.c_str()) == 0;
     },
     [](const SaveScratch& s, const Target& u) {
         char target[64] = {};
         EXPECT_EQ(readlink(u.path.c_str(), target, sizeof target - 1), 11);
         EXPECT_STREQ(target, "w/scene.obj");  // still a link, to the new file
         std::vector<std::string> beside_link = dir_entries(s.root);
         EXPECT_EQ(beside_link.size(), 4u) << join(beside_link);  // w, home, tmp and the link
     }},
};

TEST(ReplaceOrInPlace, TheFileGetsTheEditsAndKeepsWhatItHad)
{
    const std::string before = planes(2);
    std::string after;
    {
        SaveScratch s;
        s.reset(before, false);
        ASSERT_EQ(run_kelmo({s.path}, KEYS).status, 0);
        after = read_file(s.path);
        ASSERT_NE(after, before);
    }
    for (const ReplaceCase& c : CASES) {
        SaveScratch s;
        s.reset(before, false);
        Target u;
        u.path = u.file = s.path;
        if (!c.prepare(s, u)) {
            std::cout << "not here: " << c.name << "\n";
            continue;
        }
        const ino_t inode = inode_of(s.path);
        const mode_t mode = mode_of(s.path);
        RunOptions o;
        o.env = u.fault.empty() ? s.env() : fault_env(s, u.fault);
        o.as_nobody = u.as_nobody;
        RunResult r = run_kelmo({u.path}, KEYS, o);
        EXPECT_EQ(r.status, 0) << c.name;
        size_t at = r.out.find(HELP_END);
        EXPECT_EQ(at == std::string::npos ? r.out : r.out.substr(at), HELP_END + "\nChanges have been saved\n") << c.name;
        EXPECT_TRUE(read_file(u.file) == after) << c.name << ": the file is not the new content";
        EXPECT_EQ(mode_of(u.file), mode) << c.name;
        if (c.in_place) {
            EXPECT_EQ(inode_of(u.file), inode) << c.name << ": replaced";
        } else {
            EXPECT_NE(inode_of(u.file), inode) << c.name << ": written in place";
        }
        std::vector<std::string> left = s.strays({s.path, s.second_link});
        EXPECT_TRUE(left.empty()) << c.name << ": left " << join(left);
        c.check(s, u);
    }
}
