// Key decoding: terminal input bytes in, whole keys (keycodes.h) out. Pure:
// no I/O, no clock. The reader feeds bytes one at a time, asks how long to
// wait for the rest of a sequence, and calls key_timeout when that wait ran out.
#pragma once

#include <cstdint>

enum KeyState : uint8_t {
    DECODE_GROUND,
    DECODE_ESC,        // ESC seen, nothing after it yet
    DECODE_CSI,        // ESC [ ...
    DECODE_CSI_LINUX,  // ESC [ [ : the Linux console's F1-F5
    DECODE_SS3,        // ESC O ...
    DECODE_MOUSE,      // ESC [ M : three raw bytes follow
    DECODE_SCAN,       // a 0 byte: the next byte is its scan code, or nothing comes (Ctrl-@)
    DECODE_STRING,     // a terminal's string (DCS, OSC, APC, PM, SOS): read to its end, kept nowhere
    DECODE_STRING_ESC, // ESC inside a string: the first half of its terminator, ESC \ .
};

// Where the bytes come from. Only a terminal's timing tells Alt from Esc
// typed before a key; a script's ESC and the byte after it are two keys.
enum KeySource : uint8_t { KEYS_FROM_SCRIPT, KEYS_FROM_TERMINAL };

constexpr int KEY_SEQ_MAX = 64;
constexpr int KEY_QUEUE_MAX = 8;

struct KeyDecoder {
    KeyState state;
    uint8_t seq[KEY_SEQ_MAX];  // parameter and intermediate bytes of the sequence
    int seq_len;
    bool seq_overflow;
    int mouse_left;
    bool bel_ends;     // the string is an OSC, which BEL ends too
    // The UTF-8 character under way: continuation bytes still due, and the
    // range the next one must fall in. A C1 byte inside one is no control.
    int utf8_left;
    uint8_t utf8_low, utf8_high;
    KeySource source;
    uint16_t queue[KEY_QUEUE_MAX];  // whole keys
    int queue_head, queue_len;
    // A terminal's answers, which are no keys: to the query of the keyboard
    // protocol (CSI ? FLAGS u) and to the primary device attributes (CSI ? ... c).
    bool answered_protocol, answered_attributes;
};

// Lone-Esc time-out: how long to wait for what follows an ESC that ended
// the input read so far ('[' or 'O' of a key, a string's introducer, the
// key of an Alt); after it, ESC is Esc. 50 ms is what Neovim and libtermkey use: local
// delivery takes a few ms, it bridges the 30 ms splits that tmux 3.5 lets
// through, and the Esc lag stays well under the 100 ms that Vim accepts.
constexpr int ESC_TIMEOUT_MS = 50;
// Once ESC [ or ESC O has arrived the key is committed; the rest may lag
// behind on a slow link. A sequence still unfinished after this is dropped;
// so is a terminal's string whose terminator has not come after this long
// without a byte.
constexpr int SEQ_TIMEOUT_MS = 500;

void key_reset(KeyDecoder& keys, KeySource source);
void key_feed(KeyDecoder& keys, uint8_t b);
// Input paused (terminal) or ended (pipe): settle whatever is half read.
void key_timeout(KeyDecoder& keys);
// 0: nothing half read; else the time-out in ms before key_timeout.
int key_wait_ms(const KeyDecoder& keys);
int key_queued(const KeyDecoder& keys);
// The next whole key, or -1 when none is queued.
int key_take(KeyDecoder& keys);
