// Which screen line shows which heading and which record. Rebuilt whole
// from the table after every change of its membership, never patched.
#include <cstring>

#include "editor/editor.h"

RowMap row_map;
int16_t map_line;

// Fills the next entry; a table with more PLANE and SPHERE records than the
// screen has lines shows the first 20 (planes first) and keeps the rest unseen.
static void add_record_lines(int kind, int16_t& record_lines)
{
    for (int i = 0; i < table.record_count && record_lines < MAP_RECORD_LINES; i++) {
        if (record_kind(i) != kind) continue;
        row_map.row_kind[map_line] = (int16_t)kind;
        row_map.row_record[map_line] = (int16_t)i;
        map_line++;
        record_lines++;
    }
}

void build_row_map()
{
    int16_t record_lines = 0;
    memset(&row_map, 0, sizeof row_map);
    row_map.row_kind[1] = ROW_HEADING;
    map_line = 2;
    add_record_lines(PLANE, record_lines);
    row_map.row_kind[map_line++] = ROW_NONE;     // separator
    row_map.row_kind[map_line++] = ROW_HEADING;  // SPHERE heading
    add_record_lines(SPHERE, record_lines);
    row_map.row_kind[map_line] = ROW_NONE;       // bottom border
    row_map.line_count = map_line;
}
