#include "ui/status_line.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/keycodes.h"
#include "model/fields.h"
#include "model/real_text.h"
#include "ui/palette.h"

constexpr uint8_t STATUS_ATTR = STATUS_BG << 4 | STATUS_FG;
constexpr int STATUS_TEXT_MAX = 128;

void status_line_reset(StatusLine& s, const char* name, bool read_only)
{
    s.name = name ? name : "";
    s.read_only = read_only;
    s.refused = REFUSED_NONE;
    s.refused_key = 0;
    s.message[0] = '\0';
    s.note[0] = '\0';
    s.drawing = false;
}

static const char* refusal_text(Refusal r)
{
    switch (r) {
    case REFUSED_TABLE_FULL: return "The table is full: 90 records";
    case REFUSED_DELETE_HEADING: return "Del deletes a record: this line is a heading";
    case REFUSED_NO_UNDO: return "Nothing to undo";
    case REFUSED_NO_REDO: return "Nothing to redo";
    case REFUSED_DUPLICATE_HEADING: return "Duplicate copies a record: this line is a heading";
    case REFUSED_NOT_A_NUMBER: return "The value is not a number: type a new one";
    case REFUSED_RESULT_BREAKS_RULE: break;  // said with the result, by relative_refusal
    case REFUSED_NUDGE_BREAKS_RULE: break;   // said as the field's rule
    case REFUSED_NO_SIGN: return "A radius takes no sign";
    case REFUSED_MINUS_FIRST: return "A minus sign goes first";
    case REFUSED_ONE_POINT: return "One point at most";
    case REFUSED_ENTRY_RULE:
    case REFUSED_DIGITS_BEFORE_POINT:
    case REFUSED_TOO_LONG:
    case REFUSED_IN_ENTRY:
    case REFUSED_UNBOUND_KEY: break;  // said with the field or the key, by key_refusal
    case REFUSED_NONE: break;
    }
    return "";
}

// The field's value as the listing spells it: every bit told.
static void stored_value(const Field& f, const ObjectRecord& r, char text[REAL_TEXT_MAX])
{
    if (f.family->real)
        real_text(field_real(r, f), text);
    else
        snprintf(text, REAL_TEXT_MAX, "%d", field_integer(r, f));
}

static const char* kind_name(int kind) { return kind == ROW_PLANE ? "PLANE" : "SPHERE"; }

static const char* records_word(int count) { return count == 1 ? "record" : "records"; }

void say_many(StatusLine& s, Many many, int count)
{
    const char* did = many == MANY_CHANGED ? "Changed in" : many == MANY_DELETED ? "Deleted" : "Duplicated";
    snprintf(s.message, sizeof s.message, "%s %d %s", did, count, records_word(count));
}

void say_history_step(StatusLine& s, const TableChange& c, bool undone)
{
    const char* done = undone ? "Undone" : "Redone";
    if (c.parts > 1) {
        const char* what = c.kind == CHANGE_STORE ? "changed in" : c.kind == CHANGE_INSERT ? "inserted" : "deleted";
        snprintf(s.message, sizeof s.message, "%s: %s %d records", done, what, c.parts);
        return;
    }
    if (c.kind != CHANGE_STORE) {
        snprintf(s.message, sizeof s.message, "%s: %s record %d", done, c.kind == CHANGE_INSERT ? "inserted" : "deleted",
                 c.record + 1);
        return;
    }
    int kind = c.after.kind & 0xFF;
    const Field& f = line_layout(kind).fields[field_at_offset(kind, c.offset)];
    // From the value the undo or redo found to the one it put back.
    char from[REAL_TEXT_MAX], to[REAL_TEXT_MAX];
    stored_value(f, undone ? c.after : c.before, from);
    stored_value(f, undone ? c.before : c.after, to);
    snprintf(s.message, sizeof s.message, "%s: record %d %s %s %s -> %s", done, c.record + 1, kind_name(kind), f.name,
             from, to);
}

// The lines of one kind, and the place of this one among them (from 1).
static int lines_of_kind(const RowMap& map, int kind, int line, int* place)
{
    int count = 0;
    for (int l = 1; l <= map.line_count; l++)
        if (line_kind(map, l) == kind) {
            count++;
            if (l == line) *place = count;
        }
    return count;
}

