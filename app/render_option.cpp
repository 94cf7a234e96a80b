// kelmo --render FILE OUT.png: the sketch of FILE's scene as an image file.
// Like the other option runs it opens no terminal and reads no keys; unlike
// the editor it may take the machine's cores, and memory for the picture.
#include "app/options.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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

// How an option's number reads.
enum Reading { READ, NOT_READ, NOT_DECIMAL };

// The length of the decimal number text starts with: a sign, digits with a
// point among or after them (or a point and digits), an exponent; 0 for none.
static size_t decimal_length(const char* text)
{
    const char* c = text + (*text == '-' || *text == '+');
    size_t digits = strspn(c, "0123456789");
    c += digits;
    if (*c == '.') {
        size_t decimals = strspn(c + 1, "0123456789");
        if (digits + decimals == 0) return 0;
        c += 1 + decimals;
    } else if (digits == 0) {
        return 0;
    }
    if (*c == 'e' || *c == 'E') {
        const char* e = c + 1 + (c[1] == '-' || c[1] == '+');
        size_t exponent = strspn(e, "0123456789");
        if (exponent > 0) c = e + exponent;
    }
    return (size_t)(c - text);
}

// A finite decimal number as written (no blanks before it); one too small
// for a double is the nearest it has. What strtod takes besides (hexadecimal,
// inf, nan) is NOT_DECIMAL.
static Reading parse_number(const char* text, const char** rest, double* v)
{
    char* end;
    if (isspace((unsigned char)*text)) return NOT_READ;
    *v = strtod(text, &end);
    *rest = end;
    if (end == text) return NOT_READ;
    if ((size_t)(end - text) != decimal_length(text)) return NOT_DECIMAL;
    return isfinite(*v) ? READ : NOT_READ;
}

// "X,Y,Z", three finite numbers.
static Reading parse_point(const char* text, Vec3* p)
{
    const char* rest = text;
    double* parts[] = {&p->x, &p->y, &p->z};
    for (int i = 0; i < 3; i++) {
        if (i > 0 && *rest++ != ',') return NOT_READ;
        if (Reading r = parse_number(rest, &rest, parts[i])) return r;
    }
    return *rest == '\0' ? READ : NOT_READ;
}

// The refusal of an option's value that is not a decimal number.
static int refuse_not_decimal(const char* name, const char* value)
{
    fprintf(stderr, "kelmo: %s: %s: a decimal number is wanted\n", name, value);
    return 1;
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
        const char* rest = value;
        Reading read = READ;
        if (strcmp(name, "--size") == 0 && !parse_size(value, &r.width, &r.height))
            return refuse(name, "not WIDTHxHEIGHT, each from 1 to 8192");
        if (strcmp(name, "--eye") == 0 && (read = parse_point(value, &r.eye.position)) == NOT_READ)
            return refuse(name, "not X,Y,Z, three finite numbers");
        if (strcmp(name, "--look") == 0) {
            if ((read = parse_point(value, &r.look)) == NOT_READ) return refuse(name, "not X,Y,Z, three finite numbers");
            r.look_given = true;
        }
        if (strcmp(name, "--fov") == 0) {
            read = parse_number(value, &rest, &r.eye.fov);
            if (read == READ && (*rest || !(r.eye.fov > 0 && r.eye.fov < 180))) read = NOT_READ;
            if (read == NOT_READ) return refuse(name, "not a number of degrees above 0 and below 180");
        }
        if (read == NOT_DECIMAL) return refuse_not_decimal(name, value);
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

// The place the picture goes, made ready before it is drawn; 0, or the exit
// status of the refusal already said.
static int open_target(const char* out, PngTarget& t)
{
    PngReadiness ready = open_png_target(out, t);
    char dir[PATH_MAX];
    switch (ready.refusal) {
    case PNG_READY:
        return 0;
    case PNG_NOT_REGULAR:
        return refuse(out, "not a regular file");
    case PNG_TERMINAL:
        return refuse(out, "is a terminal");
    case PNG_NO_NEW_FILE:
        parent_path(t.real, dir);
        fputs("kelmo: ", stderr);
        fputs_escaped(out, stderr);
        fputs(": cannot make a file in ", stderr);
        fputs_escaped(dir, stderr);
        fprintf(stderr, ": %s\n", strerror(ready.error));
        return 1;
    case PNG_FAILED:
        break;
    }
    return refuse(out, strerror(ready.error));
}

int render_file(int argc, char** argv)
{
    static RenderRequest r;
    if (int status = parse_request(argc, argv, r)) return status;
    static ObjectFile file;
    static RecordTable table;
    if (int err = open_object_file(file, r.file, OPEN_TO_RENDER)) return refuse(r.file, failure_text(err));
    if (same_file(file.handle, r.out)) {
        close(file.handle);
        return refuse(r.out, "is the object file itself");
    }
    int err = load_table(file, table);
    close(file.handle);
    if (err) return refuse(r.file, failure_text(err));
    // Before the trace, which may take minutes: a place that cannot take
    // the picture is refused at once.
    static PngTarget target;
    if (int status = open_target(r.out, target)) return status;
    static Sketch s;
    sketch_scene(table.records, table.record_count, s);
    std::vector<uint8_t> rgb;
    std::vector<int16_t> hit;
    try {
        rgb.resize((size_t)r.width * (size_t)r.height * 3);
        hit.resize((size_t)r.width * (size_t)r.height);
    } catch (const std::bad_alloc&) {
        drop_png_target(target);
        return refuse("--size", strerror(ENOMEM));
    }
    Picture p = {r.width, r.height, rgb.data(), hit.data()};
    draw_on_cores(s, r.eye, p);
    if (int e = write_png(target, rgb.data(), r.width, r.height)) return refuse(r.out, strerror(e));
    return 0;
}
