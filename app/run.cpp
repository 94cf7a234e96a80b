// The frame of one run: title, argument, open or create, load, record count
// and help page, the editing phase, the save dialog, the save, the closing
// message. A stop (the keys ran out, a signal) comes back up to here as a
// value, and here alone it is decided what becomes of the edits.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

#include "app/options.h"
#include "app/session.h"
#include "console/console.h"
#include "console/escaped.h"
#include "console/terminal.h"
#include "ui/dialog.h"
#include "ui/help_page.h"
#include "ui/palette.h"

// What follows the keys' help at the opening alone.
static const char* const help_page_end[] = {
    "kelmo, the object file editor of the ray tracer\n",
    "Press any key to continue.. ",
};

static Session session;

// A piece of the run's text: words, or a name, whose bytes a terminal
// would act on are written out as text.
struct Piece {
    const char* text;
    bool name;
    Piece(const char* words) : text(words), name(false) {}
};

static Piece as_name(const char* name)
{
    Piece p(name);
    p.name = true;
    return p;
}

// The run's text before the table, in pieces (a path may be of any length):
// standard output, and the screen's terminal when that is another one.
static void print(std::initializer_list<Piece> pieces)
{
    for (const Piece& piece : pieces)
        if (piece.name)
            put_escaped(piece.text, con_text);
        else
            con_text(piece.text);
}

// One whole key, typed after the help page was shown (what came before it
// is thrown away); the keys after it are the editor's. 0, or the stop that came.
static int wait_for_key()
{
    con_drop_typed_ahead();
    int k = con_getkey();
    return is_stop(k) ? k : 0;
}

// ------------------------------------------------------------- outcomes

// The exit status of a run that a stop ended: 128 + the signal, or 1 when
// the keys ran out.
static int stop_status(int stop) { return stop_signal(stop) ? 128 + stop_signal(stop) : 1; }

// The outcome of the run, on the screen's last row; when standard output
// does not show the screen, there too, after a line end that closes the
// help page's last line.
static void tell_stdout(Session& s, const char* text)
{
    if (!con_headless()) return;
    if (!s.outcome_said) con_tell("\n");
    s.outcome_said = true;
    con_tell(text);
}

static void say(Session& s, const char* text)
{
    con_puts(text);
    tell_stdout(s, text);
}

// The status line's row, blank in the message's colours: what the run says
// last takes its place, on a row of its own.
static void clear_status_row()
{
    con_bg(MESSAGE_BG);
    con_fg(MESSAGE_FG);
    con_goto(1, con.rows);
    con_clear_eol();
}

// Standard error, when standard output did not take the outcome: on one
// line, each line end held back and said as "; " when more follows.
static void tell_stderr(Session& s, const char* text)
{
    while (*text) {
        if (s.break_held) fputs("; ", stderr);
        s.break_held = false;
        size_t n = strcspn(text, "\n");
        fwrite(text, 1, n, stderr);
        text += n;
        if (*text == '\n') {
            s.break_held = true;
            text++;
        }
    }
}

// Where the run's last words go: the screen, standard output, the terminal
// once restored, standard error; each takes them a piece at a time.
using Out = void (*)(Session&, const char*);

static void out_name(Session& s, Out out, const char* name)
{
    put_escaped(name, [&s, out](const char* piece) { out(s, piece); });
}

// The line that tells where the edits went: on the screen after a failed
// save, or below the restored terminal after a signal or the end of the keys.
static void say_kept(Session& s, Out out)
{
    if (s.kept.kept) {
        out(s, "Edits kept in ");
        out_name(s, out, s.kept.name);
        if (s.kept.tail_error) {
            char n[24];
            snprintf(n, sizeof n, "%lld", s.file.tail_bytes);
            out(s, " (without the ");
            out(s, n);
            out(s, " bytes after the first 90 records: ");
            out(s, failure_text(s.kept.tail_error));
            out(s, ")");
        }
    } else {
        out(s, "Edits could not be kept: ");
        for (int i = 0; i < s.kept.places; i++) {
            if (i > 0) out(s, "; ");
            out_name(s, out, s.kept.place[i]);
            out(s, ": ");
            out(s, failure_text(s.kept.place_error[i]));
        }
    }
    out(s, "\n");
}

static void say_after_exit(Session& s, const char* text)
{
    tell_stdout(s, text);
    con_say_after_exit(text);
}

// Why the save failed, then where the edits are.
static void word_failed_save(Session& s, Out out)
{
    const SaveResult& r = s.failed_save;
    out(s, "Cannot save file: ");
    out_name(s, out, s.file.path);
    out(s, ": ");
    out(s, failure_text(r.error));
    if (r.error == SAVE_NO_NAME) {  // the directory is a name the user gave
        out(s, " in ");
        out_name(s, out, r.dir);
    }
    out(s, "\n");
    say_kept(s, out);
    if (r.restore_error) {
        out(s, "The file could not be given back its old bytes: ");
        out(s, failure_text(r.restore_error));
        out(s, "\n");
    }
}

