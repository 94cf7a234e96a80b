// The picture of the scene in the editor: full-screen on `p`, where the
// arrows turn the eye, and beside the table on a wide terminal, traced anew
// whenever the table changes. One eye per run serves both.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/session.h"
#include "app/tracer.h"
#include "console/console.h"
#include "console/terminal.h"
#include "ui/status_line.h"

constexpr double TURN_DEGREES = 15, PITCH_LIMIT = 85, STEP = 5;
constexpr int SIDE_MIN_COLS = 120, SIDE_LEFT = 82;  // one black column after the table

void picture_reset(PictureState& p, ColourDepth depth)
{
    p.position = {0, 0, 0};
    p.yaw = p.pitch = 0;
    p.depth = depth;
    p.traced_count = -1;
    p.outlined = -1;
}

static double radians(double degrees) { return degrees * M_PI / 180; }

// Yaw turns from +z towards +x (to the right), pitch up from level.
static Eye eye_of(const PictureState& p)
{
    Eye e;
    eye_reset(e);
    e.position = p.position;
    e.forward = {sin(radians(p.yaw)) * cos(radians(p.pitch)), sin(radians(p.pitch)),
                 cos(radians(p.yaw)) * cos(radians(p.pitch))};
    return e;
}

// Asked of the tracer; keys from a script wait for the whole picture, so
// that every run of a script draws the same frames. True when the picture
// is whole already.
static bool trace(Session& s, int width, int height)
{
    PictureState& p = s.picture;
    ask_trace(p, s.table.records, s.table.record_count, eye_of(p), width, height);
    if (!con_keys_typed()) wait_trace(p);
    return !tracing(p);
}

static int cursor_record(const Session& s)
{
    return is_record_line(s.map, s.editor.cur_row) ? line_record(s.map, s.editor.cur_row) : -1;
}

// What is amiss in the picture: no light at all, or the cursor's object
// out of sight; "" when nothing is.
static void picture_note(const Session& s, char* note, size_t size)
{
    int record = cursor_record(s);
    note[0] = '\0';
    if (s.picture.sketch.lights == 0)
        snprintf(note, size, "no light in the scene");
    else if (record >= 0 && pixels_of(s.picture.picture, record) == 0)
        snprintf(note, size, "record %d not in view", record + 1);
}

// Where the eye is, what is amiss, which keys do what; while the picture
// is traced, "drawing" at the right end.
static void picture_status(const Session& s)
{
    const PictureState& p = s.picture;
    char text[CON_COLS_MAX + 1], note[40];
    picture_note(s, note, sizeof note);
    if (tracing(p)) snprintf(note, sizeof note, "drawing");
    // The keys before the note: on a narrow screen the note gives way.
    snprintf(text, sizeof text, "Eye %.4g,%.4g,%.4g yaw %g pitch %g  arrows turn  PgUp/PgDn move  Home back  other: table%s%s",
             p.position.x + 0.0, p.position.y + 0.0, p.position.z + 0.0, p.yaw + 0.0, p.pitch + 0.0, note[0] ? "  " : "",
             note);
    draw_plain_status(text);
    con_goto(1, con.rows);  // the cursor off the picture
}

// The picture full-screen as far as it is traced, and its status line.
static void show_traced(Session& s)
{
    const Picture& picture = s.picture.picture;
    if (picture.width == con.cols && picture.height == 2 * (con.rows - 1))
        show_picture(picture, 1, 1, cursor_record(s), s.picture.depth);
    picture_status(s);
}

static void show_whole(Session& s)
{
    if (!con_shows_screen()) return;  // nothing to see: the keys act all the same
    con_bg(0);
    con_clear();
    trace(s, con.cols, 2 * (con.rows - 1));
    show_traced(s);
    s.picture.traced_count = -1;  // the one beside the table is to be traced again
}

// An angle in [0, 360), never -0: one name for each way the eye can face.
static double turned(double degrees)
{
    double d = fmod(degrees, 360);
    return (d < 0 ? d + 360 : d) + 0.0;
}

// The eye moved by units along a direction of unit length.
static void step(PictureState& p, Vec3 along, double units)
{
    p.position = {p.position.x + units * along.x, p.position.y + units * along.y, p.position.z + units * along.z};
}

