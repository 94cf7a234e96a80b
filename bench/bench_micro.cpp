// Google Benchmark figures for the two hot paths: decoding a key stream, and
// drawing the whole table and presenting it into a byte sink.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"
#include "editor/editor.h"
#include "examples/scene.h"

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
    memset(&table, 0, sizeof table);
    memcpy(table.records, scene.data(), scene.size());
    table.byte_count = (int16_t)scene.size();
    table.record_count = (int16_t)(scene.size() / 68);
    static Terminal term;
    static Output out;
    con_reset();
    build_row_map();
    for (auto _ : state) {
        draw_screen();
        render_invalidate(term);
        out.len = 0;
        render_frame(term, con, out);
        benchmark::DoNotOptimize(out.len);
    }
}
BENCHMARK(BM_DrawAndPresentFullFrame);

BENCHMARK_MAIN();
