// A real file system with no room left: a save that needs more says so,
// leaves the file as it was, and keeps the edits on another file system.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include "tests/save_helpers.h"

static const std::string HELP_END = "Press any key to continue.. ";

// Output of a shell command, and whether it succeeded.
static bool command(const std::string& cmd, std::string* out = nullptr)
{
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return false;
    std::string text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    if (out) *out = text;
    return pclose(p) == 0;
}

// A file system mounted for one test, taken down again whatever happens.
struct Mounted {
    std::string root = temp_dir();
    std::string dir = root + "/mnt";
    std::string loop_device;
    bool mounted = false;

    Mounted() { mkdir(dir.c_str(), 0755); }
    ~Mounted()
    {
        if (mounted && umount(dir.c_str()) != 0) umount2(dir.c_str(), MNT_DETACH);
        if (!loop_device.empty()) command("losetup -d " + loop_device);
        remove_tree(root);
    }

    // Why it cannot be had here, or "".
    std::string tmpfs(const char* size)
    {
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0)
            return std::string("mount -t tmpfs: ") + strerror(errno);
        mounted = true;
        return "";
    }

    std::string ext4_image(const char* size)
    {
        std::string image = root + "/ext4.img", out;
        if (!command("truncate -s " + std::string(size) + " " + image, &out) ||
            !command("mkfs.ext4 -q -F -m 0 " + image, &out))
            return "mkfs.ext4: " + out;
        if (!command("losetup -f --show " + image, &out)) return "losetup: " + out;
        loop_device = out.substr(0, out.find('\n'));
        if (mount(loop_device.c_str(), dir.c_str(), "ext4", 0, "") != 0) return std::string("mount ext4: ") + strerror(errno);
        mounted = true;
        return "";
    }
};

// Writes into a new file until the file system takes no more, down to the
// last byte.
static void fill_up(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    static char block[1 << 16];
    for (size_t size = sizeof block; size > 0; size /= 2)
        while (write(fd, block, size) == (ssize_t)size) {
        }
    fsync(fd);
    close(fd);
}

// On the mounted file system: a file, the rest filled up, then a save that
// grows it by a record.
static void save_that_does_not_fit(const std::string& dir)
{
    SaveScratch elsewhere;  // HOME and the reference run, on another file system
    const std::string before = planes(2), keys = " " DOWN INS ESC "y";
    elsewhere.reset(before, false);
    RunOptions o;
    o.env = elsewhere.env();
    ASSERT_EQ(run_kelmo({elsewhere.path}, keys, o).status, 0);
    const std::string after = read_file(elsewhere.path);
    ASSERT_EQ(after.size(), before.size() + 68);
    unlink(elsewhere.path.c_str());

    const std::string path = dir + "/scene.obj";
    write_file(path, before);
    sync();
    fill_up(dir + "/filler");
    RunResult r = run_kelmo({path}, keys, o);
    EXPECT_EQ(r.status, 1);
    const std::string kept = elsewhere.home + "/" + elsewhere_base(path) + ".save";
    size_t at = r.out.find(HELP_END);
    EXPECT_EQ(at == std::string::npos ? r.out : r.out.substr(at),
              HELP_END + "\nCannot save file: " + path + ": No space left on device\nEdits kept in " + kept + "\n");
    EXPECT_EQ(read_file(path), before);
    EXPECT_TRUE(read_file(kept) == after) << "the kept copy is not the new content";
    std::vector<std::string> left;
    for (const std::string& name : dir_entries(dir))
        if (name != "scene.obj" && name != "filler" && name != "lost+found") left.push_back(name);
    EXPECT_TRUE(left.empty()) << "left on the full file system: " << join(left);
}

TEST(FullDisk, Tmpfs)
{
    if (getuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    Mounted m;
    std::string why = m.tmpfs("256k");
    if (!why.empty()) GTEST_SKIP() << "no tmpfs here: " << why;
    save_that_does_not_fit(m.dir);
}

TEST(FullDisk, Ext4ImageOnALoopDevice)
{
    if (getuid() != 0) GTEST_SKIP() << "a loop device needs root";
    Mounted m;
    std::string why = m.ext4_image("4M");
    if (!why.empty()) GTEST_SKIP() << "no ext4 image here: " << why;
    save_that_does_not_fit(m.dir);
}

// A signal on a disk with no room anywhere, /tmp included: the one line says
// why each place refused the copy, and the file stays as it was.
TEST(FullDisk, EveryPlaceFullAfterASignal)
{
    std::string why = why_tmp_cannot_be_covered();
    if (!why.empty()) GTEST_SKIP() << why;
    Mounted m;
    why = m.tmpfs("256k");
    if (!why.empty()) GTEST_SKIP() << "no tmpfs here: " << why;
    const std::string dir = m.dir + "/w", home = m.dir + "/home", tmp = m.dir + "/tmp", covering = m.dir + "/slash-tmp";
    for (const std::string& d : {dir, home, tmp, covering}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    const std::string path = dir + "/scene.obj";
    write_file(path, planes(2));
    RunOptions o;
    o.env = {"HOME=" + home, "TMPDIR=" + tmp};
    o.before_exec = tmp_covered_by(covering, {m.root});
    fill_up(m.dir + "/filler");
    RunResult r = run_kelmo_steps({path}, {{HELP_END, nullptr, " " DOWN "5\r"}, {"", signal_once_idle(SIGTERM), ""}}, o);
    EXPECT_EQ(r.missing, "");
    EXPECT_EQ(r.status, 128 + SIGTERM);
    const std::string full = ": No space left on device";
    size_t at = r.out.find(HELP_END);
    EXPECT_EQ(at == std::string::npos ? r.out : r.out.substr(at), HELP_END + "\nEdits could not be kept: " + dir + full + "; " + home +
                                                                       full + "; " + tmp + full + "; /tmp" + full + "\n");
    EXPECT_EQ(read_file(path), planes(2));
}
