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
    colours_reset
    row 25 | grep -q "^AFTER" || fail "the shell does not go on at row 25"
    same_bytes "$WORK/s.obj" "$WORK/orig.obj"
}

edit_insert_delete_save() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    past_help_page Enter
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

# A record deleted and brought back: the screen as before, and once saved,
# the file as before.
undo_a_deletion() {
    scene "$WORK/s.obj"
    cp "$WORK/s.obj" "$WORK/orig.obj"
    start "$WORK/s.obj"
    past_help_page
    keys Down Down Down Down Down   # over the separator to the second sphere
    wait_cursor 1 8
    wait_for "  -25.00" 8
    seen_screen | head -24 >"$WORK/before.screen"
    keys DC
    wait_gone "  -25.00"
    keys u
    wait_for "  -25.00" 8
    keys R
    wait_gone "  -25.00"
    keys U
    wait_for "  -25.00" 8
    wait_cursor 1 8
    seen_screen | head -24 >"$WORK/after.screen"
    same_bytes "$WORK/before.screen" "$WORK/after.screen"
    keys Escape
    wait_for "Save file before exit ? (Y or N):" 12
    keys y
    wait_for "Changes have been saved" 24
    wait_exit 0
    same_bytes "$WORK/s.obj" "$WORK/orig.obj"
}

# Ctrl-S and F2 save where the editing is: the status line says so, the
# flag goes, the file holds the table, and the editing goes on. After an
# edit since, Esc asks; after none, it leaves at once.
field_of_first_plane() { "$KELMO" --list "$1" | sed -n 2p | cut -f"$2"; }

save_and_carry_on() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    past_help_page
    keys Down 1 2 C-s          # the entry stored as Enter stores it, then saved
    wait_for "Saved $WORK/s.obj: 6 records" 25
    off_screen "modified" 25 || fail "still modified after the save"
    [ "$(field_of_first_plane "$WORK/s.obj" 5)" = 12 ] || fail "the first save"
    keys 3 F2
    wait_for "Saved $WORK/s.obj: 6 records" 25
    [ "$(field_of_first_plane "$WORK/s.obj" 6)" = 3 ] || fail "the second save"
    keys 4 Enter
    wait_for "modified" 25
    keys Escape
    wait_for "Save file before exit ? (Y or N):" 12
    keys y
    wait_for "Changes have been saved" 24
    wait_exit 0
    [ "$(field_of_first_plane "$WORK/s.obj" 7)" = 4 ] || fail "the save at the end"
    [ "$(field_of_first_plane "$WORK/s.obj" 5)" = 12 ] || fail "the first save undone"

    T kill-session -t ed
    scene "$WORK/t.obj"
    start "$WORK/t.obj"
    past_help_page
    keys C-s
    wait_for "No changes to save" 25
    keys Down 5 C-s
    wait_for "Saved $WORK/t.obj: 6 records" 25
    keys Escape
    wait_for "Changes have been saved" 24
    wait_exit 0
    [ "$(field_of_first_plane "$WORK/t.obj" 5)" = 5 ] || fail "the save before Esc"
}

# What a save said stays while the terminal takes a new size: that is no
# key. The next key ends it.
save_said_through_a_resize() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    past_help_page
    keys Down 5 C-s
    wait_for "Saved $WORK/s.obj: 6 records" 25
    T resize-window -t ed -x 100 -y 30
    wait_for "F1 help  $WORK/s.obj" 30
    on_screen "Saved $WORK/s.obj: 6 records" 30 || fail "the new size took what the save said away"
    keys Right
    wait_gone "Saved $WORK/s.obj"
    keys Escape
    wait_for "Changes have been saved"
    wait_exit 0
}

abandon_with_n() {
    scene "$WORK/s.obj"
    cp "$WORK/s.obj" "$WORK/orig.obj"
    start "$WORK/s.obj"
    past_help_page
    keys Down 7 Escape Escape
    wait_for "Save file before exit ? (Y or N):" 12
    keys n
    wait_for "No changes to file - Abandoning edits" 24
    wait_exit 0
    same_bytes "$WORK/s.obj" "$WORK/orig.obj"
}

