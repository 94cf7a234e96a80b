// kelmo --render: the PNG it writes (decoded with libpng), every refusal,
// and a failure injected at every step of the write.
#include <gtest/gtest.h>
#include <png.h>

#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <future>

#include "scene/sketch.h"
#include "tests/save_helpers.h"

namespace {

// Filled by decode(). The size is set from the header before the pixels are read, so only ok tells
// that rgb holds a whole picture: three bytes a pixel, rows packed without padding, the layout
// drawn() returns, so the two compare directly.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    bool srgb = false;
    std::vector<uint8_t> rgb;
};

// A PNG file's bytes decoded.
Decoded decode_bytes(const std::string& bytes)
{
    Decoded d;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return d;
    d.srgb = (image.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB) == 0;
    image.format = PNG_FORMAT_RGB;
    d.width = (int)image.width;
    d.height = (int)image.height;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    d.ok = png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) != 0;
    // An sRGB chunk of its own, not only a colour space libpng assumes.
    d.srgb = d.srgb && bytes.substr(0, 1 << 16).find("sRGB") != std::string::npos;
    return d;
}

Decoded decode(const std::string& path) { return decode_bytes(read_file(path)); }

// What the renderer draws of these file bytes, on one thread.
std::vector<uint8_t> drawn(const std::string& bytes, int w, int h, const Eye& eye)
{
    // One Sketch is shared by all calls and filled anew by each, so drawn() must not run on two
    // threads at once.
    static Sketch s;
    // A record takes 68 bytes in the file, and the memcpy relies on ObjectRecord having that same
    // size. The division drops an incomplete tail: 140 bytes give 2 records and leave 4 bytes out.
    std::vector<ObjectRecord> records(bytes.size() / 68);
    memcpy(records.data(), bytes.data(), records.size() * 68);
    // At most the first 90 records are drawn, however many the bytes hold.
    sketch_scene(records.data(), (int)records.size() < 90 ? (int)records.size() : 90, s);
    std::vector<uint8_t> rgb((size_t)(w * h * 3));
    std::vector<int16_t> hit((size_t)(w * h));
    // Picture points into rgb and hit, so both must be at full size before this and stay unresized
    // until the drawing is done.
    Picture p = {w, h, rgb.data(), hit.data()};
    draw_sketch(s, eye, p, 0, h);
    return rgb;
}

RunResult render(const std::vector<std::string>& args, std::vector<std::string> env = {}, mode_t umask = 022)
{
    RunOptions o;
    o.capture_stderr = true;
    o.env = std::move(env);
    o.umask = umask;
    std::vector<std::string> all = {"--render"};
    all.insert(all.end(), args.begin(), args.end());
    return run_kelmo(all, "", o);
}

// A socket bound at path, left there when its descriptor is closed; "" or why not.
std::string bind_socket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bool bound = bind(fd, (struct sockaddr*)&addr, sizeof addr) == 0;
    close(fd);
    return bound ? "" : "no socket at " + path;
}

// What lstat says the path is (S_IFREG, S_IFLNK, ...), 0 for nothing.
mode_t kind_of(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// The hidden files a write leaves beside its target when it goes wrong.
std::vector<std::string> temporaries(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : dir_entries(dir))
        if (name.rfind(".kelmo-", 0) == 0) found.push_back(name);
    return found;
}

// For the child alone: /proc/PID/fd covered by an empty folder, so that a
// file with no name can never be given one, and a hidden file serves instead.
std::function<void()> fd_links_hidden()
{
    return [] {
        std::string fds = "/proc/" + std::to_string(getpid()) + "/fd";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", fds.c_str(), "tmpfs", 0, nullptr) != 0)
            _exit(123);
    };
}

}  // namespace

