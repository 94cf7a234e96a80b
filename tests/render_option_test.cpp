// kelmo --render: the PNG it writes (decoded with libpng), every refusal,
// and a failure injected at every step of the write.
#include <gtest/gtest.h>
#include <png.h>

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

Decoded decode(const std::string& path)
{
    Decoded d;
    png_image image;
    // libpng's simplified reader wants the struct zeroed and its version set before the first
    // call, or it refuses to begin.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
    d.srgb = (image.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB) == 0;
    image.format = PNG_FORMAT_RGB;
    d.width = (int)image.width;
    d.height = (int)image.height;
    // PNG_IMAGE_SIZE depends on the format, so PNG_FORMAT_RGB has to be set first: 64x40 then
    // gives 64 * 40 * 3 = 7680 bytes.
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    d.ok = png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) != 0;
    // An sRGB chunk of its own, not only a colour space libpng assumes.
    FILE* f = fopen(path.c_str(), "rb");
    // The PNG standard puts sRGB ahead of the image data, so the first 65536 bytes are searched
    // and not the whole file.
    std::string bytes(1 << 16, '\0');
    size_t n = f ? fread(&bytes[0], 1, bytes.size(), f) : 0;
    if (f) fclose(f);
    // Cut to the n bytes read. If the file did not open, n is 0, nothing is found and srgb ends
    // false.
    d.srgb = d.srgb && bytes.substr(0, n).find("sRGB") != std::string::npos;
    return d;
}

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

// Puts --render ahead of args and gives the program no input. Standard error is captured because
// the tests compare its exact text.
RunResult render(const std::vector<std::string>& args, std::vector<std::string> env = {})
{
    RunOptions o;
    o.capture_stderr = true;
    o.env = std::move(env);
    std::vector<std::string> all = {"--render"};
    all.insert(all.end(), args.begin(), args.end());
    return run_kelmo(all, "", o);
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

TEST(RenderOption, RefusesWhatItCannotDo)
{
    std::string dir = temp_dir(), scene = dir + "/s.obj", out = dir + "/s.png";
    write_file(scene, sample_scene());
    // The link's name differs from the scene's but leads to the same file, so comparing the two
    // paths as text would not catch it.
    symlink(scene.c_str(), (dir + "/link.png").c_str());
    mkdir((dir + "/folder").c_str(), 0755);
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
        {{scene, out, "--eye", "1,2,nan"}, "kelmo: --eye: not X,Y,Z, three finite numbers\n"},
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
        {{scene, dir + "/no/s.png"}, "kelmo: " + dir + "/no/s.png: No such file or directory\n"},
        {{scene, dir + "/folder"}, "kelmo: " + dir + "/folder: Is a directory\n"},
    };
    for (const auto& c : cases) {
        RunResult r = render(c.args);
        // back() on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        std::string what = c.args.empty() ? "no arguments" : c.args.back();
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(read_file(scene), sample_scene()) << what;
        EXPECT_FALSE(file_exists(out)) << what;
        // The three are s.obj, link.png and folder; a temporary file left by a refused run would
        // be a fourth.
        EXPECT_EQ(dir_entries(dir).size(), 3u) << what << ": something left behind";
    }
    remove_tree(dir);
}

// A failure at any step of the write leaves the picture that was there (or
// none) and nothing beside it, and says why; only a failed sync of the
// directory after the rename leaves the new picture, reported failed all the same.
TEST(RenderOption, AFailureAtEveryStepOfTheWrite)
{
    SaveScratch s;
    // This text does not decode as a PNG, so the checks below can tell the old content from a new
    // picture.
    std::string out = s.dir + "/s.png", old = "not a picture";
    write_file(s.path, sample_scene());
    for (const char* call : {"open", "write", "fsync", "rename", "close"}) {
        bool fired_once = false;
        // Each round makes the nth such call fail, "write:3:EIO" being the third write, until a
        // run ends without the fault having fired.
        for (int n = 1;; n++) {
            // The round before may have replaced the picture, and its marker would pass for this
            // run's, so both are reset first.
            write_file(out, old);
            unlink(s.fired.c_str());
            RunResult r = render({s.path, out, "--size", "40x25"}, fault_env(s, std::string(call) + ":" + std::to_string(n) + ":EIO"));
            std::string what = std::string(call) + " " + std::to_string(n);
            bool fired = file_exists(s.fired);
            // Without this, a call the program never makes would succeed at n = 1, leave the loop
            // and pass untested.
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
            EXPECT_EQ(r.err, "kelmo: " + out + ": Input/output error\n") << what;
            // The marker's text tells on which side of the rename the fault struck, and so which
            // content out must now hold.
            bool after_rename = read_file(s.fired).find("after-rename") != std::string::npos;
            if (after_rename)
                EXPECT_TRUE(decode(out).ok) << what;
            else
                EXPECT_EQ(read_file(out), old) << what;
            std::vector<std::string> left = dir_entries(s.dir);
            EXPECT_EQ(left.size(), 2u) << what << ": " << (left.size() > 2 ? left[2] : "");
            // Stops the test if runs still fail at n = 20, instead of looping on.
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
