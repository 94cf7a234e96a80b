// The frame of one run: title, argument, open or create, load, record count
// and help page, the editing phase, the save dialog, the closing message.
#include "driver/driver.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "console/terminal.h"
#include "driver/table.h"
#include "editor/editor.h"

static const char* const help_page[] = {
    "\tCOMMANDS:\n",
    "\t   Use  cursor keys for  positioning to  record\n",
    "\t   Enter numeric value<CR> to change parameters\n",
    "\t   ESC aborts num. entry,  recovers prev. value\n",
    "\t   INS inserts a blank record at current cursor\n",
    "\t   DEL deletes the record at the current cursor\n",
    "\t   ESC exits the editor with the option to save\n",
    "\n\tNOTE:\n",
    "\t   Plane normals are relative: Enter values <10\n\n",
    "kelmo, the object file editor of the ray tracer\n",
    "Press any key to continue.. ",
};

enum Phase { PHASE_START, PHASE_HELP, PHASE_EDITOR, PHASE_DONE };

static Phase phase;
static const char* path;

// Only regular files are edited. The open does not block (a FIFO would wait
// for a writer), and whatever else stands at the path counts as not found.
static int open_regular(int flags, mode_t mode)
{
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

static bool open_object_file()
{
    table.file_handle = open_regular(O_RDWR, 0);
    table.open_errno = errno;
    return table.file_handle >= 0;
}

// A new file, or else the one that is there, for reading only and unchanged.
static bool create_object_file()
{
    table.file_handle = open_regular(O_RDWR | O_CREAT | O_EXCL, 0666);
    if (table.file_handle >= 0) return true;
    if (errno != EEXIST) return false;
    table.file_handle = open_regular(O_RDONLY, 0);
    table.read_only = true;
    return table.file_handle >= 0;
}

// One whole key ends the page, with whatever else was typed along with it.
static void wait_for_key()
{
    con_getkey();
    while (con_key_pending()) con_getkey();
}

// The outcome of the run, on the screen's row 24 as always; when nothing
// shows the screen, on standard output too, after a line end that closes the
// help page's last line.
static bool outcome_said;

static void say(const char* text)
{
    con_puts(text);
    if (!con_headless()) return;
    if (!outcome_said) fputs("\n", stdout);
    outcome_said = true;
    fputs(text, stdout);
}

static void closing_message(const char* text)
{
    con_bg(0);
    con_fg(7);
    con_goto(1, 24);
    say(text);
}

// The line that tells where the edits went: on the screen after a failed
// save, or below the restored terminal after a signal.
static void say_kept(const char* kept, int keep_error, void (*out)(const char*))
{
    if (kept) {
        out("Edits kept in ");
        out(kept);
    } else {
        out("Edits could not be kept: ");
        out(failure_text(keep_error));
    }
    out("\n");
}

static void say_after_exit(const char* text)
{
    if (con_headless())
        say(text);
    else
        con_say_after_exit(text);
}

// Input ended while a key was awaited (signal 0), or a signal asked the run
// to end. Touched work is never lost to a signal: it goes to a kept copy and
// the object file stays as it was.
static void on_exit_request(int signal)
{
    if (phase == PHASE_HELP && con_headless()) say("File not modified\n");  // the help page's line is closed
    if (phase != PHASE_EDITOR) return;  // con_exit gives 128 + signal, or 1
    phase = PHASE_DONE;
    if (signal != 0) {
        int keep_error = 0;
        if (editor.modified) {
            const char* kept = keep_table(&keep_error);
            say_kept(kept, keep_error, say_after_exit);
        } else if (con_headless()) {
            say("File not modified\n");
        }
        con_exit(128 + signal);
    }
    if (dialog_open) close_dialog();
    close_table_file();
    closing_message(editor.modified ? "No changes to file - Abandoning edits\n" : "File not modified\n");
    con_exit(1);
}

// A failed save says why, then where the edits are.
static void save_failed()
{
    closing_message("Cannot save file: ");
    say(path);
    say(": ");
    say(failure_text(table.error));
    say("\n");
    const char* kept = table.kept;
    int keep_error = table.keep_error;
    if (!kept && !keep_error) kept = keep_table(&keep_error);
    say_kept(kept, keep_error, say);
}

int kelmo_main(int argc, char** argv)
{
    // POSIX files are raw bytes already: no line end or end-of-file mark is translated.
    con_open(0, 1);
    con_set_exit_handler(on_exit_request);
    phase = PHASE_START;
    printf("\nRay tracer object editor vers 1.0\n");
    if (argc != 2) {
        printf("Usage: KELMO FILENAME\n");
        return 1;
    }
    path = argv[1];
    table.path = path;
    if (!open_object_file()) {
        printf("File: %s not found -- Create it? (Y or N): \n", path);
        if (to_upper(con_getkey()) != 'Y') return 1;
        if (!create_object_file()) {
            printf("Cannot create file: %s\n", path);
            return 1;
        }
    }
    load_table();
    if (table.error) {
        printf("Cannot read file: %s: %s\n", path, strerror(table.error));
        return 1;
    }
    printf("File has %d active records\n\n", table.record_count);
    // Edits kept by an earlier run are not to be forgotten.
    if (const char* kept = find_kept_copy()) printf("Edits kept earlier in %s\n\n", kept);
    for (const char* line : help_page) printf("%s", line);
    phase = PHASE_HELP;
    wait_for_key();

    phase = PHASE_EDITOR;
    edit_table();
    bool saved = editor.modified && save_dialog();
    phase = PHASE_DONE;
    if (saved && table.error) {
        save_failed();  // the copy may need the bytes beyond the table: the file stays open until then
        close_table_file();
        return 1;
    }
    // The data was synced before: what a close says now changes nothing.
    close_table_file();
    closing_message(!editor.modified ? "File not modified\n"
                    : saved          ? "Changes have been saved\n"
                                     : "No changes to file - Abandoning edits\n");
    return 0;
}