resize_shows_a_notice() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    past_help_page
    keys Down Down Right
    wait_cursor 9 4
    screen_colours >"$WORK/before.screen"
    T resize-window -t ed -x 60 -y 20
    wait_for "Please enlarge the terminal to 80 x 24."
    # Keys typed while the table cannot be seen change nothing: 13 bytes read
    # (Down, Ins, 5, Enter, Del) and thrown away, then the terminal is enlarged.
    local pid read_before
    pid=$(kelmo_pid)
    read_so_far() { sed -n 's/^rchar: //p' /proc/"$pid"/io; }
    read_before=$(read_so_far)
    keys Down IC 5 Enter DC
    read_all() { [ "$(read_so_far)" -ge $((read_before + 13)) ]; }
    eventually read_all || fail "the keys were not read"
    T resize-window -t ed -x 80 -y 25
    wait_for "PLANE Point Location" 2
    wait_for "SPHERE Location" 6
    wait_gone "Please enlarge"
    wait_cursor 9 4
    screen_colours >"$WORK/after.screen"
    same_bytes "$WORK/before.screen" "$WORK/after.screen"
    keys Escape
    wait_exit 0
}

# Stopped by SIGTSTP from another process, or by the terminal's suspend key
# (which stops a whole pipeline): the terminal is the shell's while stopped,
# and fg brings the screen back.
suspend_and_continue() {
    local how=$1 run=${2:-alone}
    scene "$WORK/s.obj"
    case $run in
    alone) start_in_shell "$KELMO $WORK/s.obj" && past_help_page ;;
    pipeline) start_in_shell "$KELMO $WORK/s.obj | cat >$WORK/log" && past_help_page_in_log ;;
    esac
    keys Down Right
    wait_cursor 9 3
    screen_colours >"$WORK/before.screen"
    case $how in
    kill) kill -TSTP "$(kelmo_pid)" ;;
    ctrl-z) keys C-z ;;
    esac
    wait_for "Stopped"
    keys -l "clear; stty -g >$WORK/stopped"
    keys Enter
    wait_gone "PLANE Point Location"
    eventually test -s "$WORK/stopped" || fail "the shell did not run"
    same_bytes "$WORK/before" "$WORK/stopped"
    keys -l "fg"
    keys Enter
    wait_for "PLANE Point Location" 2
    wait_for "SPHERE Location" 6
    wait_cursor 9 3
    screen_colours | head -24 >"$WORK/after.screen"
    head -24 "$WORK/before.screen" | same_bytes /dev/stdin "$WORK/after.screen"
    keys Right
    wait_cursor 17 3
    keys Escape
    wait_for "File not modified" 24
    finish_in_shell
    wait_exit 0
}

# Ctrl-C and Ctrl-\ are keys the editor drops, in a shell where the terminal
# would make them signals: the touched table stays, the dialog refuses them,
# and the edit is saved.
interrupt_keys_dropped() {
    scene "$WORK/s.obj"
    cp "$WORK/s.obj" "$WORK/expected.obj"
    start_in_shell "$KELMO $WORK/s.obj"
    past_help_page
    keys Down 7 Enter
    wait_for "    7.00" 3
    wait_cursor 9 3
    screen_colours >"$WORK/before.screen"
    keys C-c 'C-\' C-c Right  # once the cursor has moved on, the three have been taken
    wait_cursor 17 3
    screen_colours | same_bytes /dev/stdin "$WORK/before.screen"
    keys Escape
    wait_for "Save file before exit ? (Y or N):" 12
    keys C-c 'C-\' y
    wait_for "Changes have been saved" 24
    finish_in_shell
    wait_exit 0
    printf ' \x1b[B7\r\x1by' | "$KELMO" "$WORK/expected.obj" >/dev/null
    same_bytes "$WORK/s.obj" "$WORK/expected.obj"
}

