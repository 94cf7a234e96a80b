# Driving the program in a real terminal: a private tmux server, an 80x25
# pane, keys sent with send-keys, the screen read with capture-pane. Every
# wait is for something on the screen or on disk, with a generous deadline.
set -u

KELMO=${KELMO:?path of the kelmo binary}
# In the run's private folder under make test, else /tmp; as long a path
# either way, so that the prompts naming a file in it fit a row of 80.
if [ -n "${KELMO_TEST_TMP:-}" ]; then
    WORK=$(mktemp -d "$KELMO_TEST_TMP/XXXXXX")
else
    WORK=$(mktemp -d /tmp/kelmo-term-XXXXXX)
fi
chmod 755 "$WORK"
# The server's socket in the folder, which goes with it: tmux itself leaves
# its sockets behind. The path stays far below a socket's 108 bytes.
SOCKET=$WORK/tmux
T() { tmux -S "$SOCKET" -f /dev/null "$@"; }
DEADLINE=${DEADLINE:-30}

cleanup() { T kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- screen:"
    T capture-pane -t ed -p 2>/dev/null
    exit 1
}

# Starts the program on FILE inside a shell that records the terminal's
# settings before and after, and the exit status.
start() {
    local file=$1 cols=${2:-80} rows=${3:-25}
    cat >"$WORK/run.sh" <<RUN
stty -g >"$WORK/before"
"$KELMO" "$file"
echo \$? >"$WORK/rc.tmp"; mv "$WORK/rc.tmp" "$WORK/rc"
stty -g >"$WORK/after"
printf AFTER
exec sleep 600
RUN
    rm -f "$WORK/rc" "$WORK/before" "$WORK/after"
    T new-session -d -s ed -x "$cols" -y "$rows" "sh $WORK/run.sh" || fail "tmux did not start"
    T set-option -t ed status off >/dev/null
}

# A command line run inside an interactive shell with job control, as a user
# runs it: Ctrl-Z and fg work there (an orphaned process group's stops are
# dropped), and so do pipes and redirections.
start_in_shell() {
    local command=$1
    rm -f "$WORK/rc" "$WORK/before" "$WORK/after"
    T new-session -d -s ed -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
    T set-option -t ed status off >/dev/null
    wait_for '$'
    keys -l "clear; stty -g >$WORK/before; $command"
    keys Enter
}

# After the program ended in the shell (the prompt on ROW, 25 unless named):
# its status (the first of a pipeline's) and the terminal's settings.
finish_in_shell() {
    wait_for '$' "${1:-25}"
    keys -l "echo \${PIPESTATUS[0]} >$WORK/rc.tmp; mv $WORK/rc.tmp $WORK/rc; stty -g >$WORK/after"
    keys Enter
}

screen() { T capture-pane -t ed -p; }
screen_colours() { T capture-pane -t ed -p -e; }
row() { screen | sed -n "${1}p"; }
# The screen as a user sees it: every character with its colours, where a
# blank has only its background (its text colour does not show, and drawing
# may leave it either way). capture-pane names a colour where it changes,
# which may be lines before.
seen_screen() {
    screen_colours | awk 'BEGIN { fg = "d"; bg = "d" } {
        out = "";
        while (length($0) > 0) {
            if (match($0, /^\033\[[0-9;]*m/)) {
                n = split(substr($0, 3, RLENGTH - 3), p, ";");
                if (n == 0) { fg = "d"; bg = "d" }
                for (i = 1; i <= n; i++) {
                    c = p[i] + 0;
                    if (c == 0) { fg = "d"; bg = "d" }
                    else if (c == 39 || (c >= 30 && c <= 37) || (c >= 90 && c <= 97)) fg = c;
                    else if (c == 49 || (c >= 40 && c <= 47) || (c >= 100 && c <= 107)) bg = c;
                    else fg = fg "+" c;
                }
                $0 = substr($0, RLENGTH + 1);
                continue;
            }
            ch = substr($0, 1, 1);
            $0 = substr($0, 2);
            out = out (ch == " " ? " " bg : ch fg "/" bg) "|";
        }
        print out;
    }'
}