// Where the cursor is into text; what an entry's keys do, or "".
static const char* cursor_text(const EditorState& e, const RowMap& map, const RecordTable& t,
                               char text[STATUS_TEXT_MAX])
{
    int kind = line_kind(map, e.cur_row);
    if (kind != ROW_PLANE && kind != ROW_SPHERE) {
        int shows = e.cur_row == 2 ? ROW_PLANE : ROW_SPHERE;
        int place = 0, count = lines_of_kind(map, shows, 0, &place);
        snprintf(text, STATUS_TEXT_MAX, "%s section: %d record%s", kind_name(shows), count, count == 1 ? "" : "s");
        return "";
    }
    const Field& f = line_layout(kind).fields[e.cur_field];
    int record = line_record(map, e.cur_row);
    char value[REAL_TEXT_MAX];
    stored_value(f, t.records[record], value);
    if (e.entry.family) {
        int n = snprintf(text, STATUS_TEXT_MAX, "%s  stored %s", f.name, value);
        ChangedValue c = e.entry.relative ? entry_result(e.entry, t) : ChangedValue{CHANGE_NO_AMOUNT, 0, ""};
        if (c.outcome == CHANGE_GIVES || c.outcome == CHANGE_BREAKS_RULE)
            snprintf(text + n, (size_t)(STATUS_TEXT_MAX - n), "  gives %s", c.text);
        return "Enter stores, Esc abandons";
    }
    int place = 0, count = lines_of_kind(map, kind, e.cur_row, &place);
    snprintf(text, STATUS_TEXT_MAX, "%s %d/%d  record %d  %s  %s", kind_name(kind), place, count, record + 1, f.name,
             value);
    return "";
}

// How much of each part the line shows.
struct Shown {
    bool help, note, hint, flags;
    int name_len;  // the name's last bytes shown
    bool cut;      // behind '<'
    int left_len;  // the left text's first bytes shown
};

constexpr int RIGHT_PIECES = 6;

// A piece of the right text, with '<' before it when lead.
struct Piece {
    const char* text;
    int len;
    bool lead;
};

static Piece whole(const char* text) { return {text, (int)strlen(text), false}; }

// The right text's pieces as shown, left to right.
static int right_pieces(const StatusParts& p, const Shown& s, Piece out[RIGHT_PIECES])
{
    int n = 0;
    if (s.help) out[n++] = whole("F1 help");
    if (s.flags && p.drawing) out[n++] = whole("drawing");
    if (s.flags && p.marked[0]) out[n++] = whole(p.marked);
    if (s.flags && p.modified) out[n++] = whole("modified");
    if (s.flags && p.read_only) out[n++] = whole("read-only");
    if (s.name_len) out[n++] = {p.name + strlen(p.name) - s.name_len, s.name_len, s.cut};
    return n;
}

// The pieces' cells with two blanks between each and the next.
static int right_width(const Piece* pieces, int n)
{
    int w = 0;
    for (int i = 0; i < n; i++) w += (i ? 2 : 0) + pieces[i].lead + pieces[i].len;
    return w;
}

static int left_width(const StatusParts& p, const Shown& s)
{
    return s.left_len + (s.hint ? 2 + (int)strlen(p.hint) : 0) + (s.note ? 2 + (int)strlen(p.note) : 0);
}

// The cells to spare with both sides shown so: negative when they do not fit.
static int spare(int cols, const StatusParts& p, const Shown& s)
{
    Piece pieces[RIGHT_PIECES];
    int right = right_width(pieces, right_pieces(p, s, pieces));
    return cols - 2 - left_width(p, s) - (right ? 2 + right : 0);
}

// Each part in turn gives way while the line is too narrow for what is left.
static Shown give_way(int cols, const StatusParts& p)
{
    Shown s = {p.help, p.note[0] != '\0', p.hint[0] != '\0', true, (int)strlen(p.name), false, (int)strlen(p.left)};
    if (spare(cols, p, s) < 0) s.help = false;
    if (spare(cols, p, s) < 0) s.note = false;
    if (spare(cols, p, s) < 0) s.hint = false;
    if (spare(cols, p, s) < 0 && s.name_len > 0) {
        // The name's end, behind '<', in the room it leaves; gone when
        // that has no room for one byte of it.
        s.name_len = 0;
        int room = spare(cols, p, s) - 2;
        s.cut = room >= 2;
        s.name_len = s.cut ? room - 1 : 0;
    }
    if (spare(cols, p, s) < 0) s.flags = false;
    if (spare(cols, p, s) < 0) s.left_len = cols - 2;
    return s;
}

static int put(char* row, int x, const char* text, int len)
{
    memcpy(row + x, text, (size_t)len);
    return x + len;
}

// A byte that is not printable ASCII would show as another glyph, or act.
static void printable(char* row, int len)
{
    for (int i = 0; i < len; i++)
        if (row[i] < ' ' || row[i] > '~') row[i] = '?';
}