# Keys from the terminal, standard output a file or a pipe: the screen and the
# keys on the controlling terminal, standard output what it gets without a
# screen (the texts, then the outcome). Without a controlling terminal
# (setsid), no screen at all. Ended by a save or by SIGTERM.
output_elsewhere() {
    local how=$1 end=$2 file="$WORK/s.obj" outcome
    scene "$file"
    cp "$file" "$WORK/orig.obj"
    case $how in
    file) start_in_shell "$KELMO $file >$WORK/log" ;;
    pipe) start_in_shell "$KELMO $file | cat >$WORK/log" ;;
    no-tty) start_in_shell "setsid -w $KELMO $file >$WORK/log" ;;
    esac
    eventually grep -qF "Press any key to continue.. " "$WORK/log" 2>/dev/null || fail "the help page is not on standard output"
    case $how in
    file) wait_for "Press any key to continue.." ;;  # nothing else shows it
    *) off_screen "Press any key" || fail "the help page is on the terminal" ;;
    esac
    if [ "$how" = no-tty ]; then
        # Nothing to see: the editor is up once the key has been read and the next awaited.
        local pid read_before
        pid=$(kelmo_pid)
        read_before=$(sed -n 's/^rchar: //p' "/proc/$pid/io")
        keys Space
        eventually read_and_waiting "$pid" "$read_before" || fail "the key was not read"
        # All six bytes taken before the Esc below is sent: an Esc read in
        # one go with the y after it would be Alt-y.
        read_before=$(sed -n 's/^rchar: //p' "/proc/$pid/io")
        keys Down 1 2 Enter
        eventually key_awaited "$pid" "$((read_before + 5))" || fail "the edit was not read"
    else
        past_help_page_in_log
        keys Down 1 2 Enter
        wait_for "   12.00  -10.00" 3
    fi
    cp "$WORK/orig.obj" "$WORK/expected.obj"
    printf ' \x1b[B12\r\x1by' | "$KELMO" "$WORK/expected.obj" >/dev/null
    case $end in
    save)
        if [ "$how" = no-tty ]; then
            read_before=$(sed -n 's/^rchar: //p' "/proc/$pid/io")
            keys Escape
            eventually key_awaited "$pid" "$read_before" || fail "Esc did not reach the dialog"
        else
            keys Escape
            wait_for "Save file before exit ? (Y or N):" 12
        fi
        keys y
        outcome="Changes have been saved"
        if [ "$how" = no-tty ]; then
            eventually grep -qF "$outcome" "$WORK/log" || fail "no outcome on standard output"
            finish_in_shell 1
            off_screen "PLANE Point Location" || fail "a screen without a controlling terminal"
        else
            wait_for "$outcome" 24
            finish_in_shell
        fi
        wait_exit 0
        same_bytes "$file" "$WORK/expected.obj"
        ;;
    TERM)
        kill -TERM "$(kelmo_pid)"
        outcome="Edits kept in $file.save"
        wait_for "$outcome"
        finish_in_shell
        wait_exit 143
        # Below the table, once the terminal is the shell's again.
        screen | grep -A1 -xF "$outcome" | tail -1 | grep -q '^\$ ' || fail "not said below the table"
        same_bytes "$file" "$WORK/orig.obj"
        same_bytes "$file.save" "$WORK/expected.obj"
        ;;
    esac
    # The texts as a run with keys from a pipe writes them, then the outcome.
    {
        printf ' \x1b' | "$KELMO" "$WORK/orig.obj" | sed '$d'
        echo "$outcome"
    } >"$WORK/expected.log"
    same_bytes "$WORK/log" "$WORK/expected.log"
}

# A fatal signal in each phase: the terminal restored, the file as it was,
# and the touched table (only then) in FILE.save, as a save would write it.
signal_in_phase() {
    local sig=$1 phase=$2 file="$WORK/s.obj" edits=""
    scene "$file"
    cp "$file" "$WORK/orig.obj"
    [ "$phase" = prompt ] && rm "$file"
    start "$file"
    case $phase in
    prompt) wait_for "Create it? (Y or N)" ;;
    help) wait_for "Press any key" ;;
    *)
        past_help_page
        case $phase in
        editor) keys Down Right; wait_cursor 9 3 ;;
        touched) keys Down 7 Enter Up Up IC; wait_cursor 1 3; edits=" \x1b[B7\r\x1b[A\x1b[A\x1b[2~" ;;
        entry) keys Down 1 2; wait_for "12        -10.00" 3; edits=" \x1b[B1" ;;
        dialog) keys Down DC Escape; wait_for "Save file before exit" 12; edits=" \x1b[B\x1b[3~" ;;
        esac
        ;;
    esac
    kill -s "$sig" "$(kelmo_pid)"
    wait_exit $((128 + $(kill -l "$sig")))
    colours_reset
    if [ "$phase" = prompt ]; then
        [ -e "$file" ] && fail "the file was created"
    else
        same_bytes "$file" "$WORK/orig.obj"
    fi
    if [ -n "$edits" ]; then
        # What a save would have written: the same keys, from a pipe, answered y.
        cp "$WORK/orig.obj" "$WORK/expected.obj"
        printf "$edits\x1b\x1b\x1b\x1b\x1b\x1b\x1by" | "$KELMO" "$WORK/expected.obj" >/dev/null
        same_bytes "$file.save" "$WORK/expected.obj"
        [ "$(stat -c %a "$file.save")" = 600 ] || fail "mode of the kept file"
        # Said below the table once the terminal is the shell's again, just before it goes on.
        screen | grep -B1 AFTER | head -1 | grep -qxF "Edits kept in $file.save" || fail "where the edits went is not said"
    else
        [ -e "$file.save" ] && fail "a kept file for an untouched table"
    fi
    true
}

