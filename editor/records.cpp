// Ins and Del: whole records shifted one slot by a single overlap-safe
// block move. The move also carries the remainder shorter than a record
// that may follow the last one, so a save writes it back unchanged.
#include <cstring>

#include "console/console.h"
#include "editor/editor.h"

// Bytes after the last whole record: with 68-byte records, a byte_count of 140 and 2 records leave
// 4. It holds only while both counts agree, so the block moves run before either changes.
static int remainder_bytes() { return table.byte_count - RECORD_SIZE * table.record_count; }

static void fill_blank(ObjectRecord* r, int kind)
{
    memset(r, 0, sizeof *r);
    r->kind = (uint16_t)kind;
    if (kind == SPHERE) r->reals[4] = r->reals[5] = 63.0;
}

static void place_cursor(int row)
{
    editor.cur_row = (int16_t)row;
    editor.cur_col = 1;
    editor.cur_field = 0;
    con_goto(editor.cur_col, editor.cur_row);
}

void insert_record()
{
    if (table.record_count >= INSERT_LIMIT) return;
    editor.modified = 1;
    int r = con_row();
    int row_kind = row_kind_at(editor.cur_row);
    int kind, p;
    if (row_kind == ROW_HEADING && editor.cur_row == 2) {
        kind = PLANE;
        p = 0;
        r++;
    } else if (row_kind == ROW_HEADING) {
        kind = SPHERE;
        // With no sphere line below the heading the new record goes to the end of the table;
        // otherwise it takes the first sphere's slot.
        p = row_kind_at(editor.cur_row + 1) == ROW_SPHERE ? row_record_at(editor.cur_row + 1) : table.record_count;
        r++;
    } else {
        // On a record line the new record has the same kind and takes this slot, pushing the
        // current one down.
        kind = row_kind;
        p = row_record_at(editor.cur_row);
    }
    uint8_t* slot = table_bytes() + p * RECORD_SIZE;
    memmove(slot + RECORD_SIZE, slot, (size_t)((table.record_count - p) * RECORD_SIZE + remainder_bytes()));
    table.byte_count += RECORD_SIZE;
    table.record_count++;
    fill_blank(&table.records[p], kind);
    build_row_map();
    draw_screen();
    place_cursor(r);
}

void delete_record()
{
    int row_kind = row_kind_at(editor.cur_row);
    if (row_kind != ROW_PLANE && row_kind != ROW_SPHERE) return;
    editor.modified = 1;
    int r = con_row();
    int i = row_record_at(editor.cur_row);
    uint8_t* slot = table_bytes() + i * RECORD_SIZE;
    // Deleting record 2 of 5 with 4 bytes left over moves 2 * 68 + 4 = 140 bytes down.
    memmove(slot, slot + RECORD_SIZE, (size_t)((table.record_count - i - 1) * RECORD_SIZE + remainder_bytes()));
    table.byte_count -= RECORD_SIZE;
    table.record_count--;
    build_row_map();
    draw_screen();
    // When the last line of a group went, this row now holds the separator or the border, so the
    // cursor steps up to the record or heading above.
    if (row_kind_at(r) != ROW_PLANE && row_kind_at(r) != ROW_SPHERE) r--;
    place_cursor(r);
}
