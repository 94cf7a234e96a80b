// Any byte stream, with time-outs anywhere: the decoder never crashes or
// hangs, never loses a key it queued, always settles back to rest after a
// time-out, and gives every 0 its scan code.
#include <cstdlib>

#include "console/keys.h"

static void check_queue_shape()
{
    // A 0 is followed by its scan code, marked as the rest of that key,
    // except a literal 0 byte cut off by the end of the input.
    for (int i = 0; i < keys.queue_len; i++) {
        uint16_t code = keys.queue[(keys.queue_head + i) % KEY_QUEUE_MAX];
        if (code > 0x1FF) abort();
        if ((code & 0xFF) == 0 && !(code & 0x100) && i + 1 < keys.queue_len) {
            uint16_t next = keys.queue[(keys.queue_head + i + 1) % KEY_QUEUE_MAX];
            if (!(next & 0x100)) abort();
        }
    }
}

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
        if (keys.queue_len > 3) abort();  // one byte never makes more than Esc and a key
        check_queue_shape();
        if (keys.seq_len > KEY_SEQ_MAX) abort();
        while (key_queued()) {
            int c = key_take();
            if (c < 0 || c > 255) abort();
        }
    }
    // Whatever came before, after the input ends the next key is itself.
    key_timeout();
    while (key_queued()) key_take();
    key_feed('\r');
    if (key_take() != 13 || key_queued()) abort();
    return 0;
}
