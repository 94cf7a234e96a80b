// The changes made to the record table, oldest first, for undo and redo. A
// ring of fixed-size entries, one for each record a change touched, so
// nothing is allocated while the editor runs and a change of many records
// takes the room of as many; when it is full the oldest changes give way,
// whole, to the new one.
#pragma once

#include "model/record.h"

enum ChangeKind : uint8_t { CHANGE_STORE = 1, CHANGE_INSERT, CHANGE_DELETE };

// One record's part of a change, with every byte it replaced and every
// byte it wrote. A change of several records is a run of parts in the
// order they were made, all of one kind.
struct TableChange {
    uint8_t kind;
    int16_t parts;        // the parts of its change: kept right in the first and the last
    int16_t record;       // the index it happened at
    int16_t offset;       // a store: where the value went in the record, which tells its field
    ObjectRecord before;  // a store or a deletion: the record as it was
    ObjectRecord after;   // a store or an insertion: the record as it became
};

constexpr int HISTORY_SLOTS = 1000;  // parts: the last 1000 changes of one record at least

struct History {
    TableChange ring[HISTORY_SLOTS];
    int16_t first;  // the ring slot of the oldest part kept
    int16_t kept;   // the parts kept, oldest first
    int16_t done;   // the first `done` of them are in effect; the rest were undone and can be redone
};

// Nothing to undo or redo. The ring's slots are left as they are: they count
// only once a change fills them.
void history_reset(History& h);
// The slot for a new change, or, when joins, for one more part of the
// latest change: what could have been redone goes, and the oldest changes
// while the ring is full.
TableChange& history_add(History& h, bool joins = false);
// The latest change in effect, now counted undone: its parts; 0 when there is none.
int history_undo(History& h);
// The earliest undone change, now counted in effect again: its parts; 0 when there is none.
int history_redo(History& h);
// Part n of the kept ones, oldest first.
TableChange& history_part(History& h, int n);
// The latest change, when it is of one part, in effect, and nothing undone
// waits to be redone; else nullptr.
TableChange* history_latest(History& h);
