// The double-line box drawing characters of code page 437 that frame the
// table and the dialog.
#pragma once

#include <cstdint>

enum : uint8_t {
    BOX_HORIZONTAL = 205,
    BOX_VERTICAL = 186,
    BOX_TOP_LEFT = 201,
    BOX_TOP_RIGHT = 187,
    BOX_BOTTOM_LEFT = 200,
    BOX_BOTTOM_RIGHT = 188,
    BOX_DOWN = 203,   // the top border's junctions
    BOX_CROSS = 206,  // the separator's
    BOX_UP = 202,     // the bottom border's
};
