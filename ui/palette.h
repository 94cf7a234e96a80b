// The colours of the screen, by what they are for (PC text colours).
#pragma once

enum : int {
    BLACK = 0,
    BLUE = 1,
    RED = 4,
    LIGHT_GREY = 7,
    YELLOW = 14,
    WHITE = 15,
};

constexpr int TABLE_FG = WHITE, TABLE_BG = BLUE;
constexpr int ENTRY_FG = WHITE, ENTRY_BG = RED;
constexpr int DIALOG_FG = YELLOW, DIALOG_BG = RED;
constexpr int MESSAGE_FG = LIGHT_GREY, MESSAGE_BG = BLACK;
constexpr int SCREEN_BG = BLACK;  // behind the table