TEST(RenderOption, WritesThePictureTheRendererDraws)
{
    std::string dir = temp_dir(), scene = dir + "/s.obj", out = dir + "/s.png";
    write_file(scene, sample_scene());
    RunResult r = render({scene, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    Decoded d = decode(out);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.height, 500);
    EXPECT_TRUE(d.srgb);
    Eye eye;
    // The run above named no eye, look or fov, so its picture must match the one seen from the
    // reset eye.
    eye_reset(eye);
    EXPECT_TRUE(d.rgb == drawn(sample_scene(), 800, 500, eye)) << "the pixels differ from the renderer's";
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // 0666 less the umask 022 is 0644. A temporary file made with mode 0600 and renamed without a
    // chmod would fail here.
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // a new file's mode under the umask 022
    EXPECT_EQ(dir_entries(dir).size(), 2u) << "nothing left beside it";

    // Another size and eye, over the picture that was there.
    r = render({scene, out, "--size", "64x40", "--eye", "0,5,-30", "--look", "0,0,60", "--fov", "45"});
    ASSERT_EQ(r.status, 0) << r.err;
    d = decode(out);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 40);
    // The second triple is a direction, not the point looked at: (0,0,60) minus the eye (0,5,-30)
    // is (0,-5,90), left unnormalised.
    eye = {{0, 5, -30}, {0, -5, 90}, 45};
    EXPECT_TRUE(d.rgb == drawn(sample_scene(), 64, 40, eye));
    r = render({scene, out, "--size", "1x1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(decode(out).width, 1);
    remove_tree(dir);
}

// A picture over a regular file keeps that file's mode, which its owner
// chose (the umask neither narrows nor widens it); a new one gets what a new
// file gets.
TEST(RenderOption, KeepsTheModeOfTheFileItReplaces)
{
    std::string dir = temp_dir(), scene = dir + "/s.obj", out = dir + "/s.png";
    write_file(scene, sample_scene());
    struct {
        const char* what;
        mode_t old_mode;  // 0: nothing there
        mode_t umask;
        mode_t mode;
    } cases[] = {
        {"a file of 0640 under the umask 022", 0640, 022, 0640},
        {"a file of 0606 under the umask 077", 0606, 077, 0606},
        {"a new file under the umask 027", 0, 027, 0640},
    };
    for (const auto& c : cases) {
        unlink(out.c_str());
        if (c.old_mode) {
            write_file(out, "not a picture");
            ASSERT_EQ(chmod(out.c_str(), c.old_mode), 0) << c.what;
        }
        RunResult r = render({scene, out, "--size", "8x5"}, {}, c.umask);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_TRUE(decode(out).ok) << c.what;
        EXPECT_EQ(mode_of(out), c.mode) << c.what;
    }
    remove_tree(dir);
}

TEST(RenderOption, RefusesWhatItCannotDo)
{
    std::string dir = temp_dir(), scene = dir + "/s.obj", out = dir + "/s.png";
    write_file(scene, sample_scene());
    symlink(scene.c_str(), (dir + "/link.png").c_str());
    mkdir((dir + "/folder").c_str(), 0755);
    symlink("folder", (dir + "/folder-link").c_str());
    ASSERT_EQ(bind_socket(dir + "/sock"), "");
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "kelmo: --render: takes FILE OUT.png; see kelmo --help\n"},
        {{scene}, "kelmo: --render: takes FILE OUT.png; see kelmo --help\n"},
        {{scene, out, "--zoom", "2"}, "kelmo: --render: unknown option '--zoom'; see kelmo --help\n"},
        {{scene, out, "--size"}, "kelmo: --size: needs a value\n"},
        {{scene, out, "--size", "0x10"}, "kelmo: --size: not WIDTHxHEIGHT, each from 1 to 8192\n"},
        {{scene, out, "--size", "8193x10"}, "kelmo: --size: not WIDTHxHEIGHT, each from 1 to 8192\n"},
        {{scene, out, "--size", "10x"}, "kelmo: --size: not WIDTHxHEIGHT, each from 1 to 8192\n"},
        {{scene, out, "--size", "10x10x"}, "kelmo: --size: not WIDTHxHEIGHT, each from 1 to 8192\n"},
        {{scene, out, "--size", "-10x10"}, "kelmo: --size: not WIDTHxHEIGHT, each from 1 to 8192\n"},
        {{scene, out, "--size", "10 x 10"}, "kelmo: --size: not WIDTHxHEIGHT, each from 1 to 8192\n"},
        {{scene, out, "--eye", "1,2"}, "kelmo: --eye: not X,Y,Z, three finite numbers\n"},
        {{scene, out, "--eye", "1,2,nan"}, "kelmo: --eye: 1,2,nan: a decimal number is wanted\n"},
        {{scene, out, "--eye", "1,2,3,"}, "kelmo: --eye: not X,Y,Z, three finite numbers\n"},
        {{scene, out, "--look", "1e999,0,0"}, "kelmo: --look: not X,Y,Z, three finite numbers\n"},
        {{scene, out, "--eye", "1,2,3", "--look", "1,2,3"}, "kelmo: --look: the point the eye is at\n"},
        {{scene, out, "--eye", "0,0,-1e308", "--look", "0,0,1e308"}, "kelmo: --look: too far from the eye\n"},
        {{scene, out, "--eye", " 1,2,3"}, "kelmo: --eye: not X,Y,Z, three finite numbers\n"},
        {{scene, out, "--eye", "1, 2,3"}, "kelmo: --eye: not X,Y,Z, three finite numbers\n"},
        {{scene, out, "--fov", "0"}, "kelmo: --fov: not a number of degrees above 0 and below 180\n"},
        {{scene, out, "--fov", "180"}, "kelmo: --fov: not a number of degrees above 0 and below 180\n"},
        {{scene, out, "--fov", "60deg"}, "kelmo: --fov: not a number of degrees above 0 and below 180\n"},
        {{dir + "/none.obj", out}, "kelmo: " + dir + "/none.obj: No such file or directory\n"},
        {{dir + "/folder", out}, "kelmo: " + dir + "/folder: Not a regular file\n"},
        {{scene, scene}, "kelmo: " + scene + ": is the object file itself\n"},
        {{scene, dir + "/link.png"}, "kelmo: " + dir + "/link.png: is the object file itself\n"},
        {{scene, dir + "/no/s.png"}, "kelmo: " + dir + "/no/s.png: cannot make a file in " + dir + "/no: No such file or directory\n"},
        {{scene, dir + "/n\x1b[2J/s.png"},
         "kelmo: " + dir + "/n\\e[2J/s.png: cannot make a file in " + dir + "/n\\e[2J: No such file or directory\n"},
        {{scene, dir + "/folder"}, "kelmo: " + dir + "/folder: not a regular file\n"},
        {{scene, dir + "/folder-link"}, "kelmo: " + dir + "/folder-link: not a regular file\n"},
        {{scene, dir + "/sock"}, "kelmo: " + dir + "/sock: not a regular file\n"},
        {{scene, dir + "/none/"}, "kelmo: " + dir + "/none/: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        RunResult r = render(c.args);
        std::string what = c.args.empty() ? "no arguments" : c.args.back();
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(read_file(scene), sample_scene()) << what;
        EXPECT_FALSE(file_exists(out)) << what;
        EXPECT_EQ(dir_entries(dir).size(), 5u) << what << ": something left behind";
        EXPECT_EQ(kind_of(dir + "/sock"), S_IFSOCK) << what;
        EXPECT_EQ(kind_of(dir + "/folder-link"), S_IFLNK) << what;
    }
    remove_tree(dir);
}

// A failure at any step of the write leaves the picture that was there (or
// none) and nothing beside it, and says why; only a failed sync of the
// directory after the rename leaves the new picture, reported failed all the same.
TEST(RenderOption, AFailureAtEveryStepOfTheWrite)
{
    SaveScratch s;
    std::string out = s.dir + "/s.png", old = "not a picture";
    write_file(s.path, sample_scene());
    for (const char* call : {"open", "write", "fsync", "link", "rename", "close"}) {
        bool fired_once = false;
        for (int n = 1;; n++) {
            write_file(out, old);
            unlink(s.fired.c_str());
            RunResult r = render({s.path, out, "--size", "40x25"}, fault_env(s, std::string(call) + ":" + std::to_string(n) + ":EIO"));
            std::string what = std::string(call) + " " + std::to_string(n);
            bool fired = file_exists(s.fired);
            fired_once = fired_once || fired;
            // A close that cannot lose a byte (of the object file once read,
            // of the directory once synced) fails nothing.
            if (r.status == 0) {
                EXPECT_TRUE(!fired || strcmp(call, "close") == 0) << what;
                EXPECT_TRUE(decode(out).ok) << what;
                EXPECT_EQ(dir_entries(s.dir).size(), 2u) << what;
                if (!fired) break;  // fewer such calls than n
                continue;
            }
            EXPECT_TRUE(fired) << what;
            EXPECT_EQ(r.status, 1) << what;
            // The file that the picture is written to is made before the trace.
            std::string made = strcmp(call, "open") == 0 ? "cannot make a file in " + s.dir + ": " : "";
            EXPECT_EQ(r.err, "kelmo: " + out + ": " + made + "Input/output error\n") << what;
            bool after_rename = read_file(s.fired).find("after-rename") != std::string::npos;
            if (after_rename)
                EXPECT_TRUE(decode(out).ok) << what;
            else
                EXPECT_EQ(read_file(out), old) << what;
            std::vector<std::string> left = dir_entries(s.dir);
            EXPECT_EQ(left.size(), 2u) << what << ": " << (left.size() > 2 ? left[2] : "");
            ASSERT_LT(n, 20) << what;
        }
        EXPECT_TRUE(fired_once) << call << ": no such call was made, nothing was tried";
    }
}

// The picture README shows is the program's own, pixel for pixel.
TEST(RenderOption, READMEsPictureIsTheSamplesAsRenderedNow)
{
    std::string dir = temp_dir(), out = dir + "/scene.png";
    // No options are given, so a change to the default size or eye, to the renderer or to the
    // sample scene fails this test until doc/scene.png is rendered again.
    RunResult r = render({std::string(KELMO_SOURCE_DIR) + "/examples/scene.obj", out});
    ASSERT_EQ(r.status, 0) << r.err;
    Decoded fresh = decode(out), shown = decode(std::string(KELMO_SOURCE_DIR) + "/doc/scene.png");
    ASSERT_TRUE(fresh.ok);
    ASSERT_TRUE(shown.ok);
    EXPECT_EQ(fresh.width, shown.width);
    EXPECT_EQ(fresh.height, shown.height);
    EXPECT_TRUE(fresh.rgb == shown.rgb) << "doc/scene.png is not what kelmo --render examples/scene.obj draws now";
    remove_tree(dir);
}

// A FIFO is written into as `cat > OUT` would: the reader gets the picture,
// and the FIFO stays, with nothing made beside it.
TEST(RenderOption, WritesIntoAFifoAsItIs)
{
    std::string dir = temp_dir(), scene = dir + "/s.obj", fifo = dir + "/pipe.png";
    write_file(scene, sample_scene());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Open first, so that the program's open does not wait; poll tells of
    // no end until a writer has come and gone.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::future<RunResult> run = std::async(std::launch::async, [&] { return render({scene, fifo, "--size", "200x120"}); });
    std::string bytes;
    for (;;) {
        struct pollfd p = {reader, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        // A program that never wrote there has ended, and nothing will come.
        if (ready == 0 && run.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
        if (ready <= 0) continue;
        char chunk[4096];
        ssize_t n = read(reader, chunk, sizeof chunk);
        if (n == 0) break;
        if (n > 0) bytes.append(chunk, (size_t)n);
    }
    close(reader);
    RunResult r = run.get();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Decoded d = decode_bytes(bytes);
    ASSERT_TRUE(d.ok) << bytes.size() << " bytes came through the FIFO";
    Eye eye;
    eye_reset(eye);
    EXPECT_TRUE(d.rgb == drawn(sample_scene(), 200, 120, eye));
    EXPECT_EQ(kind_of(fifo), S_IFIFO);
    EXPECT_EQ(dir_entries(dir).size(), 2u) << "something made beside the FIFO";
    remove_tree(dir);
}

// A symbolic link is followed as a save follows one: the file it ends at is
// replaced (or made, when it names none yet), the link stays.
TEST(RenderOption, FollowsSymbolicLinksAsASaveDoes)
{
    std::string dir = temp_dir(), scene = dir + "/s.obj", sub = dir + "/sub";
    write_file(scene, sample_scene());
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    struct {
        const char* what;
        std::string out;
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        std::string target;                                      // where the picture must be
        bool target_there;
    } cases[] = {
        {"a relative link", dir + "/rel.png", {{dir + "/rel.png", "sub/old.png"}}, sub + "/old.png", true},
        {"a chain of links", dir + "/chain.png", {{dir + "/chain.png", dir + "/next.png"}, {dir + "/next.png", "sub/end.png"}},
         sub + "/end.png", true},
        {"a link to nothing yet", dir + "/dangling.png", {{dir + "/dangling.png", "sub/new.png"}}, sub + "/new.png", false},
        {"a link in a linked folder", dir + "/via/in.png", {{dir + "/via", "sub"}, {sub + "/in.png", "deep.png"}},
         sub + "/deep.png", true},
    };
    for (const auto& c : cases) {
        for (const auto& link : c.links) ASSERT_EQ(symlink(link.second.c_str(), link.first.c_str()), 0) << c.what;
        if (c.target_there) write_file(c.target, "not a picture");
        RunResult r = render({scene, c.out, "--size", "16x10"});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_TRUE(decode(c.target).ok) << c.what;
        EXPECT_EQ(mode_of(c.target), 0644u) << c.what;
        for (const auto& link : c.links) {
            char text[PATH_MAX] = {};
            EXPECT_EQ(readlink(link.first.c_str(), text, sizeof text - 1), (ssize_t)link.second.size()) << c.what << ": " << link.first;
            EXPECT_EQ(std::string(text), link.second) << c.what;
        }
        EXPECT_EQ(temporaries(dir).size() + temporaries(sub).size(), 0u) << c.what;
        for (const auto& link : c.links) unlink(link.first.c_str());
        unlink(c.target.c_str());
    }
    remove_tree(dir);
}

// A character device node of the test's own (never one under /dev) is
// written into as it is, and stays; a device that takes no bytes says so.
TEST(RenderOption, WritesIntoACharacterDeviceAsItIs)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to make a device node";
    std::string dir = temp_dir(), scene = dir + "/s.obj";
    write_file(scene, sample_scene());
    struct {
        const char* name;
        unsigned minor;  // of major 1
        int status;
        std::string err;
    } cases[] = {
        {"null", 3, 0, ""},
        {"full", 7, 1, ": No space left on device\n"},
    };
    for (const auto& c : cases) {
        std::string node = dir + "/" + c.name;
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0) << c.name;
        int fd = open(node.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) GTEST_SKIP() << "no device opens in " << dir << ": " << strerror(errno);
        close(fd);
        RunResult r = render({scene, node, "--size", "16x10"});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.err.empty() ? "" : "kelmo: " + node + c.err) << c.name;
        struct stat st;
        ASSERT_EQ(lstat(node.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.name << ": replaced by another kind of file";
        EXPECT_EQ(st.st_rdev, makedev(1, c.minor)) << c.name;
        EXPECT_EQ(temporaries(dir).size(), 0u) << c.name;
    }
    EXPECT_EQ(dir_entries(dir).size(), 3u);
    remove_tree(dir);
}

// A terminal is refused: a node of the test's own for the controlling
// terminal (as /dev/tty is), which is a pseudo-terminal's. So is a block
// device, which is not even opened. Both stay as they were.
TEST(RenderOption, RefusesATerminalAndABlockDevice)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to make a device node";
    std::string dir = temp_dir(), scene = dir + "/s.obj", tty = dir + "/tty", block = dir + "/block";
    struct statvfs fs;
    ASSERT_EQ(statvfs(dir.c_str(), &fs), 0);
    if (fs.f_flag & ST_NODEV) GTEST_SKIP() << dir << " is on a file system that opens no device";
    write_file(scene, sample_scene());
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(mknod(tty.c_str(), S_IFCHR | 0600, makedev(5, 0)), 0);
    ASSERT_EQ(mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 255)), 0);
    RunOptions o;
    o.capture_stderr = true;
    // The pseudo-terminal becomes the program's controlling terminal.
    o.before_exec = [slave] {
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(123);
    };
    struct {
        std::string out, err;
        mode_t kind;
    } cases[] = {
        {tty, "kelmo: " + tty + ": is a terminal\n", S_IFCHR},
        {block, "kelmo: " + block + ": not a regular file\n", S_IFBLK},
    };
    for (const auto& c : cases) {
        RunResult r = run_kelmo({"--render", scene, c.out, "--size", "16x10"}, "", o);
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(kind_of(c.out), c.kind) << c.out << ": replaced by another kind of file";
    }
    int unread = -1;
    EXPECT_EQ(ioctl(master, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 0) << "bytes went to the terminal";
    close(master);
    close(slave);
    EXPECT_EQ(dir_entries(dir).size(), 3u);
    remove_tree(dir);
}

