// The only code that changes record bytes. Whole records shift one slot by
// a single overlap-safe block move, which also carries the remainder shorter
// than a record that may follow the last one, so a save writes it back unchanged.
#include "model/table.h"

#include <cstring>

void table_reset(RecordTable& t) { memset(&t, 0, sizeof t); }

static void fill_blank(ObjectRecord* r, int kind)
{
    memset(r, 0, sizeof *r);
    r->kind = (uint16_t)kind;
    if (kind == SPHERE) r->reals[4] = r->reals[5] = 63.0;
}

bool insert_blank_record(RecordTable& t, int p, int kind)
{
    if (t.record_count >= INSERT_LIMIT) return false;
    uint8_t* slot = table_bytes(t) + p * RECORD_SIZE;
    memmove(slot + RECORD_SIZE, slot, (size_t)((t.record_count - p) * RECORD_SIZE + remainder_bytes(t)));
    t.byte_count += RECORD_SIZE;
    t.record_count++;
    fill_blank(&t.records[p], kind);
    return true;
}

void delete_record_at(RecordTable& t, int i)
{
    uint8_t* slot = table_bytes(t) + i * RECORD_SIZE;
    memmove(slot, slot + RECORD_SIZE, (size_t)((t.record_count - i - 1) * RECORD_SIZE + remainder_bytes(t)));
    t.byte_count -= RECORD_SIZE;
    t.record_count--;
}

void store_value(RecordTable& t, int i, int offset, const void* value, int size)
{
    memcpy(table_bytes(t) + i * RECORD_SIZE + offset, value, (size_t)size);
}
