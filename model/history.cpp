// The ring's bookkeeping alone: which slot holds which change. The bytes a
// change stands for are put back by table.cpp.
#include "model/history.h"

void history_reset(History& h)
{
    h.first = 0;
    h.kept = 0;
    h.done = 0;
}

static TableChange& slot(History& h, int n) { return h.ring[(h.first + n) % HISTORY_SLOTS]; }

TableChange& history_add(History& h)
{
    h.kept = h.done;
    if (h.kept == HISTORY_SLOTS) {
        h.first = (int16_t)((h.first + 1) % HISTORY_SLOTS);
        h.kept--;
    }
    TableChange& c = slot(h, h.kept);
    h.done = ++h.kept;
    return c;
}

TableChange* history_latest(History& h)
{
    if (h.done == 0 || h.done != h.kept) return nullptr;
    return &slot(h, h.done - 1);
}

const TableChange* history_undo(History& h)
{
    if (h.done == 0) return nullptr;
    return &slot(h, --h.done);
}

const TableChange* history_redo(History& h)
{
    if (h.done == h.kept) return nullptr;
    return &slot(h, h.done++);
}