// A place that cannot take the picture is refused before the picture is
// made: at the largest size, nothing of its 335 MB is ever touched.
TEST(RenderOption, RefusesAPlaceThatCannotTakeThePictureBeforeTheTrace)
{
    SaveScratch s;
    write_file(s.path, sample_scene());
    chmod(s.path.c_str(), 0644);
    std::string locked = s.root + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    bool root = getuid() == 0;
    // Root may write anywhere: nobody may not write in root's folder.
    if (!root) chmod(locked.c_str(), 0555);
    RunOptions nobody;
    nobody.capture_stderr = true;
    nobody.as_nobody = root;
    RunOptions full;
    full.capture_stderr = true;
    full.env = fault_env(s, "open:2:ENOSPC");
    struct {
        std::string out, err;
        RunOptions options;
    } cases[] = {
        {locked + "/s.png", "cannot make a file in " + locked + ": Permission denied", nobody},
        {s.root + "/none/s.png", "cannot make a file in " + s.root + "/none: No such file or directory", RunOptions{}},
        {s.dir + "/s.png", "cannot make a file in " + s.dir + ": No space left on device", full},
    };
    for (auto& c : cases) {
        c.options.capture_stderr = true;
        RunResult r = run_kelmo({"--render", s.path, c.out, "--size", "8192x8192"}, "", c.options);
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(r.err, "kelmo: " + c.out + ": " + c.err + "\n");
        EXPECT_LT(r.peak_rss_kb, 150 * 1024) << c.out << ": the picture was made first";
        EXPECT_FALSE(file_exists(c.out)) << c.out;
    }
    EXPECT_EQ(dir_entries(locked).size(), 0u);
    EXPECT_EQ(dir_entries(s.dir).size(), 1u);
    chmod(locked.c_str(), 0755);
}

