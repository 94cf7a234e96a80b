// Any byte stream, with time-outs anywhere: the decoder never crashes or
// hangs, never loses a key it queued, always settles back to rest after a
// time-out, and delivers only whole keys.
#include <cstdlib>

#include "console/console.h"
#include "console/keys.h"

static bool whole(int key) { return (key >= 1 && key <= 255) || (is_extended(key) && key < 2 * KEY_EXTENDED); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    key_reset();
    // Byte 0x80 | k of the control half says: time out here; the data half is fed.
    for (size_t i = 0; i < size; i++) {
        if (i % 2 == 1 && (data[i] & 0x80)) {
            key_timeout();
            if (keys.state != KEY_GROUND) abort();
        } else if (i % 2 == 0) {
            key_feed(data[i]);
        }
        if (keys.queue_len > 2) abort();  // one byte never makes more than Esc and a key
        if (keys.seq_len > KEY_SEQ_MAX) abort();
        while (key_queued())
            if (!whole(key_take())) abort();
    }
    // Whatever came before, after the input ends the next key is itself.
    key_timeout();
    while (key_queued()) key_take();
    key_feed('\r');
    if (key_take() != 13 || key_queued()) abort();
    return 0;
}