# Runs the command until it succeeds, for DEADLINE seconds at the most.
eventually() {
    local end=$((SECONDS + DEADLINE))
    while ((SECONDS < end)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

on_screen() {  # on_screen TEXT [ROW]
    if [ -n "${2:-}" ]; then row "$2" | grep -qF -- "$1"; else screen | grep -qF -- "$1"; fi
}

wait_for() {  # wait_for TEXT [ROW]
    eventually on_screen "$@" || fail "waited for '$1'${2:+ on row $2}"
}

off_screen() { ! on_screen "$@"; }

wait_gone() {  # wait_gone TEXT
    eventually off_screen "$1" || fail "waited for '$1' to go"
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }

cursor_at() { [ "$(T display -p -t ed '#{cursor_x},#{cursor_y}')" = "$(($1 - 1)),$(($2 - 1))" ]; }

wait_cursor() {  # wait_cursor COL ROW (1-based)
    eventually cursor_at "$1" "$2" || fail "cursor at $(T display -p -t ed '#{cursor_x},#{cursor_y}'), wanted $(($1 - 1)),$(($2 - 1)) (0-based)"
}

wait_exit() {  # wait_exit STATUS
    eventually test -f "$WORK/after" || fail "the program did not end"
    [ "$(cat "$WORK/rc")" = "$1" ] || fail "exit status $(cat "$WORK/rc"), wanted $1"
    [ "$(cat "$WORK/before")" = "$(cat "$WORK/after")" ] || fail "stty settings not restored"
}

keys() { T send-keys -t ed "$@"; }

# The help page is up: a key (Space unless named) brings the table.
past_help_page() {
    wait_for "Press any key"
    keys "${1:-Space}"
    wait_for "PLANE Point Location" 2
}

# The same when standard output goes to $WORK/log: the help page is there.
past_help_page_in_log() {
    eventually grep -qF "Press any key to continue.. " "$WORK/log" 2>/dev/null || fail "the help page is not on standard output"
    keys Space
    wait_for "PLANE Point Location" 2
}

# What the shell printed after the run has the terminal's own colours again.
colours_reset() {
    wait_for AFTER
    local line prefix
    line=$(screen_colours | grep AFTER)
    prefix=${line%%AFTER*}
    case $prefix in
    *$'\e'*) case $prefix in *$'\e[39m\e[49m' | *$'\e[0m' | $'\e[49m' | $'\e[39m') ;; *) fail "colours not reset after the run: $(printf %s "$prefix" | cat -v)" ;; esac ;;
    esac
    [ "$(T display -p -t ed '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
}

# The program, started by the pane's command or by a program that command ran.
kelmo_pid() {
    local pane
    pane=$(T display -p -t ed '#{pane_pid}')
    pgrep -P "$pane" -x kelmo || pgrep -P "$(pgrep -d, -P "$pane")" -x kelmo
}

# Process PID has read more than BYTES bytes and sleeps, waiting for more:
# what it read has been acted on.
read_and_waiting() {  # read_and_waiting PID BYTES
    [ "$(sed -n 's/^rchar: //p' "/proc/$1/io")" -gt "$2" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" = S ]
}

# More than BYTES read, and the next key awaited with nothing half read: in
# poll(2) (x86-64 system call 7) with no time-out (a lone Esc's wait has one). Where nothing shows
# the screen, this is how a test knows an Esc was taken as Esc, not as Alt
# with the key typed after it.
key_awaited() {  # key_awaited PID BYTES
    local nr fds nfds timeout rest
    read -r nr fds nfds timeout rest <"/proc/$1/syscall" || return 1
    [ "$(sed -n 's/^rchar: //p' "/proc/$1/io")" -gt "$2" ] && [ "$nr" = 7 ] && { [ "$timeout" = 0xffffffff ] || [ "$timeout" = 0xffffffffffffffff ]; }
}

same_bytes() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }

# The sample scene from the generator.
scene() { "$MAKE_SCENE" "$1"; }
