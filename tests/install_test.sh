# make install into a scratch DESTDIR, with and without PREFIX: the program
# and the manual page land where they should, the installed program runs,
# the installed page renders without a warning; make uninstall takes both away.
set -eu

KELMO=${KELMO:?path of the kelmo binary}
SOURCE_DIR=${SOURCE_DIR:?the source tree}
WORK=$(mktemp -d "${KELMO_TEST_TMP:-/tmp}/kelmo-install-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The build this test belongs to is the one installed; ctest's make does not
# lend its job server to this one.
unset MAKEFLAGS MFLAGS MAKELEVEL
run_make() {
    make -s -C "$SOURCE_DIR" BUILD="$(dirname "$KELMO")" "$@" >"$WORK/make.log" 2>&1 ||
        fail "make $* failed: $(cat "$WORK/make.log")"
}

# make arguments -> where the files go below DESTDIR
for case in "PREFIX=/usr|/usr" "|/usr/local" "PREFIX=/opt/kelmo|/opt/kelmo"; do
    args=${case%|*} prefix=${case#*|}
    dest=$WORK/dest-${prefix//\//_}
    bin=$dest$prefix/bin/kelmo page=$dest$prefix/share/man/man1/kelmo.1
    run_make install DESTDIR="$dest" $args
    [ -x "$bin" ] && [ "$(stat -c %a "$bin")" = 755 ] || fail "$args: no program at $bin"
    [ -f "$page" ] && [ "$(stat -c %a "$page")" = 644 ] || fail "$args: no manual page at $page"
    cmp -s "$bin" "$KELMO" || fail "$args: $bin is not the program built"
    cmp -s "$page" "$SOURCE_DIR/doc/kelmo.1" || fail "$args: $page is not doc/kelmo.1"
    [ "$(find "$dest" -type f | wc -l)" = 2 ] || fail "$args: more than two files: $(find "$dest" -type f)"

    out=$("$bin" --version </dev/null) || fail "$args: the installed program failed"
    [ "$out" = "kelmo 1.0" ] || fail "$args: --version says '$out'"

    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "$args: groff failed: $warnings"
    [ -z "$warnings" ] || fail "$args: the installed page renders with warnings: $warnings"
    text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION KEYS "FILE FORMAT" "EXIT STATUS" FILES ENVIRONMENT EXAMPLES "SEE ALSO"; do
        grep -qx "$section" <<<"$text" || fail "$args: the rendered page has no section $section"
    done

    run_make uninstall DESTDIR="$dest" $args
    [ ! -e "$bin" ] && [ ! -e "$page" ] || fail "$args: make uninstall left $(find "$dest" -type f)"
done
echo "PASS"
