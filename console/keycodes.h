// What a key is, and the names of the keys the program acts on: the one
// place the codes are written. Everything here is a value, nothing runs.
#pragma once

// A key is whole: a character code 1-255, or an extended key (the PC's 0
// and scan code) as one value, so that no consumer can take a scan code for
// a character.
constexpr int KEY_EXTENDED = 0x100;
constexpr int extended_key(int scan) { return KEY_EXTENDED | scan; }
constexpr bool is_extended(int key) { return (key & KEY_EXTENDED) != 0; }
constexpr int scan_code(int key) { return key & 0xFF; }

// Alt held with a key: a key of its own, never the key alone and never Esc
// before it, so that Alt-N cannot answer a question that N answers. Nothing
// is bound to it.
constexpr int KEY_ALT = 0x1000;
constexpr int alt_key(int key) { return KEY_ALT | key; }
constexpr bool is_alt(int key) { return (key & KEY_ALT) != 0; }

// Not keys, but what stops a wait for one: they come back up to whoever
// runs the program. Once one has come, every later call gives it again.
constexpr int KEY_INPUT_ENDED = 0x200;  // the keys ran out (a script, a closed input)
constexpr int KEY_SIGNAL = 0x400;       // | the signal that asked the run to end
constexpr int KEY_RESIZED = 0x800;      // the view's height changed (when asked for)
constexpr int KEY_WOKEN = 0x2000;       // no key: what was watched has something (con_getkey_or_woken)
constexpr bool is_stop(int key) { return key == KEY_INPUT_ENDED || (key & KEY_SIGNAL) != 0; }
constexpr int stop_signal(int key) { return key & KEY_SIGNAL ? key & 0xFF : 0; }

// Character keys.
enum : int { KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_CTRL_S = 19, KEY_ESC = 27 };

// PC scan codes of the extended keys.
enum : int {
    SCAN_CTRL_AT = 3,  // a lone 0 from a terminal: Ctrl-@, Ctrl-Space
    SCAN_SHIFT_TAB = 15,
    SCAN_F1 = 59, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F6, SCAN_F7, SCAN_F8, SCAN_F9, SCAN_F10,
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_PGUP = 73,
    SCAN_LEFT = 75,
    SCAN_BEGIN = 76,  // keypad 5
    SCAN_RIGHT = 77,
    SCAN_END = 79,
    SCAN_DOWN = 80,
    SCAN_PGDN = 81,
    SCAN_INS = 82,
    SCAN_DEL = 83,
    SCAN_SHIFT_F3 = 86, SCAN_SHIFT_F4, SCAN_SHIFT_F5, SCAN_SHIFT_F6, SCAN_SHIFT_F7, SCAN_SHIFT_F8, SCAN_SHIFT_F9,
    SCAN_SHIFT_F10,
    SCAN_F11 = 133,
    SCAN_F12 = 134,
};