// A write that finds no room says so and leaves the old picture, with no
// temporary file beside it.
static void no_room_leaves_no_temporary_file(const std::function<void()>& before_exec)
{
    SaveScratch s;
    std::string out = s.dir + "/s.png", old = "not a picture";
    write_file(s.path, sample_scene());
    for (std::string fault : {"", "write:1:ENOSPC", "write:2+:ENOSPC", "fsync:1:ENOSPC"}) {
        write_file(out, old);
        unlink(s.fired.c_str());
        RunOptions o;
        o.capture_stderr = true;
        o.env = fault.empty() ? s.env() : fault_env(s, fault);
        o.before_exec = before_exec;
        RunResult r = run_kelmo({"--render", s.path, out, "--size", "40x25"}, "", o);
        if (fault.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(decode(out).ok);
        } else {
            EXPECT_TRUE(file_exists(s.fired)) << fault;
            EXPECT_EQ(r.status, 1) << fault;
            EXPECT_EQ(r.err, "kelmo: " + out + ": No space left on device\n") << fault;
            EXPECT_EQ(read_file(out), old) << fault;
        }
        EXPECT_EQ(join(temporaries(s.dir)), "") << fault;
        EXPECT_EQ(dir_entries(s.dir).size(), 2u) << fault;
    }
}

