#include "editor/lines.h"

#include <cstring>

// Fills the next entries with the records of one kind, in table order.
static void add_record_lines(RowMap& map, const RecordTable& t, int kind, int& next)
{
    for (int i = 0; i < t.record_count; i++) {
        if (record_kind(t, i) != kind) continue;
        map.row_kind[next] = (int16_t)kind;
        map.row_record[next] = (int16_t)i;
        next++;
    }
}

void build_row_map(RowMap& map, const RecordTable& t)
{
    memset(&map, 0, sizeof map);
    map.row_kind[1] = ROW_HEADING;  // PLANE heading
    int next = 2;
    add_record_lines(map, t, PLANE, next);
    map.row_kind[next++] = ROW_NONE;     // separator
    map.row_kind[next++] = ROW_HEADING;  // SPHERE heading
    add_record_lines(map, t, SPHERE, next);
    map.row_kind[next] = ROW_NONE;  // bottom border
    map.line_count = (int16_t)next;
}

int record_line(const RowMap& map, int record)
{
    for (int line = 3; line <= map.line_count; line++)
        if (is_record_line(map, line) && line_record(map, line) == record) return line;
    return 0;
}