# 90 records (45 planes and 45 spheres, alternating), all of them zero.
ninety_records() {
    local i
    for i in $(seq 45); do
        printf '\002\000'; head -c 66 /dev/zero
        printf '\001\000'; head -c 66 /dev/zero
    done >"$1"
}

# Every record is reachable: PgDn to the end of 90 records, edit the last
# sphere, save. On 25 rows and on 24, where the view has 24 and 23 rows.
scroll_to_the_end() {
    local rows=$1
    ninety_records "$WORK/n.obj"
    start "$WORK/n.obj" 80 "$rows"
    past_help_page
    # The view is the rows above the status line.
    keys PageDown  # a page on: the cursor on the view's row above its last
    wait_cursor 1 $((rows - 2))
    row 1 | grep -q "^════" && fail "the view did not move"
    keys PageDown End
    wait_for "════════════════════════╩" $((rows - 1))
    wait_for " SPHERE 45/45  record 90  Location x  0 " "$rows"
    wait_cursor 1 $((rows - 2))
    keys 7 Enter
    wait_for "    7.00    0.00    0.00║" $((rows - 2))
    keys Up Up End     # back to the last line, on the field after the one typed into
    wait_cursor 9 $((rows - 2))
    keys Escape
    wait_for "Save file before exit ? (Y or N):" 12
    keys y
    wait_exit 0
    # The closing message took the status line's place, and the shell goes on below it.
    wait_for AFTER "$rows"
    row $((rows - 1)) | grep -qx "Changes have been saved" || fail "the closing message is not above the shell"
    # The last record is the last sphere: its reals[0] is 7.0.
    [ "$(od -An -tx1 -j $((89 * 68 + 2)) -N 8 "$WORK/n.obj" | tr -d ' \n')" = 0000000000001c40 ] || fail "the last sphere"
    [ "$(stat -c %s "$WORK/n.obj")" = 6120 ] || fail "size"
}

# FILE N: N records of zeros, planes first, then N / 2 spheres. N + 5 lines:
# 19 records fill the view of an 80x25 terminal, rows 1-24.
some_records() {
    local i
    for i in $(seq $(($2 - $2 / 2))); do printf '\002\000'; head -c 66 /dev/zero; done >"$1"
    for i in $(seq $(($2 / 2))); do printf '\001\000'; head -c 66 /dev/zero; done >>"$1"
}

# However the run ends, the shell goes on on a line of its own: below the
# closing message or the line that says where the edits went, either of
# which takes the status line's place (the table moves up by one line, all
# but its top border still there), or below the help page.
fresh_line_at_exit() {
    local way=$1 file="$WORK/t.obj"
    some_records "$file" 19
    start "$file"
    if [ "$way" = help-TERM ]; then
        wait_for "Press any key"
        kill -TERM "$(kelmo_pid)"
        wait_exit 143
        wait_for AFTER
        screen | grep -A1 "^Press any key" | tail -1 | grep -q "^AFTER" || fail "the shell goes on beside the help page"
        return
    fi
    past_help_page
    wait_for "════════════════════════╩" 24
    local said="" message
    case $way in
    esc) message="File not modified" ;;
    save | abandon | TERM)
        keys Down 5 Enter
        wait_for "    5.00" 3
        ;;&
    save) keys Escape; wait_for "Save file before exit" 12; keys y; message="Changes have been saved" ;;
    abandon) keys Escape; wait_for "Save file before exit" 12; keys n; message="No changes to file - Abandoning edits" ;;
    TERM) kill -TERM "$(kelmo_pid)"; said="Edits kept in $file.save" ;;
    esac
    [ "$way" = esc ] && keys Escape
    wait_exit $([ "$way" = TERM ] && echo 143 || echo 0)
    wait_for AFTER 25
    row 1 | grep -q "^PLANE Point Location" || fail "the table did not move up by exactly one line"
    row 23 | grep -q "^════════════════════════╩" || fail "the bottom border is not above the message"
    row 24 | grep -qxF "${said:-$message}" || fail "'${said:-$message}' is not on a line of its own below the table"
}

