// W: the table written to a file of another name, asked for on the status
// line; the editing goes on with that file.
#include <stdio.h>
#include <string.h>

#include "app/session.h"
#include "console/console.h"
#include "console/terminal.h"
#include "console/utf8.h"
#include "ui/dialog.h"

// The path as it is typed: printable ASCII and whole UTF-8 characters; a
// character's bytes count only once it is complete.
struct TypedPath {
    char text[PATH_MAX];
    int length;    // of the whole characters
    int pending;   // bytes of a character begun, after them
    int left;      // continuation bytes it still wants
    uint8_t low, high;
};

static void typed_reset(TypedPath& p)
{
    p.text[0] = 0;
    p.length = p.pending = p.left = 0;
}

static void add_byte(TypedPath& p, uint8_t b)
{
    int at = p.length + p.pending;
    if (p.left > 0 && b >= p.low && b <= p.high) {
        p.text[at] = (char)b;
        p.pending++;
        p.low = 0x80;
        p.high = 0xBF;
        if (--p.left == 0) {
            p.length += p.pending;
            p.pending = 0;
        }
    } else {
        // A byte that breaks a character takes it back, and is refused.
        p.pending = p.left = 0;
        Utf8Lead lead;
        if (b >= 0x20 && b <= 0x7E && p.length + 1 < PATH_MAX) {
            p.text[p.length++] = (char)b;
        } else if (utf8_lead(b, &lead) && p.length + 1 + lead.left < PATH_MAX) {
            p.text[p.length] = (char)b;
            p.pending = 1;
            p.left = lead.left;
            p.low = lead.low;
            p.high = lead.high;
        }
    }
    p.text[p.length + p.pending] = 0;
}

// Backspace: a character begun, else the last whole one.
static void take_back(TypedPath& p)
{
    if (p.pending == 0)
        while (p.length > 0 && ((uint8_t)p.text[--p.length] & 0xC0) == 0x80) {}
    p.pending = p.left = 0;
    p.text[p.length] = 0;
}

static void say(Session& s, const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    snprintf(s.status.message, sizeof s.status.message, "%s%s%s%s", a, b, c, d);
}

// "Cannot write to PATH: REASON", the path's start giving way behind '<'
// where the line has no room for it all: the reason is what is to be seen.
static void say_refused(Session& s, const char* path, int err)
{
    const char* reason = failure_text(err);
    int room = con.cols - 2 - (int)(strlen("Cannot write to : ") + strlen(reason)), len = (int)strlen(path);
    if (len > room && room >= 2)
        say(s, "Cannot write to <", path + len - (room - 1), ": ", reason);
    else
        say(s, "Cannot write to ", path, ": ", reason);
}

// One key for the question; a new size of the terminal asks again.
static int ask(Session& s, const char* path)
{
    int k;
    do {
        draw_question_status(path, " exists: Y replaces it, any other key keeps it");
        k = prompt_key(s);
    } while (k == KEY_RESIZED);
    return k;
}

// The path typed: written to, asked about first, or refused; 0, or the
// stop that came at the question.
static int write_to_path(Session& s, const char* path)
{
    WriteTarget target;
    if (int err = look_at_target(s.file, path, &target)) {
        say_refused(s, path, err);
        return 0;
    }
    if (target == WRITE_THE_OPEN_FILE) {
        save_in_editor(s);
        return 0;
    }
    if (target == WRITE_OVER_ANOTHER) {
        int k = ask(s, path);
        if (is_stop(k)) return k;
        if (to_upper(k) != 'Y') return 0;
    }
    int tail_error = 0;
    long long tail = s.file.tail_bytes;
    if (int err = write_table_to(s.file, s.table, path, target, &tail_error)) {
        say_refused(s, path, err);
        return 0;
    }
    s.status.name = s.file.path;
    s.status.read_only = false;
    say_saved(s);
    if (tail_error) {
        size_t used = strlen(s.status.message);
        snprintf(s.status.message + used, sizeof s.status.message - used,
                 " (not the %lld bytes after them: %s)", tail, failure_text(tail_error));
    }
    return 0;
}

int write_to_mode(Session& s)
{
    static TypedPath typed;
    typed_reset(typed);
    for (;;) {
        draw_prompt_status("Write to: ", typed.text);
        int k = prompt_key(s);
        if (is_stop(k)) return k;
        if (k == KEY_ESC) return 0;
        if (k == KEY_ENTER) {
            typed.text[typed.length] = 0;  // a character begun and not ended is no part of the path
            return typed.length == 0 ? 0 : write_to_path(s, typed.text);
        }
        if (k == KEY_BACKSPACE)
            take_back(typed);
        else if (k != KEY_RESIZED && !is_extended(k) && !is_alt(k))
            add_byte(typed, (uint8_t)k);
    }
}
