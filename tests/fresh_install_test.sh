# make install on a fresh clone, as a user runs it first: no build directory
# yet, so it configures one itself (warnings not fatal), builds the program
# alone, and installs the program and the manual page, which work.
set -eu

KELMO=${KELMO:?path of the kelmo binary}
SOURCE_DIR=${SOURCE_DIR:?the source tree}
WORK=$(mktemp -d "${KELMO_TEST_TMP:-/tmp}/kelmo-fresh-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A tree that is no git repository (an unpacked archive) has nothing to
# clone; one of another user's is cloned all the same.
git -c safe.directory='*' -C "$SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: $SOURCE_DIR is no git repository"; exit 77; }

# Nobody's own git settings take part (git clone's own helper reads only
# these, not -c); this make does not share ctest's.
export HOME=$WORK/home GIT_CONFIG_NOSYSTEM=1
unset MAKEFLAGS MFLAGS MAKELEVEL GIT_DIR GIT_WORK_TREE
mkdir "$HOME"
git config --global safe.directory '*'

git clone -q "$SOURCE_DIR" "$WORK/src" >"$WORK/clone.log" 2>&1 ||
    fail "git clone failed: $(cat "$WORK/clone.log")"
dest=$WORK/dest
(cd "$WORK/src" && make install DESTDIR="$dest" PREFIX=/usr) >"$WORK/make.log" 2>&1 ||
    fail "make install failed: $(cat "$WORK/make.log")"

bin=$dest/usr/bin/kelmo page=$dest/usr/share/man/man1/kelmo.1
[ -x "$bin" ] && [ "$(stat -c %a "$bin")" = 755 ] || fail "no program at $bin"
[ -f "$page" ] && [ "$(stat -c %a "$page")" = 644 ] || fail "no manual page at $page"
cmp -s "$page" "$WORK/src/doc/kelmo.1" || fail "$page is not doc/kelmo.1"
[ "$(find "$dest" -type f | wc -l)" = 2 ] || fail "more than two files: $(find "$dest" -type f)"
out=$("$bin" --version </dev/null) || fail "the installed program failed"
[ "$out" = "$("$KELMO" --version </dev/null)" ] || fail "--version says '$out'"

# The program alone was built: no test, no benchmark; and warnings did not stop it.
[ ! -e "$WORK/src/build/tests/kelmo_tests" ] || fail "make install built the tests"
[ ! -e "$WORK/src/build/bench/bench_micro" ] || fail "make install built the benchmarks"
grep -qx 'KELMO_WERROR:BOOL=OFF' "$WORK/src/build/CMakeCache.txt" || fail "make install made warnings errors"
echo "PASS"
