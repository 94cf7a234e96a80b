// The whole editor, headless: a random object file and a random key stream,
// with the invariants checked between every two keys, and the saved file
// checked against the original afterwards.
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "driver/driver.h"
#include "driver/table.h"
#include "fuzz/scratch.h"
#include "editor/editor.h"

#define CHECK(x) \
    do {         \
        if (!(x)) abort(); \
    } while (0)

static jmp_buf input_ended;
static std::vector<uint8_t> original;
static int remainder_at_load;

// What the harness knows of each slot: the original record it holds (-1 for
// an inserted one), and whether an entry has stored into it.
static std::vector<int> identity;
static std::vector<bool> touched;
static uint8_t last_bytes[TABLE_SLOTS * RECORD_SIZE];
static int last_count;
static EditorState last_editor;

static const uint8_t* slot(const uint8_t* bytes, int i) { return bytes + i * RECORD_SIZE; }
static bool same(const uint8_t* a, const uint8_t* b, size_t n) { return n == 0 || memcmp(a, b, n) == 0; }

static void check_row_map()
{
    int p = 0, s = 0, line = 2;
    CHECK(row_map.row_kind[0] == ROW_NONE && row_map.row_kind[1] == ROW_HEADING);
    int last = -1;
    for (; row_map.row_kind[line] == ROW_PLANE; line++, p++) {
        CHECK(row_map.row_record[line] > last && record_kind(row_map.row_record[line]) == PLANE);
        last = row_map.row_record[line];
    }
    CHECK(row_map.row_kind[line++] == ROW_NONE);
    CHECK(row_map.row_kind[line++] == ROW_HEADING);
    last = -1;
    for (; line < MAP_ENTRIES && row_map.row_kind[line] == ROW_SPHERE; line++, s++) {
        CHECK(row_map.row_record[line] > last && record_kind(row_map.row_record[line]) == SPHERE);
        last = row_map.row_record[line];
    }
    CHECK(line < MAP_ENTRIES && row_map.line_count == line && row_map.row_kind[line] == ROW_NONE);
    CHECK(p + s <= MAP_RECORD_LINES);
    for (int i = line + 1; i < MAP_ENTRIES; i++) CHECK(row_map.row_kind[i] == 0 && row_map.row_record[i] == 0);
    int shown = 0;
    for (int i = 0; i < table.record_count; i++) shown += record_kind(i) == PLANE || record_kind(i) == SPHERE;
    CHECK(p + s == (shown < MAP_RECORD_LINES ? shown : MAP_RECORD_LINES));
}

static void check_cursor()
{
    int kind = row_kind_at(editor.cur_row);
    CHECK(editor.cur_row >= 2 && editor.cur_row <= row_map.line_count && kind != ROW_NONE);
    if (kind == ROW_PLANE) CHECK(editor.cur_field >= 0 && editor.cur_field < PLANE_FIELDS && editor.cur_col == plane_columns[editor.cur_field]);
    if (kind == ROW_SPHERE) CHECK(editor.cur_field >= 0 && editor.cur_field < SPHERE_FIELDS && editor.cur_col == sphere_columns[editor.cur_field]);
    if (kind == ROW_HEADING) CHECK(editor.cur_col == 1 && editor.cur_field >= 0 && editor.cur_field < PLANE_FIELDS);
}

static void check_screen()
{
    for (int row = 1; row <= SCREEN_ROWS; row++) {
        if (dialog_open && row >= 10 && row <= 14) continue;
        const Cell* c = con.cell[row - 1];
        if (row > row_map.line_count + 1) {
            for (int x = 0; x < SCREEN_COLS; x++) CHECK(c[x].ch == ' ' && (c[x].attr & 0x70) == 0);
            continue;
        }
        switch (row_kind_at(row)) {
        case ROW_NONE:
            CHECK(c[0].ch == 205 && c[79].ch == 205);
            break;
        case ROW_HEADING:
            CHECK(c[0].ch == (row == 2 ? 'P' : 'S') && c[79].ch == ' ');
            break;
        default:
            CHECK(c[24].ch == 186 && c[43].ch == 186 && c[55].ch == 186 && c[67].ch == 186 && c[79].ch == ' ');
        }
    }
}

