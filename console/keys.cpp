// Terminal key sequences to whole PC keys, as tables of data.
//
// A key is a character, an extended key (a PC scan code) or an Alt key: on
// a terminal ESC and a printable byte at once. ESC opens a key's sequence
// when '[' or 'O' follows it; a sequence is consumed whole by
// the ECMA-48 grammar (parameters 0x30-0x3F, intermediates 0x20-0x2F, a final
// 0x40-0x7E), however long it is, and delivers a key only when a table row
// matches it: a terminal's reports (device attributes, cursor positions,
// modes, focus) are sequences too, and are no keys. Only a byte outside the
// grammar cuts a sequence short, and that byte is then read as a key of its
// own. ESC P, ] , _ , ^ and X open a terminal's string, read to its
// terminator and dropped whole; the 8-bit forms of these introducers act as
// their ESC forms, unless the byte is part of a UTF-8 character.
#include "console/keys.h"

#include <cstring>

#include "console/keycodes.h"
#include "console/utf8.h"


enum : uint8_t { IN_CSI = 1, IN_SS3 = 2, IN_BOTH = 3 };

// Keys told by their final byte: CSI x, SS3 x, and CSI 1 ; m x with
// modifiers (which this editor ignores).
struct LetterKey {
    uint8_t intro;
    char final_byte;
    uint8_t code;
    bool extended;
};

static const LetterKey letter_keys[] = {
    {IN_BOTH, 'A', SCAN_UP, true},     {IN_BOTH, 'B', SCAN_DOWN, true},
    {IN_BOTH, 'C', SCAN_RIGHT, true},  {IN_BOTH, 'D', SCAN_LEFT, true},
    {IN_BOTH, 'H', SCAN_HOME, true},   {IN_BOTH, 'F', SCAN_END, true},
    {IN_BOTH, 'E', SCAN_BEGIN, true},
    {IN_BOTH, 'P', SCAN_F1, true},     {IN_BOTH, 'Q', SCAN_F2, true},
    {IN_BOTH, 'R', SCAN_F3, true},     {IN_BOTH, 'S', SCAN_F4, true},
    {IN_BOTH, 'a', SCAN_UP, true},     // rxvt: Shift-Up (CSI), Ctrl-Up (SS3)
    {IN_BOTH, 'b', SCAN_DOWN, true},   // rxvt: Shift-/Ctrl-Down
    // rxvt's Shift-Right would be CSI c: that is the device attributes
    // question, which a line that echoes sends back; only its Ctrl-Right is read.
    {IN_SS3, 'c', SCAN_RIGHT, true},
    {IN_BOTH, 'd', SCAN_LEFT, true},   // rxvt: Shift-/Ctrl-Left
    {IN_CSI, 'Z', SCAN_SHIFT_TAB, true},
    {IN_SS3, 'M', KEY_ENTER, false},  // keypad Enter in application keypad mode
    {IN_SS3, 'j', '*', false}, {IN_SS3, 'k', '+', false}, {IN_SS3, 'l', ',', false},
    {IN_SS3, 'm', '-', false}, {IN_SS3, 'n', '.', false}, {IN_SS3, 'o', '/', false},
    {IN_SS3, 'p', '0', false}, {IN_SS3, 'q', '1', false}, {IN_SS3, 'r', '2', false},
    {IN_SS3, 's', '3', false}, {IN_SS3, 't', '4', false}, {IN_SS3, 'u', '5', false},
    {IN_SS3, 'v', '6', false}, {IN_SS3, 'w', '7', false}, {IN_SS3, 'x', '8', false},
    {IN_SS3, 'y', '9', false}, {IN_SS3, 'X', '=', false},
};

// VT220-style keys: CSI n ~, with rxvt's CSI n ^ (Ctrl), CSI n @ (Ctrl-Shift)
// and CSI n $ (Shift) taken as the same key.
struct NumberKey {
    uint8_t number;
    uint8_t code;
};

