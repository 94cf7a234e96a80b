// Google Benchmark figures for the two hot paths: decoding a key stream, and
// drawing the whole table and presenting it into a byte sink.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/session.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"
#include "examples/scene.h"
#include "ui/table_view.h"

static void BM_DecodeKeys(benchmark::State& state)
{
    std::string stream;
    static const char* const keys[] = {"\x1b[A", "\x1b[1;5B", "\x1bOC", "\x1b[2~", "5", "\r", "\x7f", "\x1b[24~", "x"};
    for (int i = 0; stream.size() < 65536; i++) stream += keys[i % 9];
    for (auto _ : state) {
        key_reset();
        int codes = 0;
        for (unsigned char b : stream) {
            key_feed(b);
            while (key_queued()) codes += key_take() >= 0;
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
    editor_reset(s.editor, SCREEN_ROWS);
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

BENCHMARK_MAIN();
