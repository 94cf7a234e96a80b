// The document's lines: which line shows which heading and which record.
// Line 1 is the top border, line 2 the PLANE heading, then a line for each
// PLANE record, the separator, the SPHERE heading, a line for each SPHERE
// record, and the bottom border on line line_count + 1. Rebuilt whole from
// the table after every change of its membership, never patched.
#pragma once

#include <cstdint>

#include "model/table.h"

enum RowKind : int16_t { ROW_NONE = 0, ROW_HEADING = -1, ROW_SPHERE = 1, ROW_PLANE = 2 };

// Two borders, two headings and the separator, and a line for every record.
constexpr int MAP_ENTRIES = TABLE_SLOTS + 5;

struct RowMap {
    int16_t row_kind[MAP_ENTRIES];    // entry i describes document line i + 1
    int16_t row_record[MAP_ENTRIES];  // record index of a PLANE or SPHERE line, else 0
    int16_t line_count;               // index of the bottom border's entry: the lowest line the cursor reaches
};

void build_row_map(RowMap& map, const RecordTable& t);

inline int line_kind(const RowMap& map, int line) { return map.row_kind[line - 1]; }
inline int line_record(const RowMap& map, int line) { return map.row_record[line - 1]; }
inline bool is_record_line(const RowMap& map, int line)
{
    return line_kind(map, line) == ROW_PLANE || line_kind(map, line) == ROW_SPHERE;
}
// The line that shows record i; 0 when no line does (a kind that is not shown).
int record_line(const RowMap& map, int record);