# A dumb terminal cannot show the screen, wherever standard output goes: the
# run says so and opens nothing.
dumb_terminal() {
    local how=$1 file="$WORK/s.obj"
    scene "$file"
    case $how in
    stdout) start_in_shell "TERM=dumb $KELMO $file 2>$WORK/err" ;;
    file) start_in_shell "TERM=dumb $KELMO $file >$WORK/log 2>$WORK/err" ;;
    pipe) start_in_shell "TERM=dumb-emacs $KELMO $file 2>$WORK/err | cat >$WORK/log" ;;
    esac
    # The prompt comes back below the title, where the terminal shows it.
    finish_in_shell $([ "$how" = pipe ] && echo 1 || echo 3)
    wait_exit 1
    local term=dumb
    [ "$how" = pipe ] && term=dumb-emacs
    [ "$(cat "$WORK/err")" = "kelmo: this terminal (TERM=$term) cannot show the editor" ] || fail "said: $(cat "$WORK/err")"
    off_screen "PLANE Point Location" || fail "the table was drawn"
    off_screen "File has" || fail "the file was opened"
}

# Nothing scrolls the terminal while the editor runs; at the exit the closing
# message, on the last row, scrolls it by the one line that gives the shell a
# fresh line below it, on 24 rows as on 25. The table fills the view.
exit_scrolls_once() {
    local rows=$1 file="$WORK/t.obj"
    some_records "$file" $((rows - 6))
    start "$file" 80 "$rows"
    past_help_page
    wait_for "════════════════════════╩" $((rows - 1))
    keys Escape
    wait_exit 0
    wait_for AFTER "$rows"
    row 1 | grep -q "^PLANE Point Location" || fail "the terminal did not scroll by exactly one line"
    row $((rows - 2)) | grep -q "^════════════════════════╩" || fail "the bottom border is not above the message"
    row $((rows - 1)) | grep -qx "File not modified" || fail "the closing message is not on the row above the shell's"
}

# From 25 rows to 24 and back at the end of a long table: the view is laid
# out again each time, the last line always shown.
resize_a_long_table() {
    ninety_records "$WORK/n.obj"
    start "$WORK/n.obj"
    past_help_page
    keys End
    wait_for "════════════════════════╩" 24
    wait_cursor 1 23
    T resize-window -t ed -x 80 -y 24
    wait_for "════════════════════════╩" 23
    wait_for " SPHERE 45/45  record 90  Location x  0 " 24
    wait_cursor 1 22
    T resize-window -t ed -x 80 -y 25
    wait_for "════════════════════════╩" 24
    wait_cursor 1 23
    keys Escape
    wait_exit 0
}

pane_closed_under_it() {
    scene "$WORK/s.obj"
    cp "$WORK/s.obj" "$WORK/orig.obj"
    start "$WORK/s.obj"
    past_help_page
    keys Down 9 Enter
    wait_for "    9.00" 3
    pid=$(kelmo_pid)
    T kill-pane -t ed
    eventually process_gone "$pid" || fail "still running after its terminal closed"
    same_bytes "$WORK/s.obj" "$WORK/orig.obj"
    cp "$WORK/orig.obj" "$WORK/expected.obj"
    printf ' \x1b[B9\r\x1by' | "$KELMO" "$WORK/expected.obj" >/dev/null
    same_bytes "$WORK/s.obj.save" "$WORK/expected.obj"
}