void lay_out_status(int cols, const StatusParts& p, char* row)
{
    Shown s = give_way(cols, p);
    memset(row, ' ', (size_t)cols);
    int x = put(row, 1, p.left, s.left_len);
    if (s.hint) x = put(row, x + 2, p.hint, (int)strlen(p.hint));
    if (s.note) put(row, x + 2, p.note, (int)strlen(p.note));
    Piece pieces[RIGHT_PIECES];
    int n = right_pieces(p, s, pieces);
    x = cols - 1 - right_width(pieces, n);
    for (int i = 0; i < n; i++) {
        if (i) x += 2;
        if (pieces[i].lead) row[x++] = '<';
        x = put(row, x, pieces[i].text, pieces[i].len);
    }
    printable(row, cols);
}

// The status row's cells: these characters, in the status line's colours.
static void put_status_row(const char* row)
{
    static uint8_t cells[CON_COLS_MAX * 2];
    for (int x = 0; x < con.cols; x++) cells[2 * x] = (uint8_t)row[x], cells[2 * x + 1] = STATUS_ATTR;
    con_restore_rect(1, con.rows, con.cols, con.rows, cells);
}

static void draw_status(const StatusParts& p)
{
    static char row[CON_COLS_MAX];
    lay_out_status(con.cols, p, row);
    put_status_row(row);
}

// The extended keys by name, as the keys' help names them.
struct ScanName {
    uint8_t scan;
    const char* name;
};
static const ScanName scan_names[] = {
    {SCAN_CTRL_AT, "Ctrl-@"}, {SCAN_SHIFT_TAB, "Shift-Tab"}, {SCAN_HOME, "Home"}, {SCAN_UP, "Up"},
    {SCAN_PGUP, "PgUp"},      {SCAN_LEFT, "Left"},           {SCAN_BEGIN, "Begin"}, {SCAN_RIGHT, "Right"},
    {SCAN_END, "End"},        {SCAN_DOWN, "Down"},           {SCAN_PGDN, "PgDn"},   {SCAN_INS, "Ins"},
    {SCAN_DEL, "Del"},        {SCAN_F11, "F11"},             {SCAN_F12, "F12"},
};

// A key's name: "x", "Ctrl-X", "F5", "Shift-F5", "Alt-x"; a byte past ASCII in hex.
static void key_name(int key, char* text, int size)
{
    const char* alt = is_alt(key) ? "Alt-" : "";
    key &= ~KEY_ALT;
    int scan = scan_code(key);
    if (!is_extended(key)) {
        if (key == ' ') snprintf(text, (size_t)size, "%sSpace", alt);
        else if (key == '\t') snprintf(text, (size_t)size, "%sTab", alt);
        else if (key == KEY_ENTER) snprintf(text, (size_t)size, "%sEnter", alt);
        else if (key == KEY_ESC) snprintf(text, (size_t)size, "%sEsc", alt);
        else if (key == KEY_BACKSPACE) snprintf(text, (size_t)size, "%sBackspace", alt);
        else if (key < 32) snprintf(text, (size_t)size, "%sCtrl-%c", alt, '@' + key);
        else if (key < 127) snprintf(text, (size_t)size, "%s%c", alt, key);
        else snprintf(text, (size_t)size, "%sKey 0x%02X", alt, key);
        return;
    }
    if (scan >= SCAN_F1 && scan <= SCAN_F10) {
        snprintf(text, (size_t)size, "%sF%d", alt, scan - SCAN_F1 + 1);
        return;
    }
    if (scan >= SCAN_SHIFT_F3 && scan <= SCAN_SHIFT_F10) {
        snprintf(text, (size_t)size, "%sShift-F%d", alt, scan - SCAN_SHIFT_F3 + 3);
        return;
    }
    for (const ScanName& n : scan_names)
        if (n.scan == scan) {
            snprintf(text, (size_t)size, "%s%s", alt, n.name);
            return;
        }
    snprintf(text, (size_t)size, "%sKey 0x%02X", alt, scan);
}

// The refusals whose words name the field or the key.
static void key_refusal(const EditorState& e, const RowMap& map, const StatusLine& s, char text[STATUS_TEXT_MAX])
{
    const Field* f = is_record_line(map, e.cur_row) ? &line_layout(line_kind(map, e.cur_row)).fields[e.cur_field] : nullptr;
    char name[24];
    key_name(s.refused_key, name, sizeof name);
    if (s.refused == REFUSED_ENTRY_RULE && f)
        rule_text(*f, text, STATUS_TEXT_MAX);
    else if (s.refused == REFUSED_DIGITS_BEFORE_POINT && f)
        snprintf(text, STATUS_TEXT_MAX, "%s takes %d digit%s before the point", f->family->noun, f->family->before_point,
                 f->family->before_point == 1 ? "" : "s");
    else if (s.refused == REFUSED_TOO_LONG && f)
        snprintf(text, STATUS_TEXT_MAX, "%d characters at most", f->family->width);
    else if (s.refused == REFUSED_IN_ENTRY)
        snprintf(text, STATUS_TEXT_MAX, "%s does nothing in an entry", name);
    else
        snprintf(text, STATUS_TEXT_MAX, "%s does nothing here: F1 shows the keys", name);
}