static const NumberKey number_keys[] = {
    {1, SCAN_HOME},       {2, SCAN_INS},        {3, SCAN_DEL},        {4, SCAN_END},
    {5, SCAN_PGUP},       {6, SCAN_PGDN},       {7, SCAN_HOME},       {8, SCAN_END},
    {11, SCAN_F1},        {12, SCAN_F2},        {13, SCAN_F3},        {14, SCAN_F4},
    {15, SCAN_F5},        {17, SCAN_F6},        {18, SCAN_F7},        {19, SCAN_F8},
    {20, SCAN_F9},        {21, SCAN_F10},       {23, SCAN_F11},       {24, SCAN_F12},
    {25, SCAN_SHIFT_F3},  {26, SCAN_SHIFT_F4},  {28, SCAN_SHIFT_F5},  {29, SCAN_SHIFT_F6},
    {31, SCAN_SHIFT_F7},  {32, SCAN_SHIFT_F8},  {33, SCAN_SHIFT_F9},  {34, SCAN_SHIFT_F10},
};

// The Linux console's F1-F5: CSI [ A .. CSI [ E.
static const uint8_t linux_fkeys[] = {SCAN_F1, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5};

void key_reset(KeyDecoder& keys, KeySource source)
{
    memset(&keys, 0, sizeof keys);
    keys.source = source;
}

static void push(KeyDecoder& keys, int key)
{
    if (keys.queue_len == KEY_QUEUE_MAX) return;  // cannot happen: the reader drains between bytes
    keys.queue[(keys.queue_head + keys.queue_len++) % KEY_QUEUE_MAX] = (uint16_t)key;
}

static void push_key(KeyDecoder& keys, uint8_t code, bool extended) { push(keys, extended ? extended_key(code) : code); }

int key_queued(const KeyDecoder& keys) { return keys.queue_len; }

int key_take(KeyDecoder& keys)
{
    if (keys.queue_len == 0) return -1;
    int key = keys.queue[keys.queue_head];
    keys.queue_head = (keys.queue_head + 1) % KEY_QUEUE_MAX;
    keys.queue_len--;
    return key;
}

static void start_sequence(KeyDecoder& keys, KeyState state)
{
    keys.state = state;
    keys.seq_len = 0;
    keys.seq_overflow = false;
}

