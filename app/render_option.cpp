// kelmo --render FILE OUT.png: the sketch of FILE's scene as an image file.
// Like the other option runs it opens no terminal and reads no keys; unlike
// the editor it may take the machine's cores, and memory for the picture.
#include "app/options.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "console/escaped.h"
#include "file/object_file.h"
#include "file/png_file.h"
#include "scene/sketch.h"

constexpr int SIZE_MAX_SIDE = 8192;

struct RenderRequest {
    const char *file, *out;
    int width, height;
    Eye eye;
    bool look_given;
    Vec3 look;
};

// What is refused may be a name the user gave: it is escaped.
static int refuse(const char* what, const char* why)
{
    fputs("kelmo: ", stderr);
    fputs_escaped(what, stderr);
    fprintf(stderr, ": %s\n", why);
    return 1;
}

// "WxH", each side a whole number from 1 to 8192.
static bool parse_size(const char* text, int* w, int* h)
{
    char* end;
    long a = strtol(text, &end, 10);
    if (end == text || *end != 'x' || !(end[1] >= '0' && end[1] <= '9')) return false;
    const char* second = end + 1;
    long b = strtol(second, &end, 10);
    if (*end || a < 1 || b < 1 || a > SIZE_MAX_SIDE || b > SIZE_MAX_SIDE || text[0] < '0' || text[0] > '9') return false;
    *w = (int)a;
    *h = (int)b;
    return true;
}

// A decimal number as written (no blanks before it); one too small for a
// double is the nearest it has.
static bool parse_number(const char* text, const char** rest, double* v)
{
    char* end;
    errno = 0;
    if (!(*text == '-' || *text == '+' || *text == '.' || (*text >= '0' && *text <= '9'))) return false;
    *v = strtod(text, &end);
    *rest = end;
    return end != text && isfinite(*v);
}

// "X,Y,Z", three finite numbers.
static bool parse_point(const char* text, Vec3* p)
{
    const char* rest;
    if (!parse_number(text, &rest, &p->x) || *rest != ',') return false;
    if (!parse_number(rest + 1, &rest, &p->y) || *rest != ',') return false;
    return parse_number(rest + 1, &rest, &p->z) && *rest == '\0';
}

// The request from the arguments after --render; 0, or the exit status of
// a refusal already said.
static int parse_request(int argc, char** argv, RenderRequest& r)
{
    if (argc < 2) return refuse("--render", "takes FILE OUT.png; see kelmo --help");
    r.file = argv[0];
    r.out = argv[1];
    r.width = 800;
    r.height = 500;
    eye_reset(r.eye);
    r.look_given = false;
    for (int i = 2; i < argc; i += 2) {
        const char* name = argv[i];
        bool known = strcmp(name, "--size") == 0 || strcmp(name, "--eye") == 0 || strcmp(name, "--look") == 0 ||
                     strcmp(name, "--fov") == 0;
        if (!known) {
            fprintf(stderr, "kelmo: --render: unknown option '%s'; see kelmo --help\n", name);
            return 1;
        }
        if (i + 1 >= argc) return refuse(name, "needs a value");
        const char* value = argv[i + 1];
        const char* rest;
        if (strcmp(name, "--size") == 0 && !parse_size(value, &r.width, &r.height))
            return refuse(name, "not WIDTHxHEIGHT, each from 1 to 8192");
        if (strcmp(name, "--eye") == 0 && !parse_point(value, &r.eye.position))
            return refuse(name, "not X,Y,Z, three finite numbers");
        if (strcmp(name, "--look") == 0) {
            if (!parse_point(value, &r.look)) return refuse(name, "not X,Y,Z, three finite numbers");
            r.look_given = true;
        }
        if (strcmp(name, "--fov") == 0 &&
            (!parse_number(value, &rest, &r.eye.fov) || *rest || !(r.eye.fov > 0 && r.eye.fov < 180)))
            return refuse(name, "not a number of degrees above 0 and below 180");
    }
    if (r.look_given) {
        Vec3 p = r.eye.position;
        Vec3& f = r.eye.forward;
        f = {r.look.x - p.x, r.look.y - p.y, r.look.z - p.z};
        if (f.x == 0 && f.y == 0 && f.z == 0) return refuse("--look", "the point the eye is at");
        if (!isfinite(f.x) || !isfinite(f.y) || !isfinite(f.z)) return refuse("--look", "too far from the eye");
    }
    return 0;
}

// Bands of rows handed out one at a time, so that every core keeps busy
// however the scene's cost is spread over the picture.
static void draw_on_cores(const Sketch& s, const Eye& eye, Picture& p)
{
    constexpr int BAND = 8;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int y; (y = next.fetch_add(BAND)) < p.height;) draw_sketch(s, eye, p, y, y + BAND < p.height ? y + BAND : p.height);
    };
    unsigned cores = std::thread::hardware_concurrency();
    std::vector<std::thread> helpers;
    try {
        for (unsigned i = 1; i < cores && i * BAND < (unsigned)p.height; i++) helpers.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads than cores: those that started share the rows.
    }
    work();
    for (std::thread& t : helpers) t.join();
}

static bool same_file(int fd, const char* path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int render_file(int argc, char** argv)
{
    static RenderRequest r;
    if (int status = parse_request(argc, argv, r)) return status;
    static ObjectFile file;
    static RecordTable table;
    object_file_reset(file, r.file);
    file.handle = open(r.file, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (file.handle < 0) return refuse(r.file, strerror(errno));
    if (fstat(file.handle, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(file.handle);
        return refuse(r.file, "Not a regular file");
    }
    if (same_file(file.handle, r.out)) {
        close(file.handle);
        return refuse(r.out, "is the object file itself");
    }
    int err = load_table(file, table);
    close(file.handle);
    if (err) return refuse(r.file, failure_text(err));
    static Sketch s;
    sketch_scene(table.records, table.record_count, s);
    std::vector<uint8_t> rgb;
    std::vector<int16_t> hit;
    try {
        rgb.resize((size_t)r.width * (size_t)r.height * 3);
        hit.resize((size_t)r.width * (size_t)r.height);
    } catch (const std::bad_alloc&) {
        return refuse("--size", strerror(ENOMEM));
    }
    Picture p = {r.width, r.height, rgb.data(), hit.data()};
    draw_on_cores(s, r.eye, p);
    if (int e = write_png(r.out, rgb.data(), r.width, r.height)) return refuse(r.out, strerror(e));
    return 0;
}
