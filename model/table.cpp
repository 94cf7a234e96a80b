// The only code that changes record bytes. Whole records shift one slot by
// a single overlap-safe block move, which also carries the remainder shorter
// than a record that may follow the last one, so a save writes it back unchanged.
// Undo and redo go through the same moves, so they carry it the same way.
#include "model/table.h"

#include <cstring>

void table_reset(RecordTable& t)
{
    memset(t.records, 0, sizeof t.records);
    t.record_count = 0;
    t.byte_count = 0;
    history_reset(t.history);
    clear_marks(t);
}

int marked_count(const RecordTable& t)
{
    int n = 0;
    for (int i = 0; i < t.record_count; i++) n += t.marked[i];
    return n;
}

void clear_marks(RecordTable& t) { memset(t.marked, 0, sizeof t.marked); }

static void fill_blank(ObjectRecord* r, int kind)
{
    memset(r, 0, sizeof *r);
    r->kind = (uint16_t)kind;
    if (kind == SPHERE) r->reals[4] = r->reals[5] = 63.0;
}

// Slot p is free for a record; what was there and after it moves up.
static void open_slot(RecordTable& t, int p)
{
    uint8_t* slot = table_bytes(t) + p * RECORD_SIZE;
    memmove(slot + RECORD_SIZE, slot, (size_t)((t.record_count - p) * RECORD_SIZE + remainder_bytes(t)));
    memmove(t.marked + p + 1, t.marked + p, (size_t)(t.record_count - p));
    t.marked[p] = false;
    t.byte_count += RECORD_SIZE;
    t.record_count++;
}

static void close_slot(RecordTable& t, int i)
{
    uint8_t* slot = table_bytes(t) + i * RECORD_SIZE;
    memmove(slot, slot + RECORD_SIZE, (size_t)((t.record_count - i - 1) * RECORD_SIZE + remainder_bytes(t)));
    memmove(t.marked + i, t.marked + i + 1, (size_t)(t.record_count - i - 1));
    t.marked[t.record_count - 1] = false;
    t.byte_count -= RECORD_SIZE;
    t.record_count--;
}

static void put_record(RecordTable& t, int i, const ObjectRecord& r) { memcpy(&t.records[i], &r, sizeof r); }

static TableChange& remember(RecordTable& t, ChangeKind kind, int i, bool joins)
{
    TableChange& c = history_add(t.history, joins);
    int16_t parts = c.parts;
    memset(&c, 0, sizeof c);
    c.parts = parts;
    c.kind = kind;
    c.record = (int16_t)i;
    return c;
}

bool insert_record_at(RecordTable& t, int p, const ObjectRecord& r, bool joins)
{
    if (t.record_count >= INSERT_LIMIT) return false;
    const ObjectRecord copy = r;  // r may be a record that the opening moves
    open_slot(t, p);
    put_record(t, p, copy);
    remember(t, CHANGE_INSERT, p, joins).after = copy;
    return true;
}

bool insert_blank_record(RecordTable& t, int p, int kind)
{
    ObjectRecord blank;
    fill_blank(&blank, kind);
    return insert_record_at(t, p, blank);
}

void delete_record_at(RecordTable& t, int i, bool joins)
{
    remember(t, CHANGE_DELETE, i, joins).before = t.records[i];
    close_slot(t, i);
}

void store_value(RecordTable& t, int i, int offset, const void* value, int size, bool joins)
{
    TableChange& c = remember(t, CHANGE_STORE, i, joins);
    c.offset = (int16_t)offset;
    c.before = t.records[i];
    memcpy(table_bytes(t) + i * RECORD_SIZE + offset, value, (size_t)size);
    c.after = t.records[i];
}

void store_value_joined(RecordTable& t, int i, int offset, const void* value, int size)
{
    TableChange* last = history_latest(t.history);
    if (!last || last->kind != CHANGE_STORE || last->record != i || last->offset != offset) {
        store_value(t, i, offset, value, size);
        return;
    }
    memcpy(table_bytes(t) + i * RECORD_SIZE + offset, value, (size_t)size);
    last->after = t.records[i];
}

// Record i alone, or, when it is marked, every marked record of its kind.
static bool takes_value(const RecordTable& t, int i, int j)
{
    return j == i || (t.marked[i] && t.marked[j] && record_kind(t, j) == record_kind(t, i));
}

// The latest change in effect, when nothing undone waits, is a store at
// offset into exactly the records this store goes into: its first part, or -1.
static int joinable_change(RecordTable& t, int i, int offset)
{
    History& h = t.history;
    if (h.done == 0 || h.done != h.kept) return -1;
    int parts = history_part(h, h.done - 1).parts, first = h.done - parts, n = 0;
    for (int j = 0; j < t.record_count; j++) {
        if (!takes_value(t, i, j)) continue;
        if (n >= parts) return -1;
        const TableChange& c = history_part(h, first + n++);
        if (c.kind != CHANGE_STORE || c.offset != offset || c.record != j) return -1;
    }
    return n == parts ? first : -1;
}

StoreResult store_values(RecordTable& t, int i, int offset, int size, ValueOf value_of, const void* context, bool join)
{
    static uint8_t values[TABLE_SLOTS][8];  // worked out whole before one is stored
    StoreResult r = {0, -1};
    for (int j = 0; j < t.record_count; j++)
        if (takes_value(t, i, j) && !value_of(context, table_bytes(t) + j * RECORD_SIZE + offset, values[j])) {
            r.refused = (int16_t)j;
            return r;
        }
    int joined = join ? joinable_change(t, i, offset) : -1;
    for (int j = 0; j < t.record_count; j++) {
        if (!takes_value(t, i, j)) continue;
        if (joined < 0) {
            store_value(t, j, offset, values[j], size, r.count++ > 0);
            continue;
        }
        memcpy(table_bytes(t) + j * RECORD_SIZE + offset, values[j], (size_t)size);
        history_part(t.history, joined + r.count++).after = t.records[j];
    }
    return r;
}

static void undo_part(RecordTable& t, const TableChange* c)
{
    switch (c->kind) {
    case CHANGE_STORE: put_record(t, c->record, c->before); break;
    case CHANGE_INSERT: close_slot(t, c->record); break;
    case CHANGE_DELETE:
        open_slot(t, c->record);
        put_record(t, c->record, c->before);
        break;
    }
}

static void redo_part(RecordTable& t, const TableChange* c)
{
    switch (c->kind) {
    case CHANGE_STORE: put_record(t, c->record, c->after); break;
    case CHANGE_INSERT:
        open_slot(t, c->record);
        put_record(t, c->record, c->after);
        break;
    case CHANGE_DELETE: close_slot(t, c->record); break;
    }
}

// The parts are put back last first, and made again first first: each
// index is right for the table as it was when that part was made.
const TableChange* undo_change(RecordTable& t)
{
    int parts = history_undo(t.history);
    if (!parts) return nullptr;
    for (int n = parts - 1; n >= 0; n--) undo_part(t, &history_part(t.history, t.history.done + n));
    return &history_part(t.history, t.history.done);
}

const TableChange* redo_change(RecordTable& t)
{
    int parts = history_redo(t.history);
    if (!parts) return nullptr;
    int first = t.history.done - parts;
    for (int n = 0; n < parts; n++) redo_part(t, &history_part(t.history, first + n));
    return &history_part(t.history, first);
}