static bool is_param(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
static bool is_intermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
static bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Parameter and intermediate bytes belong to the sequence, however many come:
// past KEY_SEQ_MAX they are only counted out, and the sequence is no key.
static bool collect(KeyDecoder& keys, uint8_t b)
{
    if (!is_param(b) && !is_intermediate(b)) return false;
    if (keys.seq_len < KEY_SEQ_MAX)
        keys.seq[keys.seq_len++] = b;
    else
        keys.seq_overflow = true;
    return true;
}

// The first parameter, or 0 when there is none; -1 for a private sequence
// (one that starts with < = > ?), which no key sends.
static int first_number(const KeyDecoder& keys)
{
    if (keys.seq_len > 0 && keys.seq[0] >= 0x3C) return -1;
    int n = 0;
    for (int i = 0; i < keys.seq_len && keys.seq[i] >= '0' && keys.seq[i] <= '9'; i++)
        if (n < 1000) n = n * 10 + (keys.seq[i] - '0');
    return n;
}

// Digits alone: one number, nothing else.
static bool only_digits(const KeyDecoder& keys)
{
    if (keys.seq_len == 0) return false;
    for (int i = 0; i < keys.seq_len; i++)
        if (!(keys.seq[i] >= '0' && keys.seq[i] <= '9')) return false;
    return true;
}

// The parameters a key of letter_keys may carry: none, or the modifiers,
// as CSI 1 ; m x (m from 2: 1 is no modifier, which no key sends, and
// CSI 1 ; 1 R is a cursor report) or old xterm's SS3 m x. rxvt's lower-case
// keys carry none: CSI 0 c and CSI 1 ; 2 c are device attributes.
static bool letter_parameters(const KeyDecoder& keys, uint8_t intro, uint8_t final_byte)
{
    if (keys.seq_len == 0) return true;
    if (keys.seq_overflow || (final_byte >= 'a' && final_byte <= 'z')) return false;
    if (intro == IN_SS3) return only_digits(keys);
    if (keys.seq_len < 3 || keys.seq[0] != '1' || keys.seq[1] != ';') return false;
    int m = 0;
    for (int i = 2; i < keys.seq_len; i++) {
        if (keys.seq[i] < '0' || keys.seq[i] > '9') return false;
        if (m < 1000) m = m * 10 + (keys.seq[i] - '0');
    }
    return m >= 2;
}

static void finish_letter(KeyDecoder& keys, uint8_t intro, uint8_t final_byte)
{
    if (!letter_parameters(keys, intro, final_byte)) return;
    for (const LetterKey& k : letter_keys)
        if ((k.intro & intro) && k.final_byte == final_byte) {
            push_key(keys, k.code, k.extended);
            return;
        }
}

// CSI n ~ and CSI n ; m ~: numbers, separated by ';' (and ':', the
// keyboard protocol's alternates), and nothing else.
static bool number_parameters(const KeyDecoder& keys)
{
    for (int i = 0; i < keys.seq_len; i++)
        if (!(keys.seq[i] >= '0' && keys.seq[i] <= '9') && keys.seq[i] != ';' && keys.seq[i] != ':') return false;
    return !keys.seq_overflow;
}

static void finish_number(KeyDecoder& keys)
{
    int n = first_number(keys);
    if (!number_parameters(keys) || n <= 0) return;
    for (const NumberKey& k : number_keys)
        if (k.number == n) {
            push_key(keys, k.code, true);
            return;
        }
}

// The numbers of CSI A ; B ... up to the first ':' of each (the keyboard
// protocol's alternates); a missing one is def.
static void numbers(const KeyDecoder& keys, int* a, int* b, int def)
{
    int* n = a;
    *a = *b = def;
    bool digits = false, skip = false;
    for (int i = 0; i < keys.seq_len; i++) {
        uint8_t c = keys.seq[i];
        if (c == ';') {
            if (n == b) return;
            n = b;
            digits = skip = false;
        } else if (c == ':') {
            skip = true;
        } else if (c >= '0' && c <= '9' && !skip) {
            *n = (digits ? *n * 10 : 0) + (c - '0');
            digits = true;
            if (*n > 0x10FFFF) *n = 0x10FFFF;
        }
    }
}

// The protocol's keypad keys that send no text, from KP_0 (57399) to
// KP_BEGIN (57427), as the keys they stand for.
static const int keypad_keys[] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '/', '*', '-', '+', KEY_ENTER, '=', ',',
    extended_key(SCAN_LEFT), extended_key(SCAN_RIGHT), extended_key(SCAN_UP), extended_key(SCAN_DOWN),
    extended_key(SCAN_PGUP), extended_key(SCAN_PGDN), extended_key(SCAN_HOME), extended_key(SCAN_END),
    extended_key(SCAN_INS), extended_key(SCAN_DEL), extended_key(SCAN_BEGIN),
};
constexpr int KEYPAD_FIRST = 57399;

// The keyboard protocol's CSI CODE ; MODIFIERS u (modifiers 1 + shift 1, alt
// 2, ctrl 4), as the legacy bytes of the same key: Esc, a control code for
// Ctrl and a letter, a keypad key as the key it stands for; with Alt, the
// Alt key of that key.
static void finish_unicode(KeyDecoder& keys)
{
    if (!number_parameters(keys)) return;
    int code, mods;
    numbers(keys, &code, &mods, 1);
    int held = mods - 1;
    // Alt, and super, hyper and meta, which no command takes either, make a
    // key of its own of any key; Caps Lock and Num Lock (64, 128) change nothing.
    bool ctrl = held & 4, alt = held & (2 | 8 | 16 | 32);
    int key = -1;
    if (code >= KEYPAD_FIRST && code < KEYPAD_FIRST + (int)(sizeof keypad_keys / sizeof keypad_keys[0]))
        key = keypad_keys[code - KEYPAD_FIRST];
    else if (code == KEY_ESC || code == KEY_ENTER || code == '\t')
        key = code;
    else if (code == 127)
        key = KEY_BACKSPACE;
    else if (ctrl && code >= 'a' && code <= 'z')
        key = code & 0x1F;
    else if (ctrl && code >= '@' && code <= '_')
        key = code & 0x1F;  // Ctrl with @ [ \ ] ^ _
    else if (ctrl && code == ' ')
        key = extended_key(SCAN_CTRL_AT);
    else if (!ctrl && code >= ' ' && code < 256)
        key = code;
    if (key < 0) return;
    if (key == 0) key = extended_key(SCAN_CTRL_AT);
    push(keys, alt ? alt_key(key) : key);
}

