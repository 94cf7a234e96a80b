// The option runs. They come before anything of the editor: no console, no
// terminal modes, no signals caught, nothing read from standard input, so a
// listing works the same from git, a pipe or cron.
#include "app/options.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "console/escaped.h"
#include "file/listing.h"

// The keys and exit statuses say what README's Keys table and the manual say.
static const char help_text[] =
    "Usage: kelmo FILE           edit the object file FILE\n"
    "       kelmo -- FILE        the same, for a FILE whose name starts with '-'\n"
    "       kelmo --list FILE    write FILE's records as text on standard output\n"
    "                            (FILE - is standard input)\n"
    "       kelmo --render FILE OUT.png [--size WxH] [--eye X,Y,Z] [--look X,Y,Z]\n"
    "                            [--fov DEGREES]\n"
    "                            write a sketch of FILE's scene as a PNG image\n"
    "       kelmo -h | --help    show this help\n"
    "       kelmo --version      show the version\n"
    "\n"
    "Keys in the table:\n"
    "  Up, Down          previous / next line, in the same column\n"
    "  PgUp, PgDn        a page up / down; the first / last record in a short table\n"
    "  Home, End         the first / last record; a second Home: the PLANE heading\n"
    "  Left, Right       previous / next field of a record line\n"
    "  Tab, Shift-Tab    next / previous field, as Right and Left\n"
    "  0-9, -, .         start typing a new value into the field under the cursor\n"
    "  Enter             store the typed value, or else just move, to the next field\n"
    "  Backspace         take back the last typed character\n"
    "  +, *              change the value by an amount typed after the sign\n"
    "  ], [, }, {        nudge the value a step up / down; braces ten steps\n"
    "  Esc               abandon typing; back from the save dialog; else leave\n"
    "  Ins               insert a blank record at the cursor\n"
    "  Del               delete the record under the cursor\n"
    "  i, I              insert a blank record at the cursor, as Ins\n"
    "  a, A              add a blank record after the one under the cursor\n"
    "  d, D              duplicate the record under the cursor\n"
    "  Space             mark or unmark the record under the cursor, then Down\n"
    "  c, C              clear every mark\n"
    "  g, G              go to a record by its number: the status line asks\n"
    "  q, Q              leave, as Esc does outside typing\n"
    "  u, U              undo the last change: an entry, an insertion or a deletion\n"
    "  r, R              redo the last undone change\n"
    "  p, P              the scene's picture: arrows turn, PgUp/PgDn move the eye\n"
    "  Ctrl-S, F2        save and go on editing; a value being typed is stored first\n"
    "  w, W              write to another file; the status line asks \"Write to:\"\n"
    "  F1, ?             show the key help; any key returns\n"
    "  Y, N              answer the save dialog\n"
    "  Ctrl-Z            suspend; fg brings the screen back\n"
    "  Ctrl-C, Ctrl-\\    nothing but a word on the status line: never costs edits\n"
    "\n"
    "Exit status:\n"
    "  0        the editor has run, or an option has done its work\n"
    "  1        a wrong command line (an unknown option too), a file that cannot\n"
    "           be opened, a refused or failed creation, a read error, a failed\n"
    "           save, input that ended while a key was awaited, or standard\n"
    "           output that could not be written\n"
    "  128 + N  signal N ended the run\n";

static const char version_text[] = "kelmo 1.0\n";

static int show_help(int, char**)
{
    fputs(help_text, stdout);
    return 0;
}

static int show_version(int, char**)
{
    fputs(version_text, stdout);
    return 0;
}

int refuse(const char* what, const char* why)
{
    fputs("kelmo: ", stderr);
    fputs_escaped(what, stderr);
    fprintf(stderr, ": %s\n", why);
    return 1;
}

// Read only: a listing never writes, not even to a file it could. "-" is
// standard input, as for any filter ("./-" is a file of that name).
static int list_file(int argc, char** argv)
{
    if (argc != 1) {
        fputs("kelmo: --list takes one FILE; see kelmo --help\n", stderr);
        return 1;
    }
    static ObjectFile file;
    static RecordTable table;
    bool from_stdin = strcmp(argv[0], "-") == 0;
    int err = 0;
    if (from_stdin) {
        object_file_reset(file, "standard input");
        file.handle = STDIN_FILENO;
    } else {
        err = open_object_file(file, argv[0], OPEN_TO_LIST);
    }
    if (!err) err = write_listing(file, table, stdout);
    if (!from_stdin && file.handle >= 0) close(file.handle);
    if (!err) return 0;
    fflush(stdout);  // what was listed comes before the reason it stopped
    return refuse(file.path, failure_text(err));
}

struct Option {
    const char* name;
    int (*run)(int argc, char** argv);  // with the arguments after the option's name
};

// Help and version ignore what follows them, as most programs' do.
static const Option options[] = {
    {"-h", show_help},
    {"--help", show_help},
    {"--version", show_version},
    {"--list", list_file},
    {"--render", render_file},
};

// A lone "-" is a file name, as any other word not starting with '-'.
static bool looks_like_option(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// Whether descriptor 1 is open for writing: 0, or why not.
static int writable_stdout()
{
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) return errno;
    return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

// A listing cut short by a full disk or a closed reader must not pass for whole.
static int flushed(int status)
{
    if (fflush(stdout) == 0 && !ferror(stdout)) return status;
    fprintf(stderr, "kelmo: standard output: %s\n", strerror(errno));
    return 1;
}

int option_run(int& argc, char**& argv)
{
    if (argc < 2 || !looks_like_option(argv[1])) return EDITING_RUN;
    if (strcmp(argv[1], "--") == 0) {
        argc--;
        argv++;
        return EDITING_RUN;
    }
    // A reader that went away is a failed write, said like any other.
    signal(SIGPIPE, SIG_IGN);
    for (const Option& o : options)
        if (strcmp(argv[1], o.name) == 0) {
            // Looked at before anything is opened, which would take descriptor 1.
            if (int err = writable_stdout()) {
                fprintf(stderr, "kelmo: standard output: %s\n", strerror(err));
                return 1;
            }
            return flushed(o.run(argc - 2, argv + 2));
        }
    fputs("kelmo: unknown option '", stderr);
    fputs_escaped(argv[1], stderr);
    fputs("'; see kelmo --help\n", stderr);
    return 1;
}
