// The changes made to the record table, oldest first, for undo and redo. A
// ring of fixed-size entries, so nothing is allocated while the editor runs;
// when it is full the oldest change gives way to the new one.
#pragma once

#include "model/record.h"

enum ChangeKind : uint8_t { CHANGE_STORE = 1, CHANGE_INSERT, CHANGE_DELETE };

// One change, with every byte it replaced and every byte it wrote.
struct TableChange {
    uint8_t kind;
    int16_t record;       // the index it happened at
    int16_t offset;       // a store: where the value went in the record, which tells its field
    ObjectRecord before;  // a store or a deletion: the record as it was
    ObjectRecord after;   // a store or an insertion: the record as it became
};

constexpr int HISTORY_SLOTS = 1000;

struct History {
    TableChange ring[HISTORY_SLOTS];
    int16_t first;  // the ring slot of the oldest change kept
    int16_t kept;   // the changes kept, oldest first
    int16_t done;   // the first `done` of them are in effect; the rest were undone and can be redone
};

// Nothing to undo or redo. The ring's slots are left as they are: they count
// only once a change fills them.
void history_reset(History& h);
// The slot for a new change: what could have been redone goes, and the
// oldest change when the ring is full.
TableChange& history_add(History& h);
// The latest change, while it is in effect and nothing undone waits to be
// redone; else nullptr.
TableChange* history_latest(History& h);
// The latest change in effect, now counted undone; nullptr when there is none.
const TableChange* history_undo(History& h);
// The earliest undone change, now counted in effect again; nullptr when there is none.
const TableChange* history_redo(History& h);