// The protocol's answer carries its flags, CSI ? FLAGS u; the question
// echoed back by a terminal that does not take it, CSI ? u, carries none.
static bool carries_flags(const KeyDecoder& keys)
{
    if (keys.seq_len < 2 || keys.seq_overflow) return false;
    for (int i = 1; i < keys.seq_len; i++)
        if (keys.seq[i] < '0' || keys.seq[i] > '9') return false;
    return true;
}

static void finish_csi(KeyDecoder& keys, uint8_t final_byte)
{
    bool asked = keys.seq_len > 0 && keys.seq[0] == '?';
    if (asked && final_byte == 'u' && carries_flags(keys)) keys.answered_protocol = true;
    if (asked && final_byte == 'c') keys.answered_attributes = true;
    if (asked) return;
    if (final_byte == 'u')
        finish_unicode(keys);
    else if (final_byte == '~' || final_byte == '^' || final_byte == '@')
        finish_number(keys);
    else
        finish_letter(keys, IN_CSI, final_byte);
}

// The UTF-8 character a byte starts or goes on with; false when the byte
// is part of none (and a character under way is broken off by it).
static bool in_utf8(KeyDecoder& keys, uint8_t b)
{
    if (keys.utf8_left > 0 && b >= keys.utf8_low && b <= keys.utf8_high) {
        keys.utf8_left--;
        keys.utf8_low = 0x80;
        keys.utf8_high = 0xBF;
        return true;
    }
    keys.utf8_left = 0;
    Utf8Lead lead;
    if (!utf8_lead(b, &lead)) return false;
    keys.utf8_left = lead.left;
    keys.utf8_low = lead.low;
    keys.utf8_high = lead.high;
    return true;
}

// The C1 controls that open what their ESC forms open, by the byte after ESC.
static uint8_t esc_form(uint8_t c1)
{
    switch (c1) {
    case 0x9B: return '[';  // CSI
    case 0x8F: return 'O';  // SS3
    case 0x90: return 'P';  // DCS
    case 0x9D: return ']';  // OSC
    case 0x9F: return '_';  // APC
    case 0x9E: return '^';  // PM
    case 0x98: return 'X';  // SOS
    default: return 0;
    }
}

static void feed_esc(KeyDecoder& keys, uint8_t b);

static void feed_ground(KeyDecoder& keys, uint8_t b)
{
    if (in_utf8(keys, b)) {
        push(keys, b);
        return;
    }
    if (uint8_t intro = esc_form(b)) {
        feed_esc(keys, intro);
        return;
    }
    switch (b) {
    case 0: keys.state = DECODE_SCAN; break;
    case KEY_ESC: keys.state = DECODE_ESC; break;
    case 127: push(keys, KEY_BACKSPACE); break;  // DEL is what Backspace sends almost everywhere
    case 10: push(keys, KEY_ENTER); break;       // tmux sends LF for keypad Enter
    case 0x9C: break;                            // ST with no string before it: a string's stray end
    default: push(keys, b); break;
    }
}

static void start_string(KeyDecoder& keys, bool bel_ends)
{
    keys.state = DECODE_STRING;
    keys.bel_ends = bel_ends;
    keys.utf8_left = 0;
}

// After ESC, or a C1 control that stands for ESC and the byte given.
static void feed_esc(KeyDecoder& keys, uint8_t b)
{
    switch (b) {
    case '[': start_sequence(keys, DECODE_CSI); break;
    case 'O': start_sequence(keys, DECODE_SS3); break;
    case ']': start_string(keys, true); break;
    case 'P':
    case '_':
    case '^':
    case 'X': start_string(keys, false); break;
    default:
        keys.state = DECODE_GROUND;
        if (keys.source == KEYS_FROM_TERMINAL && b >= 0x20 && b <= 0x7E) {
            push(keys, alt_key(b));  // a terminal sends Alt with a key as ESC and the key at once
            return;
        }
        push(keys, KEY_ESC);
        feed_ground(keys, b);
    }
}

