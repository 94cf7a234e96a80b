// The colours of the screen, by what they are for (PC text colours).
#pragma once

enum : int {
    BLACK = 0,
    BLUE = 1,
    GREEN = 2,
    CYAN = 3,
    RED = 4,
    LIGHT_GREY = 7,
    YELLOW = 14,
    WHITE = 15,
};

constexpr int TABLE_FG = WHITE, TABLE_BG = BLUE;
constexpr int ENTRY_FG = WHITE, ENTRY_BG = RED;
constexpr int DIALOG_FG = YELLOW, DIALOG_BG = RED;
constexpr int LIT_FG = BLACK, LIT_BG = CYAN;  // the field under the cursor
constexpr int MARKED_FG = BLACK, MARKED_BG = GREEN;  // a marked record's line
constexpr int STATUS_FG = BLACK, STATUS_BG = LIGHT_GREY;
constexpr int MESSAGE_FG = LIGHT_GREY, MESSAGE_BG = BLACK;
constexpr int HELP_FG = LIGHT_GREY, HELP_BG = BLACK;  // the help page in the editor
constexpr int SCREEN_BG = BLACK;  // behind the table
