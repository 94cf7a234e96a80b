// Everything one run works on: the file, its table, the document's lines
// and the editor's state. The run owns one; tests and fuzzers make their own.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "console/console.h"
#include "editor/editor.h"
#include "file/object_file.h"
#include "ui/picture_view.h"
#include "ui/status_line.h"

constexpr int PICTURE_PIXELS = CON_COLS_MAX * 2 * CON_ROWS_MAX, COARSE = 4;  // a coarse ray's block: 4x4 pixels
constexpr int COARSE_PIXELS = (CON_COLS_MAX * 2 / COARSE + 1) * (CON_ROWS_MAX * 2 / COARSE + 1);
constexpr int TRACERS_MAX = 64;

// The threads that trace the picture off the key loop, one a core, and the
// trace they work on. The key loop writes the trace's sketch, eye and size
// only while no thread is busy; the threads write only the pixels of the
// two passes, a row at a time, and drop a trace at the row where a newer
// one has been asked for.
struct Tracer {
    pthread_t thread[TRACERS_MAX];
    int threads;  // 0: the picture is traced in the key loop
    std::mutex lock;
    std::condition_variable asked, idle;
    unsigned posted;  // the last trace asked for (under lock)
    int busy;         // threads at work on a trace (under lock)
    bool quit;        // (under lock)
    std::atomic<unsigned> current;  // posted, for the threads to look at after every row
    std::atomic<int> next_coarse, done_coarse, next_full, done_full;
    std::atomic<unsigned> coarse_ready, full_ready;  // the last trace whose pass is whole
    int wake[2];  // a byte when a pass is whole: the key loop's poll sees it
    Eye eye;
    Picture coarse, full;  // the passes' pixels
    uint8_t coarse_rgb[COARSE_PIXELS * 3], full_rgb[PICTURE_PIXELS * 3];
    int16_t coarse_hit[COARSE_PIXELS], full_hit[PICTURE_PIXELS];
    int shown;  // of the trace posted, the pass the picture shows: 0 none yet, 1 coarse, 2 full
};

// The picture of the scene: the run's one eye, and the last picture traced.
struct PictureState {
    Vec3 position;
    double yaw, pitch;  // degrees: turned right from +z, raised from level
    ColourDepth depth;
    Sketch sketch;
    uint8_t rgb[PICTURE_PIXELS * 3];
    int16_t hit[PICTURE_PIXELS];
    Picture picture;  // as shown: the last pass of a trace taken from the tracer
    Tracer tracer;
    // The records the picture beside the table was traced from; -1: it
    // shows nothing of the table now (not yet traced, or another picture since).
    uint8_t traced[LOAD_MAX];
    int traced_count;
    PictureCells cells;  // of the last trace beside the table
    int outlined;        // the record whose outline the picture beside the table shows, or -1
};

// How the run ended, as its last words say it.
enum class Outcome { NONE, NOT_MODIFIED, SAVED, ABANDONED, SINCE_SAVE_ABANDONED, KEPT, SAVE_FAILED };

struct Session {
    ObjectFile file;
    RecordTable table;
    RowMap map;
    EditorState editor;
    KeptCopy kept;  // where the edits went when they could not go into the file
    StatusLine status;
    PictureState picture;
    bool outcome_said;  // standard output has had the line end that closes the help page's line
    // The outcome, kept to be said again on standard error should standard
    // output not take it: which, the failed save's result, and a line end
    // held back while it is said there on one line.
    Outcome outcome;
    SaveResult failed_save;
    bool break_held;
};

// The editing phase: the table drawn, the cursor on the PLANE heading, then
// keys until Esc. Returns 0 after Esc, or the stop that ended it instead.
int edit_table(Session& s);
// The key loop alone, from the state as it is.
int run_editor(Session& s);
// Back to the table as it was left (after Esc in the save dialog): its
// cursor, view and touched state; then keys until Esc, as edit_table.
int resume_editing(Session& s);
// Ctrl-S and F2: the table saved where the editing is, the outcome on the
// status line; the editing goes on whatever it was.
void save_in_editor(Session& s);
// A save that went through: the table untouched since, "Saved NAME: N
// records" on the status line.
void say_saved(Session& s);

// W: the status line asks "Write to: " for a path, and the table goes
// there; the editing goes on with that file. 0, or the stop that came.
int write_to_mode(Session& s);

// G: the status line takes a record's number, and Enter puts the cursor on
// its line or says why not. 0, or the stop that came.
int go_to_mode(Session& s);

// The next key of a prompt on the status line, the frame shown first when
// no key waits. A new size lays the table out again, and comes back as
// KEY_RESIZED for the prompt to be drawn again.
int prompt_key(Session& s);

// The table laid out for the screen as it is now (its size may have
// changed), drawn whole with its status line.
void lay_out_view(Session& s);

// The threads that trace the picture, one a core, started before the
// editing and ended (each within one row of pixels) after it; without them
// the key loop traces the picture itself.
void start_tracing(PictureState& p);
void end_tracing(PictureState& p);

// The eye where it starts, the picture in these colours.
void picture_reset(PictureState& p, ColourDepth depth);
// The picture full-screen until a key that does not move the eye; 0, or
// the stop that came. The table is to be laid out again afterwards.
int picture_mode(Session& s);
// The keys' help over the table until a key, which does nothing but return;
// 0, or the stop that came. The table is to be laid out again afterwards.
int help_mode(Session& s);
// On a terminal of 120 columns or more, the picture beside the table,
// traced again when the table may have changed (a line or more redrawn);
// the rest of the time only the outline follows the cursor.
void side_picture(Session& s, Redraw redraw);
// A pass of the trace beside the table has come: its cells, and the status
// line that says whether more is to come.
void side_picture_traced(Session& s);

// Returns the exit status.
int kelmo_main(int argc, char** argv);
