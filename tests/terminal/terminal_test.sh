#!/usr/bin/env bash
# Real-terminal tests: bash terminal_test.sh CASE
. "$(dirname "$0")/lib.sh"

help_page_then_table() {
    scene "$WORK/s.obj"
    cp "$WORK/s.obj" "$WORK/orig.obj"
    start "$WORK/s.obj"
    wait_for "Press any key to continue.."
    wait_for "File has 6 active records"
    keys Space
    wait_for "PLANE Point Location" 2
    wait_for "SPHERE Location" 6
    wait_cursor 1 2
    row 1 | grep -q "^════════════════════════╦" || fail "top border"
    # capture-pane gives colours where they change: the table starts white on blue
    screen_colours | sed -n 1p | grep -q "^.\[97m.\[44m" || fail "the table is not white on blue"
    keys Down Right Right
    wait_cursor 17 3
    keys Right
    wait_cursor 26 3
    keys Down Down      # over the separator to the SPHERE heading
    wait_cursor 1 6
    keys Down           # field 3 of a sphere line is the radius
    wait_cursor 26 7
    keys Escape
    wait_for "File not modified" 24
    wait_exit 0
    wait_cursor 1 25
    same_bytes "$WORK/s.obj" "$WORK/orig.obj"
}

edit_insert_delete_save() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    wait_for "Press any key"
    keys Enter
    wait_for "PLANE Point Location" 2
    keys Down 1 2
    wait_for "12" 3
    screen_colours | sed -n 3p | grep -q "41m" || fail "entry is not on red"
    keys Enter
    wait_for "   12.00  -10.00" 3
    keys Up IC
    wait_for "    0.00    0.00    0.00║ 0.000 0.000 0.000║  0   0   0║  0   0   0║  0   0   0" 3
    wait_cursor 1 3
    keys Down Down Down Down Down DC
    wait_gone "  -25.00"
    keys Escape
    wait_for "Save file before exit ? (Y or N):" 12
    screen_colours | sed -n 12p | grep -q "93m" || fail "dialog is not yellow"
    keys x
    keys y
    wait_for "Changes have been saved" 24
    wait_exit 0
    row 12 | grep -q "Save file" && fail "the dialog stayed on the screen"
    [ "$(stat -c %s "$WORK/s.obj")" = 408 ] || fail "size $(stat -c %s "$WORK/s.obj")"
    # Record 0 is the new plane: 68 bytes, kind 2, all zero.
    [ "$(head -c 68 "$WORK/s.obj" | od -v -An -tx1 | tr -d ' \n')" = "02$(printf '0%.0s' $(seq 134))" ] || fail "new plane"
}

abandon_with_n() {
    scene "$WORK/s.obj"
    cp "$WORK/s.obj" "$WORK/orig.obj"
    start "$WORK/s.obj"
    wait_for "Press any key"
    keys Space
    wait_for "PLANE Point Location" 2
    keys Down 7 Escape Escape
    wait_for "Save file before exit ? (Y or N):" 12
    keys n
    wait_for "No changes to file - Abandoning edits" 24
    wait_exit 0
    same_bytes "$WORK/s.obj" "$WORK/orig.obj"
}

sigterm_restores_the_terminal() {
    scene "$WORK/s.obj"
    cp "$WORK/s.obj" "$WORK/orig.obj"
    start "$WORK/s.obj"
    wait_for "Press any key"
    keys Space
    wait_for "PLANE Point Location" 2
    kill -TERM "$(kelmo_pid)"
    wait_exit 143
    same_bytes "$WORK/s.obj" "$WORK/orig.obj"
}

sigterm_at_the_help_page() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    wait_for "Press any key"
    kill -TERM "$(kelmo_pid)"
    wait_exit 143
}

resize_shows_a_notice() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    wait_for "Press any key"
    keys Space
    wait_for "PLANE Point Location" 2
    T resize-window -t ed -x 60 -y 20
    wait_for "Please enlarge the terminal"
    T resize-window -t ed -x 80 -y 25
    wait_for "PLANE Point Location" 2
    wait_for "SPHERE Location" 6
    wait_gone "Please enlarge"
    keys Escape
    wait_exit 0
}

suspend_and_continue() {
    scene "$WORK/s.obj"
    start_in_shell "$WORK/s.obj"
    wait_for "Press any key"
    keys Space
    wait_for "PLANE Point Location" 2
    keys Down Right
    wait_cursor 9 3
    kill -TSTP "$(kelmo_pid)"
    wait_for "Stopped"
    keys -l "clear"
    keys Enter
    wait_gone "PLANE Point Location"
    keys -l "fg"
    keys Enter
    wait_for "PLANE Point Location" 2
    wait_for "SPHERE Location" 6
    wait_cursor 9 3
    keys Right
    wait_cursor 17 3
    keys Escape
    wait_for "File not modified" 24
    finish_in_shell
    wait_exit 0
}

"$@"
