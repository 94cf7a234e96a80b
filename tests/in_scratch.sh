# Runs a command (the whole suite) with its scratch in one private folder:
# KELMO_TEST_TMP names it, for temp_dir() and the scripts' folders, and
# TMUX_TMPDIR too, for any tmux server not told where its socket goes.
# Afterwards the folder goes, with whatever a test left there, killed by
# its deadline or not; the command's exit status is kept.
set -u

# A short name: a test's folder in it, /tmp/kelmo-XXXX/XXXXXX, is no longer
# than one of its own in /tmp, for the messages that must fit a row.
scratch=$(mktemp -d /tmp/kelmo-XXXX) || exit 1
# The tests that run the program as nobody reach their files in here.
chmod 755 "$scratch" || exit 1

gone() {
    # A tmux server whose script was killed before its cleanup is stopped,
    # not left running without its socket.
    find "$scratch" -type s 2>/dev/null | while read -r socket; do
        tmux -S "$socket" kill-server 2>/dev/null
    done
    # A file system a killed test mounted here, the deepest first.
    awk -v top="$scratch/" 'index($5, top) == 1 { print $5 }' /proc/self/mountinfo 2>/dev/null | sort -r |
        while read -r point; do umount -l "$point" 2>/dev/null; done
    rm -rf "$scratch" || echo "in_scratch.sh: could not remove $scratch" >&2
}
trap gone EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

export KELMO_TEST_TMP=$scratch TMUX_TMPDIR=$scratch
"$@"