// Between two keys at most one thing happened: one record inserted, one
// deleted, or one field of the record under the cursor stored.
static void follow_table()
{
    const uint8_t* now = table_bytes();
    int count = table.record_count;
    if (count == last_count + 1) {
        CHECK(last_count < INSERT_LIMIT);
        int p = 0;
        while (p < last_count && memcmp(slot(now, p), slot(last_bytes, p), RECORD_SIZE) == 0) p++;
        identity.insert(identity.begin() + p, -1);
        touched.insert(touched.begin() + p, false);
        for (int i = p + 1; i < count; i++) CHECK(memcmp(slot(now, i), slot(last_bytes, i - 1), RECORD_SIZE) == 0);
    } else if (count == last_count - 1) {
        int d = 0;
        while (d < count && memcmp(slot(now, d), slot(last_bytes, d), RECORD_SIZE) == 0) d++;
        identity.erase(identity.begin() + d);
        touched.erase(touched.begin() + d);
        for (int i = d; i < count; i++) CHECK(memcmp(slot(now, i), slot(last_bytes, i + 1), RECORD_SIZE) == 0);
    } else {
        CHECK(count == last_count);
        for (int i = 0; i < count; i++) {
            if (memcmp(slot(now, i), slot(last_bytes, i), RECORD_SIZE) == 0) continue;
            // Only the field the cursor was on, of the record under it.
            int kind = row_kind_at(last_editor.cur_row);
            CHECK(kind == ROW_PLANE || kind == ROW_SPHERE);
            CHECK(row_record_at(last_editor.cur_row) == i);
            const FieldTarget& f = kind == ROW_PLANE ? plane_targets[last_editor.cur_field] : sphere_targets[last_editor.cur_field];
            int width = f.offset < 50 ? 8 : 2;
            for (int b = 0; b < RECORD_SIZE; b++)
                if (b < f.offset || b >= f.offset + width) CHECK(slot(now, i)[b] == slot(last_bytes, i)[b]);
            touched[i] = true;
        }
    }
    // The remainder rides behind the last record.
    CHECK(table.byte_count == RECORD_SIZE * count + remainder_at_load);
    size_t loaded = original.size() < 6120 ? original.size() : 6120;
    CHECK(same(now + RECORD_SIZE * count, original.data() + loaded - remainder_at_load, (size_t)remainder_at_load));
    memmove(last_bytes, now, (size_t)table.byte_count);
    last_count = count;
    last_editor = editor;
}

static bool editing;

static void between_keys()
{
    if (!editing) return;
    if (last_count < 0) {  // the first key: the table was just drawn
        last_count = table.record_count;
        last_editor = editor;
    }
    check_row_map();
    check_cursor();
    check_screen();
    follow_table();
    CHECK(dialog_open ? (con.left == 20 && con.top == 10) : (con.left == 1 && con.top == 1 && con.right == 80));
}

static void on_exit_request(int) { longjmp(input_ended, 1); }

static int devnull;

// The console's signal handlers go in first and are taken out again:
// libFuzzer installs its own, which report the crashes, only where it finds none.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    devnull = open("/dev/null", O_WRONLY);
    con_open(devnull, devnull);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGTERM, SIGQUIT, SIGHUP}) signal(sig, SIG_DFL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    size_t file_len = (data[0] | data[1] << 8) % 7001;
    if (file_len > size - 2) file_len = size - 2;
    const uint8_t* file = data + 2;
    const uint8_t* script = file + file_len;
    size_t script_len = size - 2 - file_len;
    if (script_len > 60000) return 0;

    const char* path = scratch_path();
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    CHECK(fd >= 0 && write(fd, file, file_len) == (ssize_t)file_len);
    lseek(fd, 0, SEEK_SET);
    memset(&table, 0, sizeof table);
    table.file_handle = fd;
    table.path = path;
    load_table();
    original.assign(file, file + file_len);
    remainder_at_load = table.byte_count % RECORD_SIZE;
    identity.clear();
    touched.clear();
    for (int i = 0; i < table.record_count; i++) {
        identity.push_back(i);
        touched.push_back(false);
    }
    memmove(last_bytes, table_bytes(), (size_t)table.byte_count);
    last_count = -1;

    // The keys, then enough to leave whatever state they left: an entry, a
    // half sequence, a 0 waiting for its scan code, the loop, the dialog.
    static const char way_out[] = "\r\x1b\r\x1b\r\x1b\r\x1b\r\x1by";
    int keys[2];
    CHECK(pipe(keys) == 0);
    CHECK(write(keys[1], script, script_len) == (ssize_t)script_len);
    CHECK(write(keys[1], way_out, sizeof way_out - 1) == (ssize_t)sizeof way_out - 1);
    close(keys[1]);
    con_open(keys[0], devnull);
    con_set_exit_handler(on_exit_request);
    con_key_hook = between_keys;
    dialog_open = false;
    bool saved = false;
    if (setjmp(input_ended) == 0) {
        editing = true;  // the first key is read once the table is drawn
        edit_table();
        if (editor.modified) saved = save_dialog();
    }
    editing = false;
    close(keys[0]);

    // The file afterwards: the original when not saved; else the table, with
    // every record that no entry stored into equal to its original, then the
    // bytes beyond the first 6120 as they were.
    close(fd);
    fd = open(path, O_RDONLY);  // a save replaced the file
    CHECK(fd >= 0);
    std::vector<uint8_t> after(lseek(fd, 0, SEEK_END));
    CHECK(pread(fd, after.data(), after.size(), 0) == (ssize_t)after.size());
    if (!saved || table.error) {
        CHECK(table.error == 0);
        CHECK(after == original);
    } else {
        size_t tail = original.size() > 6120 ? original.size() - 6120 : 0;
        CHECK(after.size() == (size_t)table.byte_count + tail);
        CHECK(same(after.data(), table_bytes(), (size_t)table.byte_count));
        CHECK(same(after.data() + table.byte_count, original.data() + (original.size() - tail), tail));
        for (int i = 0; i < table.record_count; i++) {
            if (touched[i]) continue;
            if (identity[i] >= 0)
                CHECK(memcmp(after.data() + RECORD_SIZE * i, original.data() + RECORD_SIZE * identity[i], RECORD_SIZE) == 0);
            else
                CHECK(after[RECORD_SIZE * i] == PLANE || after[RECORD_SIZE * i] == SPHERE);
        }
    }
    close(fd);
    return 0;
}