// A string ends at ST (ESC \, or 0x9C where it is no part of a UTF-8
// character), an OSC at BEL too. Nothing else in it counts: an ESC that no
// backslash follows is its content, so no key can come out of a string.
static void feed_string(KeyDecoder& keys, uint8_t b)
{
    bool escaped = keys.state == DECODE_STRING_ESC;
    keys.state = DECODE_STRING;
    if (in_utf8(keys, b)) return;
    if ((escaped && b == '\\') || b == 0x9C || (keys.bel_ends && b == 7))
        keys.state = DECODE_GROUND;
    else if (b == KEY_ESC)
        keys.state = DECODE_STRING_ESC;
}

static void feed_csi(KeyDecoder& keys, uint8_t b)
{
    if (keys.seq_len == 0 && b == '[') {
        keys.state = DECODE_CSI_LINUX;
        return;
    }
    if (keys.seq_len == 0 && b == 'M') {  // X10 mouse report: CSI M Cb Cx Cy
        keys.state = DECODE_MOUSE;
        keys.mouse_left = 3;
        return;
    }
    // rxvt ends Shift-modified keys with '$', an intermediate byte by the grammar.
    if (b == '$' && only_digits(keys)) {
        keys.state = DECODE_GROUND;
        finish_number(keys);
        return;
    }
    if (collect(keys, b)) return;
    keys.state = DECODE_GROUND;
    if (is_final(b))
        finish_csi(keys, b);
    else
        feed_ground(keys, b);  // not part of a sequence: the sequence is abandoned
}

// The Linux console's CSI [ x takes one more byte; anything longer is no key.
static void feed_csi_linux(KeyDecoder& keys, uint8_t b)
{
    if (collect(keys, b)) return;
    keys.state = DECODE_GROUND;
    if (!is_final(b))
        feed_ground(keys, b);
    else if (keys.seq_len == 0 && !keys.seq_overflow && b >= 'A' && b <= 'E')
        push_key(keys, linux_fkeys[b - 'A'], true);
}

static void feed_ss3(KeyDecoder& keys, uint8_t b)
{
    if (collect(keys, b)) return;  // old xterm: SS3 2 P
    keys.state = DECODE_GROUND;
    if (is_final(b))
        finish_letter(keys, IN_SS3, b);
    else
        feed_ground(keys, b);
}

void key_feed(KeyDecoder& keys, uint8_t b)
{
    switch (keys.state) {
    case DECODE_GROUND:
        feed_ground(keys, b);
        break;
    case DECODE_SCAN:
        keys.state = DECODE_GROUND;
        push(keys, extended_key(b));
        break;
    case DECODE_ESC:
        feed_esc(keys, b);
        break;
    case DECODE_STRING:
    case DECODE_STRING_ESC:
        feed_string(keys, b);
        break;
    case DECODE_CSI:
        feed_csi(keys, b);
        break;
    case DECODE_CSI_LINUX:
        feed_csi_linux(keys, b);
        break;
    case DECODE_SS3:
        feed_ss3(keys, b);
        break;
    case DECODE_MOUSE:
        if (--keys.mouse_left == 0) keys.state = DECODE_GROUND;
        break;
    }
}

void key_timeout(KeyDecoder& keys)
{
    if (keys.state == DECODE_ESC) push(keys, KEY_ESC);
    if (keys.state == DECODE_SCAN) push(keys, extended_key(SCAN_CTRL_AT));  // it never joins a later key
    keys.state = DECODE_GROUND;  // a half-read sequence is dropped, never typed
}

int key_wait_ms(const KeyDecoder& keys)
{
    switch (keys.state) {
    case DECODE_GROUND: return 0;
    case DECODE_ESC:
    case DECODE_SCAN: return ESC_TIMEOUT_MS;
    default: return SEQ_TIMEOUT_MS;
    }
}
