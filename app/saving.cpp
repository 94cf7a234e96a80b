// Saving without leaving: the same save as the dialog's, said on the status
// line. A failed save keeps nothing aside (the edits are still here, and
// every way out keeps them); only the copy of a file that could not be
// given back its old bytes stays, and the line says where it is.
#include <stdio.h>
#include <string.h>

#include "app/session.h"

// A piece onto the status line's message, cut where the message ends.
static void add(StatusLine& line, const char* piece)
{
    size_t n = strlen(line.message);
    snprintf(line.message + n, sizeof line.message - n, "%s", piece);
}

// "Cannot save file: REASON", and what became of the file when it is not
// as it was.
static void say_failure(Session& s, const SaveResult& r)
{
    s.status.message[0] = '\0';
    add(s.status, "Cannot save file: ");
    add(s.status, failure_text(r.error));
    if (r.error == SAVE_NO_NAME) {
        add(s.status, " in ");
        add(s.status, r.dir);
    }
    if (r.restore_error) {
        add(s.status, "; not put back: ");
        add(s.status, failure_text(r.restore_error));
        add(s.status, "; the whole table is in ");
        add(s.status, s.kept.name);
    }
}

void save_in_editor(Session& s)
{
    if (!s.editor.modified) {
        snprintf(s.status.message, sizeof s.status.message, "%s", "No changes to save");
        return;
    }
    SaveResult r = save_table(s.file, s.table, s.kept);
    if (r.error) {
        if (!r.restore_error) discard_kept_copy(s.kept);
        say_failure(s, r);
        return;
    }
    say_saved(s);
}

void say_saved(Session& s)
{
    s.editor.modified = 0;
    int n = s.table.record_count;
    snprintf(s.status.message, sizeof s.status.message, "Saved %s: %d record%s", s.file.path, n, n == 1 ? "" : "s");
}
