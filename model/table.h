// The record table: the file's first bytes, held as they are. Every change
// of a record's bytes goes through the three operations below, each of which
// the table's history remembers, so that it can be undone and redone.
#pragma once

#include "model/history.h"
#include "model/record.h"

struct RecordTable {
    ObjectRecord records[TABLE_SLOTS];
    int16_t record_count;
    int16_t byte_count;  // 68 x record_count + the remainder after the last record
    History history;     // the changes since the load
    // The records the user marked, by index; never saved. They move with
    // the records, so a deleted record's mark goes with it and a record
    // that comes back (an insertion, an undone deletion) comes unmarked.
    bool marked[TABLE_SLOTS];
};

// No records, no history, no marks.
void table_reset(RecordTable& t);
int marked_count(const RecordTable& t);
void clear_marks(RecordTable& t);

inline uint8_t* table_bytes(RecordTable& t) { return reinterpret_cast<uint8_t*>(t.records); }
inline const uint8_t* table_bytes(const RecordTable& t) { return reinterpret_cast<const uint8_t*>(t.records); }
// Told by the low byte of the kind alone: the record's first byte.
inline int record_kind(const RecordTable& t, int i) { return table_bytes(t)[i * RECORD_SIZE]; }
inline int remainder_bytes(const RecordTable& t) { return t.byte_count - RECORD_SIZE * t.record_count; }

// A blank PLANE or SPHERE at index p; the records from p on, and the
// remainder behind the last one, move up one slot. False at the limit.
bool insert_blank_record(RecordTable& t, int p, int kind);
// These bytes as a record at index p, as above; r may be one of the table's.
// Each of these, when joins, is one more part of the latest change: undone
// and redone with it, as one.
bool insert_record_at(RecordTable& t, int p, const ObjectRecord& r, bool joins = false);
// Record i goes; the later records and the remainder move down one slot.
void delete_record_at(RecordTable& t, int i, bool joins = false);
// size bytes of a value into record i at offset.
void store_value(RecordTable& t, int i, int offset, const void* value, int size, bool joins = false);
// The same, joined to the latest change when that stored into the same
// field and nothing was undone since: one change for undo.
void store_value_joined(RecordTable& t, int i, int offset, const void* value, int size);

// A field's new bytes for one record from the bytes it holds: a typed value
// copies its own whatever they are, a value relative to the old one works
// from them. False when the record cannot take it.
using ValueOf = bool (*)(const void* context, const uint8_t* old_value, uint8_t new_value[8]);
struct StoreResult {
    int16_t count;    // the records changed
    int16_t refused;  // the lowest record that could not take its value (nothing stored then), or -1
};
// size bytes at offset from value_of into record i, or, when i is marked,
// into every marked record of its kind, each from its own old bytes: one
// change for undo, or none at all. With join, a store into the same records
// and field as the latest change (nothing undone since) is part of it.
StoreResult store_values(RecordTable& t, int i, int offset, int size, ValueOf value_of, const void* context,
                         bool join = false);

// The latest change in effect is undone: the bytes it replaced are back.
// Returns its first part, or nullptr when there is nothing to undo.
const TableChange* undo_change(RecordTable& t);
// The latest undone change is made again: the bytes it wrote are back.
// Returns its first part, or nullptr when there is nothing to redo.
const TableChange* redo_change(RecordTable& t);
