// The table on the screen: the document lines top to top + height - 1 on
// rows 1 to height, in white on blue on an otherwise black screen. Drawn from
// the editor's state, which it never changes.
#pragma once

#include "editor/editor.h"

// The whole view.
void draw_screen(const EditorState& e, const RowMap& map, const RecordTable& t);
// What a key changed (editor/editor.h Redraw), drawn.
void show_change(const EditorState& e, const RowMap& map, const RecordTable& t, Redraw redraw);

// One record line on a screen row, in the current colours.
void draw_plane_line(const ObjectRecord& r, int row);
void draw_sphere_line(const ObjectRecord& r, int row);

// The screen row that shows a document line (outside 1 .. height: not shown).
inline int screen_row(const EditorState& e, int line) { return line - e.top + 1; }
