// Keys and fixtures for driving the editor in-process.
#pragma once

#include <cmath>

#include "editor/editor.h"
#include "ui/table_view.h"
#include "examples/scene.h"
#include "tests/helpers.h"

#define UP "\x1b[A"
#define DOWN "\x1b[B"
#define RIGHT "\x1b[C"
#define LEFT "\x1b[D"
#define INS "\x1b[2~"
#define DEL "\x1b[3~"
#define ESC "\x1b"
#define PGUP "\x1b[5~"
#define PGDN "\x1b[6~"
#define HOME "\x1b[H"
#define END "\x1b[F"

inline std::string repeat(const std::string& keys, int n)
{
    std::string s;
    for (int i = 0; i < n; i++) s += keys;
    return s;
}

// The program's first words, and the help page it prints before the table.
static const std::string TITLE = "\nRay tracer object editor vers 1.0\n";
static const std::string HELP_PAGE =
    "\tCOMMANDS:\n"
    "\t   Use  cursor keys for  positioning to  record\n"
    "\t   Enter numeric value<CR> to change parameters\n"
    "\t   ESC aborts num. entry,  recovers prev. value\n"
    "\t   INS inserts a blank record at current cursor\n"
    "\t   DEL deletes the record at the current cursor\n"
    "\t   ESC exits the editor with the option to save\n"
    "\t   U undoes the last change, R redoes it\n"
    "\t   P shows the scene, its arrows turn the eye\n"
    "\t   Ctrl-S or F2 saves and goes on editing\n"
    "\t   D duplicates, I inserts, G goes to a record\n"
    "\t   + or * changes by, [ ] { } nudge, SPACE marks\n"
    "\t   W writes to another file, F1 or ? shows this\n"
    "\n\tNOTE:\n"
    "\t   Plane normals are relative: Enter values <10\n\n"
    "kelmo, the object file editor of the ray tracer\n"
    "Press any key to continue.. ";

// A record told apart from others by its first real.
inline std::string plane(double mark) { return plane_bytes(mark, 0, 0, 0, 0, 0, 0, 0, 0); }
inline std::string sphere(double mark) { return sphere_bytes(mark, 0, 0, 1, 0, 0, 0); }
inline std::string other(uint16_t kind, double mark) { return record_bytes({kind, {mark, 0, 0, 0, 0, 0}, {}}); }

// Runs the editing phase on the table with these keys; they must end in Esc.
inline void edit(const std::string& table_bytes, const std::string& keys)
{
    set_table(table_bytes);
    open_console_with_keys(keys);
    edit_table(ts());
}

// The table with these bytes drawn whole, the view at the top.
inline void show_table(const std::string& table_bytes, int height = SCREEN_ROWS)
{
    set_table(table_bytes);
    build_row_map(ts().map, ts().table);
    editor_reset(ts().editor, height);
    draw_screen(ts().editor, ts().map, ts().table);
}

inline double real_at(int record, int i)
{
    double v;
    memcpy(&v, (const uint8_t*)&ts().table.records[record] + 2 + 8 * i, 8);
    return v;
}

// reals[i] of record r in file bytes.
inline double real_of(const std::string& bytes, int r, int i)
{
    double v = NAN;
    if (bytes.size() >= (size_t)(68 * r + 2 + 8 * i + 8)) memcpy(&v, &bytes[68 * r + 2 + 8 * i], 8);
    return v;
}