# A terminal larger than 80x25 is used whole: the view down to the row above
# the last, the status line on the last across its width, the field under
# the cursor lit, the picture right of the table from column 82 (the records
# here draw nothing: their radii and normals are zero); a resize lays it all
# out again.
wide_terminal() {
    ninety_records "$WORK/n.obj"
    start "$WORK/n.obj" 120 40
    past_help_page
    keys Down Right
    wait_for " PLANE 1/45  record 1  Point y  0 " 40
    row 40 | grep -q "/n\.obj *$" || fail "the file's name is not on the status line's right"
    screen_colours | sed -n 3p | grep -q $'0\\.00\e\\[30m\e\\[46m' || fail "Point y is not lit"
    screen_colours | sed -n 40p | grep -q $'\e\\[30m\e\\[47m' || fail "the status line is not black on light grey"
    row 39 | grep -q "[^ ]" || fail "the view does not reach row 39"
    local y
    for y in 1 20 39; do
        [ "$(row $y | grep -o "▀" | wc -l)" = 39 ] || fail "row $y: the picture is not in columns 82-120"
        row $y | sed "s/[═║╦╩╬]/|/g" | cut -c81 | grep -q "^ $" || fail "row $y: column 81 is not blank"
    done
    keys End
    wait_for "════════════════════════╩" 39
    wait_for " SPHERE 45/45  record 90  Location y  0 " 40
    T resize-window -t ed -x 80 -y 24
    wait_for "════════════════════════╩" 23
    wait_for " SPHERE 45/45  record 90  Location y  0 " 24
    keys Escape
    wait_for "File not modified" 23
    wait_exit 0
}

# The picture full-screen and back: the table's screen as it was, cell for
# cell; the eye turned and moved, the status line says where it is.
picture_and_back() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    past_help_page
    keys Down Down Right
    wait_for " PLANE 2/2  record 2  Point y  0 " 25
    seen_screen >"$WORK/before.screen"
    keys p
    wait_for " Eye 0,0,0 yaw 0 pitch 0  arrows turn  PgUp/PgDn move  Home back  other: table" 25
    off_screen "PLANE Point Location" || fail "the table is still shown"
    [ "$(row 12 | grep -o "▀" | wc -l)" = 80 ] || fail "the picture does not fill the row"
    keys Right Up PageUp
    wait_for " Eye 1.25,1.294,4.665 yaw 15 pitch 15 " 25
    keys Home
    wait_for " Eye 0,0,0 yaw 0 pitch 0 " 25
    keys Left
    wait_for " Eye 0,0,0 yaw 345 pitch 0 " 25
    keys x     # any other key returns, and does nothing else
    wait_for " PLANE 2/2  record 2  Point y  0 " 25
    wait_cursor 9 4
    seen_screen >"$WORK/after.screen"
    same_bytes "$WORK/before.screen" "$WORK/after.screen"
    keys p Left Escape  # Esc returns too, not to the save dialog
    wait_for " PLANE 2/2  record 2  Point y  0 " 25
    off_screen "Save file" || fail "Esc in the picture left the table"
    keys Escape
    wait_for "File not modified" 24
    wait_exit 0
}

# F1 or ? shows the keys' help of the opening over the table, tabs of 8
# columns, light grey on black, and the status line says what a key does
# there. One key returns and does nothing else (Del deletes nothing, Esc
# leaves nothing): the table's screen as it was, cell for cell. The page
# covers the whole width (the picture beside the table too), and a resize
# while it shows draws it anew at the new size.
help_in_the_editor() {
    local key=$1
    help_rows() { screen | sed -n '/COMMANDS:/,/Plane normals/p'; }
    scene "$WORK/s.obj"
    cp "$WORK/s.obj" "$WORK/orig.obj"
    start "$WORK/s.obj"
    wait_for "Press any key"
    help_rows >"$WORK/opening.help"
    keys Space
    wait_for "PLANE Point Location" 2
    keys Down Down Right
    wait_for " PLANE 2/2  record 2  Point y  0 " 25
    seen_screen >"$WORK/before.screen"
    keys "$key"
    wait_for " Any key returns to the table" 25
    [ "$(row 1)" = "        COMMANDS:" ] || fail "the page does not start on row 1 at column 9"
    on_screen "        Ctrl-S or F2 saves and goes on editing" 10 || fail "no line of Ctrl-S after the one of P"
    on_screen "        D duplicates, I inserts, G goes to a record" 11 || fail "no line of D after the one of Ctrl-S"
    on_screen "        + or * changes by, [ ] { } nudge, SPACE marks" 12 || fail "no line of + after it"
    on_screen "        W writes to another file, F1 or ? shows this" 13 || fail "no line of W after it"
    help_rows >"$WORK/page.help"
    same_bytes "$WORK/page.help" "$WORK/opening.help"
    local off_colours
    off_colours=$(seen_screen | sed -n '1,24p' | tr '|' '\n' | grep -cv -e '^$' -e '^ 40$' -e '^.37/40$')
    [ "$off_colours" = 0 ] || fail "$off_colours cells of the page are not light grey on black"
    keys DC
    wait_for " PLANE 2/2  record 2  Point y  0 " 25
    wait_cursor 9 4
    seen_screen >"$WORK/after.screen"
    same_bytes "$WORK/before.screen" "$WORK/after.screen"

    T resize-window -t ed -x 120 -y 40
    wait_for " PLANE 2/2  record 2  Point y  0 " 40
    wait_for "▀" 1
    keys "$key"
    wait_for " Any key returns to the table" 40
    off_screen "▀" || fail "the picture beside the table shows beside the page"
    T resize-window -t ed -x 100 -y 30
    wait_for " Any key returns to the table" 30
    [ "$(row 1)" = "        COMMANDS:" ] || fail "the page is not drawn anew at the new size"
    T resize-window -t ed -x 80 -y 25
    wait_for " Any key returns to the table" 25
    keys Escape
    wait_for " PLANE 2/2  record 2  Point y  0 " 25
    off_screen "Save file" || fail "Esc on the page left the table"
    wait_cursor 9 4
    seen_screen >"$WORK/after.screen"
    same_bytes "$WORK/before.screen" "$WORK/after.screen"
    keys Escape
    wait_for "File not modified" 24
    wait_exit 0
    same_bytes "$WORK/s.obj" "$WORK/orig.obj"
}