// Why Enter left a relative entry open: "gives 120: Reflectance takes 0 to 100".
static void relative_refusal(const EditorState& e, const RowMap& map, const RecordTable& t, char text[STATUS_TEXT_MAX])
{
    char rule[64];
    rule_text(line_layout(line_kind(map, e.cur_row)).fields[e.cur_field], rule, sizeof rule);
    const Entry& n = e.entry;
    // A change of the marked records names the lowest one that breaks the rule.
    if (t.marked[n.record] && n.refused_record >= 0) {
        ChangedValue c = changed_value(t, n.refused_record, n.offset, *n.family, n.relative, n.text);
        snprintf(text, STATUS_TEXT_MAX, "record %d gives %s: %s", n.refused_record + 1, c.text, rule);
        return;
    }
    snprintf(text, STATUS_TEXT_MAX, "gives %s: %s", entry_result(n, t).text, rule);
}

void draw_table_status(const EditorState& e, const RowMap& map, const RecordTable& t, const StatusLine& s)
{
    static char cursor[STATUS_TEXT_MAX], marked[16] = "";
    int marks = marked_count(t);
    marked[0] = '\0';
    if (marks) snprintf(marked, sizeof marked, "%d marked", marks);
    StatusParts p = {cursor, "", s.note, true, s.drawing, e.modified != 0, s.read_only, s.name ? s.name : "", marked};
    if (s.message[0])
        p.left = s.message;
    else if (s.refused == REFUSED_RESULT_BREAKS_RULE && e.entry.family)
        relative_refusal(e, map, t, cursor);
    else if (s.refused == REFUSED_NUDGE_BREAKS_RULE)
        rule_text(line_layout(line_kind(map, e.cur_row)).fields[e.cur_field], cursor, STATUS_TEXT_MAX);
    else if (s.refused != REFUSED_NONE && refusal_text(s.refused)[0])
        p.left = refusal_text(s.refused);
    else if (s.refused != REFUSED_NONE)
        key_refusal(e, map, s, cursor);
    else
        p.hint = cursor_text(e, map, t, cursor);
    draw_status(p);
}

void draw_dialog_status(const EditorState& e, const StatusLine& s, bool refused)
{
    // F1 does nothing here: no help is offered.
    draw_status({refused ? "Only Y, N or Esc answer the question" : "Y saves, N leaves unsaved, Esc returns to the table",
                 "", "", false, false, e.modified != 0, s.read_only, s.name ? s.name : ""});
}

void draw_go_to_status(const EditorState& e, const StatusLine& s, const char* digits)
{
    static char left[STATUS_TEXT_MAX];
    snprintf(left, sizeof left, "Go to record: %s", digits);
    draw_status({left, "Enter goes, Esc abandons", "", false, false, e.modified != 0, s.read_only, s.name ? s.name : ""});
    con_goto(2 + (int)strlen(left), con.rows);
}

void draw_prompt_status(const char* prompt, const char* typed)
{
    static char row[CON_COLS_MAX];
    int cols = con.cols;
    // A prompt too long keeps room for '<', a byte typed and the cursor.
    int prompt_len = (int)strlen(prompt);
    if (prompt_len > cols - 4) prompt_len = cols - 4;
    int room = cols - 2 - prompt_len;  // for what is typed, the cursor's cell after it
    int typed_len = (int)strlen(typed);
    bool cut = typed_len > room;
    int shown = cut ? room - 1 : typed_len;
    memset(row, ' ', (size_t)cols);
    int x = put(row, 1, prompt, prompt_len);
    if (cut) row[x++] = '<';
    x = put(row, x, typed + typed_len - shown, shown);
    printable(row, cols);
    put_status_row(row);
    con_goto(x + 1, con.rows);
}

void draw_plain_status(const char* text)
{
    static char row[CON_COLS_MAX];
    memset(row, ' ', (size_t)con.cols);
    for (int i = 0; text[i] && 1 + i < con.cols - 1; i++) row[1 + i] = text[i];
    put_status_row(row);
}

void draw_question_status(const char* name, const char* words)
{
    static char row[CON_COLS_MAX];
    int cols = con.cols, name_len = (int)strlen(name), words_len = (int)strlen(words);
    int room = cols - 2 - words_len;  // for the name, with a blank at each edge
    memset(row, ' ', (size_t)cols);
    int x = 1;
    if (name_len <= room) {
        x = put(row, x, name, name_len);
    } else if (room >= 2) {
        row[x++] = '<';
        x = put(row, x, name + name_len - (room - 1), room - 1);
    }
    put(row, x, words, words_len < cols - 1 - x ? words_len : cols - 1 - x);
    printable(row, cols);
    put_status_row(row);
}
