// The editor: the screen table of planes and spheres and what the user does on it.
#pragma once

#include <cstdint>

#include "driver/table.h"

// ------------------------------------------------------------------ row map

enum RowKind : int16_t { ROW_NONE = 0, ROW_HEADING = -1, ROW_SPHERE = 1, ROW_PLANE = 2 };

constexpr int MAP_ENTRIES = 25;
constexpr int MAP_RECORD_LINES = 20;

struct RowMap {
    int16_t row_kind[MAP_ENTRIES];    // entry i describes screen row i + 1
    int16_t row_record[MAP_ENTRIES];  // record index of a PLANE or SPHERE line, else 0
    int16_t line_count;               // index of the bottom border's entry
};

extern RowMap row_map;
extern int16_t map_line;

void build_row_map();
inline int row_kind_at(int row) { return row_map.row_kind[row - 1]; }
inline int row_record_at(int row) { return row_map.row_record[row - 1]; }

// ------------------------------------------------------------ table display

extern ObjectRecord* cur_plane;
extern ObjectRecord* cur_sphere;

void draw_screen();
void draw_plane_line();
void draw_sphere_line();

// -------------------------------------------------------- key loop, fields

struct EditorState {
    int16_t cur_row;
    int16_t cur_col;
    int16_t cur_field;
    uint16_t modified;
};

extern EditorState editor;

constexpr int PLANE_FIELDS = 15;
constexpr int SPHERE_FIELDS = 13;

extern const int16_t plane_columns[PLANE_FIELDS];
extern const int16_t sphere_columns[SPHERE_FIELDS];

// What a field of a record line edits: the byte offset of its value in the
// record, and the entry operation that reads it.
struct FieldTarget {
    int16_t offset;
    void (*enter)(void* field);
};

extern const FieldTarget plane_targets[PLANE_FIELDS];
extern const FieldTarget sphere_targets[SPHERE_FIELDS];

// The editing phase: table drawn, cursor on the PLANE heading, key loop.
void edit_table();
void run_editor();

// ------------------------------------------------ insertion and deletion

void insert_record();
void delete_record();

// ------------------------------------------------------------ field entry

// Each takes the address of its field inside a record: a little-endian
// 64-bit real for the first three, a 16-bit integer for the last two.
void enter_position(void* field);
void enter_normal(void* field);
void enter_radius(void* field);
void enter_percent(void* field);
void enter_level(void* field);