# On a wide terminal the picture beside the table follows an edit as it is
# made: a sphere moved, the picture changes.
picture_follows_an_edit() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj" 120 40
    past_help_page
    wait_for "▀" 1
    keys Down Down Down Down   # the first sphere, the big one straight ahead
    wait_for " SPHERE 1/4  record 3  Location x  0 " 40
    picture() { screen_colours | sed -n '1,39p' | sed 's/.*║[^▀]*//'; }
    picture >"$WORK/before.picture"
    keys 4 0 Enter
    wait_for " SPHERE 1/4  record 3  Location y  0 " 40
    eventually picture_changed || fail "the picture did not change after the sphere moved"
    keys u
    wait_for " Undone: record 3 SPHERE Location x 40 -> 0 " 40
    eventually same_picture || fail "undone, the picture is not as before"
    # A nudge moves the sphere at once, and undo puts it back. (} is ten
    # steps: enough to move a cell.)
    keys '}'
    wait_for " SPHERE 1/4  record 3  Location x  10 " 40
    eventually picture_changed || fail "the picture did not change after the nudge"
    keys u
    wait_for " Undone: record 3 SPHERE Location x 10 -> 0 " 40
    eventually same_picture || fail "the nudge undone, the picture is not as before"
    keys Escape
    wait_for "Save file before exit" 12
    keys n
    wait_exit 0
}
same_picture() { picture >"$WORK/now.picture"; cmp -s "$WORK/before.picture" "$WORK/now.picture"; }
picture_changed() { ! same_picture; }

# A marked record's line is black on green, bars and all, its lit field
# black on cyan over that; the status line says how many are marked.
marked_line_colours() {
    scene "$WORK/s.obj"
    start "$WORK/s.obj"
    past_help_page
    keys Down Space Up   # the first plane marked, the cursor back on it
    wait_for " 1 marked  " 25
    wait_cursor 1 3
    backgrounds() { seen_screen | sed -n "$1p" | tr '|' '\n' | grep -av '^$' | LC_ALL=C sed 's/.*[/ ]//' | uniq | tr '\n' ' '; }
    foregrounds() { seen_screen | sed -n "$1p" | tr '|' '\n' | grep -av -e '^$' -e '^ ' | LC_ALL=C sed 's/.*\([0-9][0-9]\)\/[0-9]*$/\1/' | sort -u | tr '\n' ' '; }
    [ "$(backgrounds 3)" = "46 42 " ] || fail "marked line's backgrounds: $(backgrounds 3)"
    [ "$(foregrounds 3)" = "30 " ] || fail "marked line's text colours: $(foregrounds 3)"
    row 3 | grep -q "║" || fail "the marked line lost its bars"
    [ "$(backgrounds 4)" = "44 " ] || fail "unmarked line's backgrounds: $(backgrounds 4)"
    keys c
    wait_gone " 1 marked  "
    eventually test "$(backgrounds 3)" = "46 44 " || fail "unmarked again: $(backgrounds 3)"
    keys Escape
    wait_for "File not modified" 24
    wait_exit 0
}

"$@"