// An arrow, PgUp, PgDn or Home changes the eye; false for any other key.
static bool move_eye(PictureState& p, int key)
{
    if (!is_extended(key)) return false;
    Eye e = eye_of(p);
    switch (scan_code(key)) {
    case SCAN_LEFT: p.yaw = turned(p.yaw - TURN_DEGREES); break;
    case SCAN_RIGHT: p.yaw = turned(p.yaw + TURN_DEGREES); break;
    case SCAN_UP: p.pitch = fmin(p.pitch + TURN_DEGREES, PITCH_LIMIT); break;
    case SCAN_DOWN: p.pitch = fmax(p.pitch - TURN_DEGREES, -PITCH_LIMIT); break;
    case SCAN_PGUP: step(p, e.forward, STEP); break;
    case SCAN_PGDN: step(p, e.forward, -STEP); break;
    case SCAN_HOME: picture_reset(p, p.depth); break;
    default: return false;
    }
    return true;
}

int picture_mode(Session& s)
{
    show_whole(s);
    for (;;) {
        if (!con_input_waiting()) con_present();
        int k = con_getkey_or_woken(s.picture.tracer.threads ? s.picture.tracer.wake[0] : -1);
        if (is_stop(k)) return k;
        if (k == KEY_WOKEN) {
            if (take_trace(s.picture) && con_shows_screen()) show_traced(s);
            continue;
        }
        if (k == KEY_RESIZED || move_eye(s.picture, k)) {
            show_whole(s);
            continue;
        }
        return 0;  // any other key: back to the table, and nothing more
    }
}

// Whether the table holds other bytes than when the picture was traced.
static bool table_differs(const Session& s)
{
    const PictureState& p = s.picture;
    return p.traced_count != s.table.record_count ||
           memcmp(p.traced, s.table.records, (size_t)s.table.record_count * RECORD_SIZE) != 0;
}

static bool side_shown() { return con.cols >= SIDE_MIN_COLS && con_shows_screen(); }

// Until the first pass of a trace of a new size comes: black.
static void blank_picture(PictureState& p, int width, int height)
{
    p.picture = {width, height, p.rgb, p.hit};
    memset(p.rgb, 0, (size_t)width * height * 3);
    for (int i = 0; i < width * height; i++) p.hit[i] = -1;
}

// The cells kept, drawn whole with the cursor's outline.
static void show_side_cells(Session& s)
{
    PictureState& p = s.picture;
    int record = cursor_record(s);
    show_cells(p.cells, p.picture, SIDE_LEFT, 1, record, p.depth);
    p.outlined = record;
}

static void side_note(Session& s)
{
    picture_note(s, s.status.note, sizeof s.status.note);
    s.status.drawing = tracing(s.picture);
}

void side_picture(Session& s, Redraw redraw)
{
    PictureState& p = s.picture;
    if (!side_shown()) {
        s.status.note[0] = '\0';
        s.status.drawing = false;
        return;
    }
    int width = con.cols - SIDE_LEFT + 1, height = 2 * s.editor.height;
    bool resized = p.picture.width != width || p.picture.height != height;
    bool traced = p.traced_count < 0 || resized || (redraw >= REDRAW_LINE && table_differs(s));
    if (traced) {
        // Until the trace comes the picture before it stays; of another size, black.
        bool fresh = resized || p.traced_count < 0;
        if (fresh) blank_picture(p, width, height);
        if (trace(s, width, height) || take_trace(p) || fresh) quantise_picture(p.picture, p.depth, p.cells);
        p.traced_count = s.table.record_count;
        memcpy(p.traced, s.table.records, (size_t)s.table.record_count * RECORD_SIZE);
    }
    // The whole screen drawn again has lost the picture's cells.
    if (traced || redraw == REDRAW_ALL)
        show_side_cells(s);
    else {
        int record = cursor_record(s);
        show_outline_change(p.cells, p.picture, SIDE_LEFT, 1, p.outlined, record, p.depth);
        p.outlined = record;
    }
    side_note(s);
}

void side_picture_traced(Session& s)
{
    PictureState& p = s.picture;
    if (!take_trace(p) || !side_shown() || p.traced_count < 0) return;
    quantise_picture(p.picture, p.depth, p.cells);
    show_side_cells(s);
    side_note(s);
    draw_table_status(s.editor, s.map, s.table, s.status);
}