TEST(RenderOption, AWriteThatFindsNoRoomLeavesNoTemporaryFile) { no_room_leaves_no_temporary_file(nullptr); }

// Where a file with no name could never be named, the hidden file that
// serves instead is removed as well.
TEST(RenderOption, AWriteThatFindsNoRoomLeavesNoHiddenFile)
{
    std::string why = why_tmp_cannot_be_covered();
    if (!why.empty()) GTEST_SKIP() << why;
    no_room_leaves_no_temporary_file(fd_links_hidden());
}

// Numbers are decimals: what strtod takes besides is refused, by the
// option's own name and the value as given.
TEST(RenderOption, NumbersAreDecimals)
{
    std::string dir = temp_dir(), scene = dir + "/s.obj", out = dir + "/s.png";
    write_file(scene, sample_scene());
    struct {
        const char *option, *value;
    } refused[] = {
        {"--fov", "0x10"},   {"--fov", "0X1A"},       {"--fov", "0x1p5"},    {"--fov", "inf"},
        {"--fov", "-INF"},   {"--fov", "infinity"},   {"--fov", "nan"},      {"--fov", "NaN(1)"},
        {"--fov", "+0x10"},  {"--fov", "0x10deg"},    {"--eye", "0x1p3,0,0"}, {"--eye", "0,0x8,0"},
        {"--eye", "0,0,inf"}, {"--look", "0,0,-nan"}, {"--look", "0x0.8p1,1,1"},
    };
    for (const auto& c : refused) {
        RunResult r = render({scene, out, c.option, c.value});
        EXPECT_EQ(r.status, 1) << c.option << " " << c.value;
        EXPECT_EQ(r.err, std::string("kelmo: ") + c.option + ": " + c.value + ": a decimal number is wanted\n");
        EXPECT_FALSE(file_exists(out)) << c.option << " " << c.value;
    }
    // Decimals in every form README allows, and what only starts like a
    // number, as before.
    struct {
        const char *option, *value, *err;
    } others[] = {
        {"--fov", "1e1", ""},
        {"--fov", "45.", ""},
        {"--fov", ".5e2", ""},
        {"--fov", "+60", ""},
        {"--eye", "-1.5E+1,0,2e-1", ""},
        {"--fov", "0x", "kelmo: --fov: not a number of degrees above 0 and below 180\n"},
        {"--fov", "1e", "kelmo: --fov: not a number of degrees above 0 and below 180\n"},
        {"--fov", "in", "kelmo: --fov: not a number of degrees above 0 and below 180\n"},
        {"--eye", "0,0,1e400", "kelmo: --eye: not X,Y,Z, three finite numbers\n"},
    };
    for (const auto& c : others) {
        RunResult r = render({scene, out, c.option, c.value, "--size", "8x5"});
        EXPECT_EQ(r.status, *c.err ? 1 : 0) << c.option << " " << c.value;
        EXPECT_EQ(r.err, c.err) << c.option << " " << c.value;
        unlink(out.c_str());
    }
    remove_tree(dir);
}
