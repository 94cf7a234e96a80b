// The threads that trace the picture: each takes the next row of a pass
// until the pass is done or a newer trace is asked for, which they look at
// after every row. So the key loop never waits for a trace, and a change,
// the end of the run, a signal, Ctrl-Z or a new size wait at most a row.
#include "app/tracer.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <thread>

static void wake_key_loop(Tracer& t)
{
    char byte = 1;
    // A full pipe holds a byte already: the key loop will look.
    if (write(t.wake[1], &byte, 1) < 0) {}
}

// The rows of one pass, shared with the other threads; false when a newer
// trace was asked for in the meantime.
static bool trace_pass(Tracer& t, const Sketch& s, Picture& pass, std::atomic<int>& next, std::atomic<int>& done,
                       std::atomic<unsigned>& ready, unsigned trace)
{
    for (int y; (y = next.fetch_add(1)) < pass.height;) {
        if (t.current.load() != trace) return false;
        draw_sketch(s, t.eye, pass, y, y + 1);
        if (done.fetch_add(1) + 1 == pass.height) {
            ready.store(trace);
            wake_key_loop(t);
        }
    }
    return true;
}

static void* tracer_thread(void* arg)
{
    PictureState& p = *(PictureState*)arg;
    Tracer& t = p.tracer;
    unsigned seen = 0;
    for (;;) {
        unsigned trace;
        {
            std::unique_lock<std::mutex> l(t.lock);
            t.asked.wait(l, [&] { return t.quit || t.posted != seen; });
            if (t.quit) return nullptr;
            trace = seen = t.posted;
            t.busy++;
        }
        if (trace_pass(t, p.sketch, t.coarse, t.next_coarse, t.done_coarse, t.coarse_ready, trace))
            trace_pass(t, p.sketch, t.full, t.next_full, t.done_full, t.full_ready, trace);
        std::lock_guard<std::mutex> l(t.lock);
        if (--t.busy == 0) t.idle.notify_all();
    }
}

void start_tracing(PictureState& p)
{
    Tracer& t = p.tracer;
    t.threads = 0;
    t.posted = 0;
    t.current = 0;
    t.busy = 0;
    t.quit = false;
    t.shown = 2;
    t.coarse_ready = t.full_ready = 0;
    if (pipe(t.wake) != 0) return;  // the key loop traces, as it can
    fcntl(t.wake[0], F_SETFL, O_NONBLOCK);
    fcntl(t.wake[1], F_SETFL, O_NONBLOCK);
    unsigned cores = std::thread::hardware_concurrency();
    int wanted = cores < 1 ? 1 : cores > TRACERS_MAX ? TRACERS_MAX : (int)cores;
    // Fewer threads than cores, when no more start: those that did share the rows.
    while (t.threads < wanted && pthread_create(&t.thread[t.threads], nullptr, tracer_thread, &p) == 0) t.threads++;
    if (t.threads == 0) {
        close(t.wake[0]);
        close(t.wake[1]);
    }
}

void end_tracing(PictureState& p)
{
    Tracer& t = p.tracer;
    if (t.threads == 0) return;
    {
        std::lock_guard<std::mutex> l(t.lock);
        t.quit = true;
        t.current = t.posted + 1;  // the trace under way ends at its row
        t.asked.notify_all();
    }
    for (int i = 0; i < t.threads; i++) pthread_join(t.thread[i], nullptr);
    t.threads = 0;
    close(t.wake[0]);
    close(t.wake[1]);
}

static void wait_idle(Tracer& t)
{
    std::unique_lock<std::mutex> l(t.lock);
    t.current = t.posted + 1;
    t.idle.wait(l, [&] { return t.busy == 0; });
    t.posted++;  // the trace that was under way is not taken
    t.current = t.posted;
}

static Picture picture_of(int width, int height, uint8_t* rgb, int16_t* hit) { return {width, height, rgb, hit}; }

void ask_trace(PictureState& p, const ObjectRecord* records, int count, const Eye& eye, int width, int height)
{
    Tracer& t = p.tracer;
    if (t.threads == 0 || width <= 0 || height <= 0) {
        if (t.threads) wait_idle(t);  // the sketch is the threads' while they trace
        sketch_scene(records, count, p.sketch);
        p.picture = picture_of(width, height, p.rgb, p.hit);
        draw_sketch(p.sketch, eye, p.picture, 0, height);
        t.shown = 2;
        return;
    }
    std::unique_lock<std::mutex> l(t.lock);
    t.current = t.posted + 1;  // the trace under way is dropped at its row
    t.idle.wait(l, [&] { return t.busy == 0; });
    sketch_scene(records, count, p.sketch);
    t.eye = eye;
    t.coarse = picture_of((width + COARSE - 1) / COARSE, (height + COARSE - 1) / COARSE, t.coarse_rgb, t.coarse_hit);
    t.full = picture_of(width, height, t.full_rgb, t.full_hit);
    t.next_coarse = t.done_coarse = t.next_full = t.done_full = 0;
    t.shown = 0;
    t.posted++;
    t.current = t.posted;
    t.asked.notify_all();
}

// Each coarse pixel over its block of the full size.
static void spread_coarse(const Tracer& t, Picture& shown)
{
    shown = picture_of(t.full.width, t.full.height, shown.rgb, shown.hit);
    for (int y = 0; y < shown.height; y++)
        for (int x = 0; x < shown.width; x++) {
            int from = y / COARSE * t.coarse.width + x / COARSE, to = y * shown.width + x;
            memcpy(shown.rgb + 3 * to, t.coarse.rgb + 3 * from, 3);
            shown.hit[to] = t.coarse.hit[from];
        }
}

bool take_trace(PictureState& p)
{
    Tracer& t = p.tracer;
    if (t.threads == 0 || t.shown == 2) return false;
    unsigned trace = t.posted;  // the key loop's own: no lock needed to read it
    if (t.full_ready.load() == trace) {
        p.picture = picture_of(t.full.width, t.full.height, p.rgb, p.hit);
        size_t pixels = (size_t)t.full.width * t.full.height;
        memcpy(p.rgb, t.full.rgb, 3 * pixels);
        memcpy(p.hit, t.full.hit, sizeof *p.hit * pixels);
        t.shown = 2;
        return true;
    }
    if (t.shown == 0 && t.coarse_ready.load() == trace) {
        p.picture.rgb = p.rgb;
        p.picture.hit = p.hit;
        spread_coarse(t, p.picture);
        t.shown = 1;
        return true;
    }
    return false;
}

void wait_trace(PictureState& p)
{
    Tracer& t = p.tracer;
    if (t.threads == 0) return;
    {
        std::unique_lock<std::mutex> l(t.lock);
        t.idle.wait(l, [&] { return t.full_ready.load() == t.posted; });
    }
    take_trace(p);
}

bool tracing(const PictureState& p) { return p.tracer.threads > 0 && p.tracer.shown < 2; }
