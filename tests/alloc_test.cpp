// Nothing is allocated while the editor runs: every malloc and operator new
// from the start of the editing phase to the end of the run is counted,
// over a long scripted run that draws on a real pseudo-terminal and saves.
#include <gtest/gtest.h>
#include <pty.h>

#include <atomic>
#include <new>
#include <thread>

#include "ui/dialog.h"
#include "tests/editor_helpers.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_memalign(size_t, size_t);

static std::atomic<bool> counting{false};
static std::atomic<long> allocations{0};

static void count()
{
    if (counting) allocations++;
}

extern "C" void* malloc(size_t n)
{
    count();
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n)
{
    count();
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }
extern "C" int posix_memalign(void** p, size_t align, size_t n)
{
    count();
    *p = __libc_memalign(align, n);
    return *p ? 0 : ENOMEM;
}
void* operator new(size_t n)
{
    count();
    void* p = __libc_malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }

TEST(Allocations, NoneWhileTheEditorRuns)
{
    std::string dir = temp_dir(), path = dir + "/scene.obj";
    std::string bytes = sample_scene() + plane_bytes(NAN, 1e300, -INFINITY, -1e300, 123456, 0, -32768, 300, 9999);
    write_file(path, bytes);
    open_table_file(path);
    load_table(ts().file, ts().table);

    // Rounds of keys, each typing other values, with pauses between them so
    // that many frames are drawn. Undo and redo step back and forth over the
    // round's changes; over the rounds the history fills and wraps. The
    // picture is shown and its eye moved; the help page is shown. Every
    // tenth round saves with Ctrl-S in an entry and F2, and writes the table
    // to another file (asked the second time whether to replace it).
    const std::string other = dir + "/other.obj";
    auto round = [&other](int i) {
        std::string n = std::to_string(i % 97);
        std::string saves = i % 10 == 0 ? "4\x13" "\x1bOQ" "w" + other + "\ry" : "";
        return DOWN RIGHT + n + ".5\r" LEFT LEFT "-" + n + "\r" INS DOWN DOWN "7" ESC DEL "uUurRr" UP UP + n +
               "\r5\r" DOWN DOWN DOWN RIGHT "\x7f" LEFT "uR" "p" LEFT UP PGUP HOME "x" "?x" "\x1bOP" DEL + saves;
    };
    // Esc leaves, a wrong answer is refused, Esc goes back to the table, Esc
    // leaves again, Y saves.
    const std::string last = ESC "x" ESC ESC "y";
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    std::vector<std::string> rounds;  // made now: the feeder must not allocate while counting
    for (int i = 0; i < 200; i++) rounds.push_back(round(i));
    std::thread feeder([&] {
        for (const std::string& keys : rounds) {
            if (write(in[1], keys.data(), keys.size()) != (ssize_t)keys.size()) break;
            usleep(500);
        }
        if (write(in[1], last.data(), last.size()) != (ssize_t)last.size()) abort();
        close(in[1]);
    });
    int master, slave;
    struct winsize ws = {40, 120, 0, 0};  // wide: the picture beside the table too
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    std::atomic<long> painted{0};
    std::thread drain([&] {
        static char buf[1 << 16];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0) painted += n;
    });
    con_open(in[0], slave);

    // The picture's threads start with the editor, as the run starts them;
    // what they trace, key after key, allocates nothing.
    start_tracing(ts().picture);
    EXPECT_GT(ts().picture.tracer.threads, 0);
    counting = true;
    int answer = 0;
    for (edit_table(ts()); (answer = save_dialog(ts().editor, ts().status)) == KEY_ESC;) resume_editing(ts());
    end_tracing(ts().picture);
    bool saved = ts().editor.modified && answer == 'Y';
    int error = saved ? save_table(ts().file, ts().table, ts().kept).error : -1;
    counting = false;

    EXPECT_TRUE(saved);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::string(ts().file.path), other);  // the editing went on with the file written to
    EXPECT_GT(ts().file.saves, 20);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(ts().table.history.kept, HISTORY_SLOTS);  // the history was full, and dropped its oldest
    feeder.join();
    close(slave);
    drain.join();
    close(master);
    EXPECT_GT(painted.load(), 1000);  // frames did go to the terminal (how many depends on timing)
    close(ts().file.handle);
}