// The run's last words, piece by piece, to out.
static void word_outcome(Session& s, Out out)
{
    switch (s.outcome) {
    case Outcome::NONE: break;
    case Outcome::NOT_MODIFIED: out(s, "File not modified\n"); break;
    case Outcome::SAVED: out(s, "Changes have been saved\n"); break;
    case Outcome::ABANDONED: out(s, "No changes to file - Abandoning edits\n"); break;
    case Outcome::SINCE_SAVE_ABANDONED: out(s, "Edits since the last save abandoned\n"); break;
    case Outcome::KEPT: say_kept(s, out); break;
    case Outcome::SAVE_FAILED: word_failed_save(s, out); break;
    }
}

static void end_with(Session& s, Outcome outcome, Out out)
{
    s.outcome = outcome;
    word_outcome(s, out);
}

// Its line end scrolls the screen, so that the shell goes on from a fresh
// last row below the table.
static void closing_message(Session& s, Outcome outcome)
{
    clear_status_row();
    end_with(s, outcome, say);
}

// The keys ran out, or a signal asked the run to end, while the table was
// up. Touched work is never lost to either: it goes to a kept copy, the
// object file stays as it was, and where the copy is is the run's last word.
// What a table untouched since the opening or the last save comes to.
static Outcome untouched(const Session& s) { return s.file.saves > 0 ? Outcome::SAVED : Outcome::NOT_MODIFIED; }

static int stopped_in_editor(Session& s, int stop)
{
    if (s.editor.modified) {
        keep_table(s.file, s.table, s.kept);
        clear_status_row();  // the line below the restored terminal goes there
        end_with(s, Outcome::KEPT, say_after_exit);
    } else if (stop_signal(stop)) {
        end_with(s, untouched(s), tell_stdout);
    } else {
        close_object_file(s.file);
        closing_message(s, untouched(s));
    }
    return stop_status(stop);
}

// At the help page: nothing was touched, and a script's reader is told so.
static int stopped_at_help_page(Session& s, int stop)
{
    end_with(s, Outcome::NOT_MODIFIED, tell_stdout);
    return stop_status(stop);
}

static void save_failed(Session& s, const SaveResult& r)
{
    s.failed_save = r;
    closing_message(s, Outcome::SAVE_FAILED);
}

// What the file holds that the table does not show: it is kept all the
// same, and a user who counts the lines is told why they are fewer.
static void tell_unshown(const ObjectFile& f, const RecordTable& t)
{
    int others = 0;
    for (int i = 0; i < t.record_count; i++)
        if (record_kind(t, i) != PLANE && record_kind(t, i) != SPHERE) others++;
    char n[24];
    if (others > 0) {
        snprintf(n, sizeof n, "%d", others);
        print({"Records of other kinds, kept as they are but not shown: ", n, "\n\n"});
    }
    if (f.tail_bytes > 0) {
        snprintf(n, sizeof n, "%lld", f.tail_bytes);
        print({"Bytes after the first 90 records, kept as they are but not shown: ", n, "\n\n"});
    }
}

// What the opening tells of copies kept by earlier runs: the save that may
// not have finished, then the newest copies with the time they were written.
static void tell_earlier_copies(const ObjectFile& f)
{
    EarlierCopies e;
    find_kept_copies(f, e);
    if (e.unfinished)
        print({"The last save of ", as_name(f.path), " may not have finished; its whole new content is in ",
               as_name(e.unfinished_save.name), "\n\n"});
    if (e.count == 0) return;
    int shown = e.count < EARLIER_SHOWN ? e.count : EARLIER_SHOWN;
    for (int i = 0; i < shown; i++) {
        char when[32] = "";
        struct tm local;
        if (localtime_r(&e.newest[i].written.tv_sec, &local)) strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
        print({"Edits kept earlier in ", as_name(e.newest[i].name), " (", when, ")\n"});
    }
    if (e.count > shown) {
        char more[16];
        snprintf(more, sizeof more, "%d", e.count - shown);
        print({"... and ", more, " more\n"});
    }
    print({"\n"});
}

// ----------------------------------------------------------------- run

// A terminal that moves no cursor: the screen would be garbage on it.
static bool is_dumb(const char* term) { return strcmp(term, "dumb") == 0 || strncmp(term, "dumb-", 5) == 0; }

