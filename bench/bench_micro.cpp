// Google Benchmark figures for the two hot paths: decoding a key stream, and
// drawing the whole table and presenting it into a byte sink; and the look-up
// for kept copies an opening makes, in folders of 1 to 100,000 other files.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/session.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"
#include "examples/scene.h"
#include "file/object_file.h"
#include "scene/sketch.h"
#include "ui/table_view.h"

static void BM_DecodeKeys(benchmark::State& state)
{
    std::string stream;
    static const char* const keys[] = {"\x1b[A", "\x1b[1;5B", "\x1bOC", "\x1b[2~", "5", "\r", "\x7f", "\x1b[24~", "x"};
    for (int i = 0; stream.size() < 65536; i++) stream += keys[i % 9];
    static KeyDecoder decoder;
    for (auto _ : state) {
        key_reset(decoder, KEYS_FROM_TERMINAL);
        int codes = 0;
        for (unsigned char b : stream) {
            key_feed(decoder, b);
            while (key_queued(decoder)) codes += key_take(decoder) >= 0;
        }
        benchmark::DoNotOptimize(codes);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stream.size());
}
BENCHMARK(BM_DecodeKeys);

static void BM_DrawAndPresentFullFrame(benchmark::State& state)
{
    std::string scene = sample_scene();
    static Session s;
    table_reset(s.table);
    memcpy(s.table.records, scene.data(), scene.size());
    s.table.byte_count = (int16_t)scene.size();
    s.table.record_count = (int16_t)(scene.size() / RECORD_SIZE);
    build_row_map(s.map, s.table);
    editor_reset(s.editor, SCREEN_ROWS - 1);
    static Terminal term;
    static Output out;
    con_reset();
    for (auto _ : state) {
        draw_screen(s.editor, s.map, s.table);
        render_invalidate(term);
        out.len = 0;
        render_frame(term, con, out);
        benchmark::DoNotOptimize(out.len);
    }
}
BENCHMARK(BM_DrawAndPresentFullFrame);

// What a key that moves the cursor costs the picture beside the table at
// 400x200 (319x398 pixels) with 90 records, 256 colours: every cell
// quantised again, as each key once did (0); the outline moved from one
// sphere to another (1); the cursor on the same record (2).
static void BM_SidePictureCursorKey(benchmark::State& state)
{
    std::string scene = crowd_scene();
    static Sketch sketch;
    static uint8_t rgb[319 * 398 * 3];
    static int16_t hit[319 * 398];
    static PictureCells cells;
    sketch_scene((const ObjectRecord*)scene.data(), (int)(scene.size() / RECORD_SIZE), sketch);
    Picture p = {319, 398, rgb, hit};
    Eye eye;
    eye_reset(eye);
    draw_sketch(sketch, eye, p, 0, p.height);
    con_reset();
    con_resize(400, 200);
    quantise_picture(p, DEPTH_256, cells);
    show_cells(cells, p, 82, 1, 10, DEPTH_256);
    int record = 10;
    for (auto _ : state) {
        if (state.range(0) == 0) show_picture(p, 82, 1, record, DEPTH_256);
        int next = state.range(0) == 1 ? 21 - record : record;  // 10 and 11 by turns
        if (state.range(0) != 0) show_outline_change(cells, p, 82, 1, record, next, DEPTH_256);
        record = next;
        benchmark::DoNotOptimize(pixels_of(p, record));  // the note says whether it is in view
    }
}
BENCHMARK(BM_SidePictureCursorKey)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------ copies kept earlier

// Scratch folders under $TMPDIR (or /tmp): $HOME and $TMPDIR empty, so that
// only the file's folder changes, and one folder for each count of other
// files, made once. All are removed at exit.
static std::string scratch;
static std::map<int, std::string> folders;

static void remove_scratch()
{
    for (auto& [count, dir] : folders) {
        char name[16];
        for (int i = 1; i <= count; i++) {
            snprintf(name, sizeof name, "/f%06d", i);
            unlink((dir + name).c_str());
        }
        rmdir(dir.c_str());
    }
    rmdir((scratch + "/home").c_str());
    rmdir((scratch + "/tmp").c_str());
    rmdir(scratch.c_str());
}

