// The ring's bookkeeping alone: which slot holds which change. The bytes a
// change stands for are put back by table.cpp.
#include "model/history.h"

void history_reset(History& h)
{
    h.first = 0;
    h.kept = 0;
    h.done = 0;
}

TableChange& history_part(History& h, int n) { return h.ring[(h.first + n) % HISTORY_SLOTS]; }

// The oldest change goes, all its parts.
static void drop_oldest(History& h)
{
    int parts = history_part(h, 0).parts;
    h.first = (int16_t)((h.first + parts) % HISTORY_SLOTS);
    h.kept = (int16_t)(h.kept - parts);
}

TableChange& history_add(History& h, bool joins)
{
    h.kept = h.done;
    joins = joins && h.kept > 0;
    int start = joins ? h.kept - history_part(h, h.kept - 1).parts : h.kept;  // the change's first part
    // A change never outgrows the ring: it has a part for each of at most 90 records.
    while (h.kept == HISTORY_SLOTS) {
        drop_oldest(h);
        start -= HISTORY_SLOTS - h.kept;
    }
    int parts = h.kept - start + 1;
    TableChange& c = history_part(h, h.kept);
    h.done = ++h.kept;
    history_part(h, start).parts = (int16_t)parts;
    c.parts = (int16_t)parts;
    return c;
}

TableChange* history_latest(History& h)
{
    if (h.done == 0 || h.done != h.kept) return nullptr;
    TableChange& c = history_part(h, h.done - 1);
    return c.parts == 1 ? &c : nullptr;
}

int history_undo(History& h)
{
    if (h.done == 0) return 0;
    int parts = history_part(h, h.done - 1).parts;
    h.done = (int16_t)(h.done - parts);
    return parts;
}

int history_redo(History& h)
{
    if (h.done == h.kept) return 0;
    int parts = history_part(h, h.done).parts;
    h.done = (int16_t)(h.done + parts);
    return parts;
}