// Title, argument, open or create: 0 to go on, else the exit status.
static int open_file(int argc, char** argv, Session& s)
{
    print({"\nRay tracer object editor vers 1.0\n"});
    if (argc != 2) {
        print({"Usage: KELMO FILENAME\n"});
        return 1;
    }
    object_file_reset(s.file, argv[1]);  // named by the checks before the opening
    kept_copy_reset(s.kept);
    if (const char* term = getenv("TERM"); con_shows_screen() && term && is_dumb(term)) {
        fputs("kelmo: this terminal (TERM=", stderr);
        fputs_escaped(term, stderr);
        fputs(") cannot show the editor\n", stderr);
        return 1;
    }
    int err = open_object_file(s.file, argv[1], OPEN_TO_EDIT);
    if (err && err != OPEN_NOTHING_THERE) {
        print({"Cannot open file: ", as_name(s.file.path), ": ", failure_text(err), "\n"});
        return 1;
    }
    if (s.file.read_only)
        print({"File: ", as_name(s.file.path), " is read-only: ", strerror(s.file.open_errno), "\n"});
    if (!err) return 0;
    print({"File: ", as_name(s.file.path), " not found -- Create it? (Y or N): \n"});
    int k = con_getkey();
    if (is_stop(k)) return stop_status(k);
    if (to_upper(k) != 'Y') return 1;
    if (create_object_file(s.file) != 0) {
        print({"Cannot create file: ", as_name(s.file.path), "\n"});
        return 1;
    }
    return 0;
}

// The editing and its dialog until a stop or an answer that leaves.
static int edit_until_answer(Session& s, int& stop)
{
    stop = edit_table(s);
    for (;;) {
        if (stop) return 0;
        int answer = s.editor.modified ? save_dialog(s.editor, s.status) : 'N';
        if (answer == KEY_RESIZED) {
            lay_out_view(s);
            continue;
        }
        // Esc in the dialog: a stray one costs nothing, the editing goes on.
        if (answer != KEY_ESC) return answer;
        stop = resume_editing(s);
    }
}

// The editing phase, the dialog and the save; returns the exit status.
static int edit_and_save(Session& s)
{
    con_report_resizes(true);
    start_tracing(s.picture);
    int stop, answer = edit_until_answer(s, stop);
    end_tracing(s.picture);  // no thread outlives the editing
    con_report_resizes(false);
    if (stop) return stopped_in_editor(s, stop);
    if (is_stop(answer)) return stopped_in_editor(s, answer);
    if (answer == 'Y') {
        SaveResult r = save_table(s.file, s.table, s.kept);
        if (r.error) {
            // Touched work is never lost to a failed save on the way out.
            if (!s.kept.kept && s.kept.places == 0) keep_table(s.file, s.table, s.kept);
            save_failed(s, r);
            close_object_file(s.file);
            return 1;
        }
    }
    // The data was synced before: what a close says now changes nothing.
    close_object_file(s.file);
    Outcome unsaved = s.file.saves > 0 ? Outcome::SINCE_SAVE_ABANDONED : Outcome::ABANDONED;
    closing_message(s, !s.editor.modified ? untouched(s) : answer == 'Y' ? Outcome::SAVED : unsaved);
    return 0;
}

// When standard output did not take what the run wrote there, standard
// error says so, with the outcome that was lost: nothing may pass for told
// that was not. The file stays as the run left it; the status is 1, unless
// a signal's says more.
static int stdout_checked(Session& s, int status)
{
    if (!con_headless()) return status;
    int err = con_close_stdout();
    if (!err) return status;
    fprintf(stderr, "kelmo: standard output: %s", strerror(err));
    if (s.outcome != Outcome::NONE) {
        fputs(" (the run ended: ", stderr);
        s.break_held = false;
        word_outcome(s, tell_stderr);
        fputs(")", stderr);
    }
    fputs("\n", stderr);
    return status > 128 ? status : 1;
}

// From the argument to the last word; returns the exit status.
static int run(int argc, char** argv, Session& s)
{
    if (int status = open_file(argc, argv, s)) return status;
    if (int err = load_table(s.file, s.table)) {
        print({"Cannot read file: ", as_name(s.file.path), ": ", failure_text(err), "\n"});
        return 1;
    }
    char count[16];
    snprintf(count, sizeof count, "%d", s.table.record_count);
    print({"File has ", count, " active records\n\n"});
    tell_unshown(s.file, s.table);
    // Edits kept by an earlier run are not to be forgotten.
    tell_earlier_copies(s.file);
    for (int i = 0; i < help_line_count; i++) print({help_lines[i]});
    for (const char* line : help_page_end) print({line});
    if (int stop = wait_for_key()) return stopped_at_help_page(s, stop);
    return edit_and_save(s);
}

int kelmo_main(int argc, char** argv)
{
    // An option run has opened no console: there is nothing to give back.
    if (int status = option_run(argc, argv); status != EDITING_RUN) exit(status);
    // A standard descriptor closed by the caller would be taken by the first
    // file opened, and keys or frames would go astray: give it /dev/null.
    // (An option run has said so of a closed standard output instead.)
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // POSIX files are raw bytes already: no line end or end-of-file mark is translated.
    con_open_standard();
    Session& s = session;
    s.outcome_said = false;
    s.outcome = Outcome::NONE;
    return stdout_checked(s, run(argc, argv, s));
}