static const std::string& folder_of(int count)
{
    if (scratch.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kelmo-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        scratch = pattern;
        mkdir((scratch + "/home").c_str(), 0700);
        mkdir((scratch + "/tmp").c_str(), 0700);
        setenv("HOME", (scratch + "/home").c_str(), 1);
        setenv("TMPDIR", (scratch + "/tmp").c_str(), 1);
        atexit(remove_scratch);
    }
    auto found = folders.find(count);
    if (found != folders.end()) return found->second;
    std::string dir = scratch + "/" + std::to_string(count);
    mkdir(dir.c_str(), 0755);
    char name[16];
    for (int i = 1; i <= count; i++) {
        snprintf(name, sizeof name, "/f%06d", i);
        int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) abort();
        close(fd);
    }
    return folders[count] = dir;
}

// The file's name is all the look-up uses: the file itself need not exist.
static void name_file(ObjectFile& f, std::string& path, const std::string& dir, const std::string& name)
{
    path = dir + "/" + name;
    object_file_reset(f, path.c_str());
    snprintf(f.real_path, sizeof f.real_path, "%s", path.c_str());
}

// The same file each time: after the first pass every name that is not there
// is known to the kernel as such (a negative dentry), as for a file opened again.
static void BM_FindKeptCopies_SameFile(benchmark::State& state)
{
    const std::string& dir = folder_of((int)state.range(0));
    static ObjectFile f;
    std::string path;
    name_file(f, path, dir, "scene.obj");
    EarlierCopies e;
    for (auto _ : state) {
        find_kept_copies(f, e);
        benchmark::DoNotOptimize(e.count);
    }
}
BENCHMARK(BM_FindKeptCopies_SameFile)->Arg(1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A file of a new name each time, as for the first opening of a file: every
// name is looked for in the folder itself.
static void BM_FindKeptCopies_NewName(benchmark::State& state)
{
    const std::string& dir = folder_of((int)state.range(0));
    static ObjectFile f;
    static int serial;
    std::string path;
    EarlierCopies e;
    for (auto _ : state) {
        state.PauseTiming();
        name_file(f, path, dir, "scene-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".obj");
        state.ResumeTiming();
        find_kept_copies(f, e);
        benchmark::DoNotOptimize(e.count);
    }
}
BENCHMARK(BM_FindKeptCopies_NewName)->Arg(1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// For comparison: one pass of readdir over the same folder, which is what a
// look-up by reading the folder would cost at least.
static void BM_ReadFolder(benchmark::State& state)
{
    const std::string& dir = folder_of((int)state.range(0));
    for (auto _ : state) {
        DIR* d = opendir(dir.c_str());
        int entries = 0;
        while (readdir(d)) entries++;
        closedir(d);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_ReadFolder)->Arg(1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);


// The sketch as the editor draws it (80x48 pixels, the picture beside a
// table on 120x25), and a full-HD picture on one thread, for the sample
// and for 90 records with 4 lights.
static void BM_Sketch(benchmark::State& state)
{
    std::string bytes = state.range(0) == 0 ? sample_scene() : crowd_scene();
    int width = (int)state.range(1), height = (int)state.range(2);
    static Sketch sketch;
    static ObjectRecord records[90];
    memcpy(records, bytes.data(), bytes.size());
    std::vector<uint8_t> rgb((size_t)(width * height * 3));
    std::vector<int16_t> hit((size_t)(width * height));
    Picture p = {width, height, rgb.data(), hit.data()};
    Eye eye;
    eye_reset(eye);
    for (auto _ : state) {
        sketch_scene(records, (int)(bytes.size() / RECORD_SIZE), sketch);
        draw_sketch(sketch, eye, p, 0, height);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetLabel(state.range(0) == 0 ? "sample" : "90 records, 4 lights");
}
BENCHMARK(BM_Sketch)->Args({0, 80, 48})->Args({1, 80, 48})->Args({0, 1920, 1080})->Args({1, 1920, 1080})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
