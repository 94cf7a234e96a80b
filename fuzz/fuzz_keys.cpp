// Any byte stream, with time-outs anywhere, from a terminal or a script:
// the decoder never crashes or hangs, never loses a key it queued, always
// settles back to rest after a time-out, delivers only whole keys, never
// types a byte that belongs to a sequence, and no key at all from inside a
// terminal's string.
#include <cstdlib>

#include "console/keycodes.h"
#include "console/keys.h"

static KeyDecoder keys;

static bool whole(int key)
{
    if (is_alt(key)) key &= ~KEY_ALT;
    return (key >= 1 && key <= 255) || (is_extended(key) && key < 2 * KEY_EXTENDED);
}

static bool in_string() { return keys.state == DECODE_STRING || keys.state == DECODE_STRING_ESC; }

static bool in_sequence() { return keys.state == DECODE_CSI || keys.state == DECODE_CSI_LINUX || keys.state == DECODE_SS3; }

// Parameter and intermediate bytes inside a committed sequence are its own:
// they may end it as a key (rxvt's CSI 7 $), never come out as characters.
static void check_not_typed(bool was_in_sequence, uint8_t b, int queued_before)
{
    if (!was_in_sequence || b < 0x20 || b > 0x3F) return;
    for (int i = queued_before; i < keys.queue_len; i++)
        if (!is_extended(keys.queue[(keys.queue_head + i) % KEY_QUEUE_MAX])) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An odd length is a terminal's bytes, where ESC and a letter at once are Alt.
    key_reset(keys, size % 2 ? KEYS_FROM_TERMINAL : KEYS_FROM_SCRIPT);
    // Byte 0x80 | k of the control half says: time out here; the data half is fed.
    for (size_t i = 0; i < size; i++) {
        if (i % 2 == 1 && (data[i] & 0x80)) {
            key_timeout(keys);
            if (keys.state != DECODE_GROUND) abort();
        } else if (i % 2 == 0) {
            bool was_in_sequence = in_sequence(), was_in_string = in_string();
            int queued_before = keys.queue_len;
            key_feed(keys, data[i]);
            check_not_typed(was_in_sequence, data[i], queued_before);
            if (was_in_string && keys.queue_len != queued_before) abort();
        }
        if (keys.queue_len > 2) abort();  // one byte never makes more than Esc and a key
        if (keys.seq_len > KEY_SEQ_MAX) abort();
        // The reader waits for the rest of a key only while one is half read,
        // and never waits for ever on one that is.
        if ((key_wait_ms(keys) == 0) != (keys.state == DECODE_GROUND)) abort();
        while (key_queued(keys))
            if (!whole(key_take(keys))) abort();
    }
    // Whatever came before, after the input ends the next key is itself.
    key_timeout(keys);
    while (key_queued(keys)) key_take(keys);
    key_feed(keys, '\r');
    if (key_take(keys) != 13 || key_queued(keys)) abort();
    return 0;
}
