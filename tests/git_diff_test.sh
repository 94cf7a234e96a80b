# git diff shows an object file through `kelmo --list`, set up as README
# says, in a scratch repository: a commit, an edit by a key script through
# the program from a pipe, then the changed field's old and new value.
set -eu

KELMO=${KELMO:?path of the kelmo binary}
SCENE=${SCENE:?path of the sample scene}
WORK=$(mktemp -d /tmp/kelmo-git-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Nobody's own git settings take part; "kelmo" is found on the PATH.
export HOME=$WORK/home GIT_CONFIG_NOSYSTEM=1 PATH="$(dirname "$KELMO"):$PATH"
unset GIT_DIR GIT_WORK_TREE GIT_EXTERNAL_DIFF
mkdir "$HOME"

git init -q "$WORK/repo"
cd "$WORK/repo"
git config user.name "kelmo test"
git config user.email "kelmo-test@example.invalid"
echo '*.obj diff=kelmo' >.gitattributes
git config diff.kelmo.textconv "kelmo --list"
cp "$SCENE" scene.obj
git add .gitattributes scene.obj
git commit -q -m "the sample scene"

# The first field of the first plane's line, its point x (reals[3]), 0, becomes 5.
printf ' \x1b[B5\r\x1by' | kelmo scene.obj >"$WORK/run.log" || fail "the edit ended with status $?"
grep -q 'Changes have been saved' "$WORK/run.log" || fail "the edit was not saved: $(cat "$WORK/run.log")"

git diff --no-color --no-ext-diff >"$WORK/diff"
tab=$'\t'
old="-PLANE${tab}0${tab}1${tab}0${tab}0${tab}-10${tab}0${tab}30${tab}30${tab}30${tab}70${tab}70${tab}70${tab}0${tab}0${tab}0"
new="+PLANE${tab}0${tab}1${tab}0${tab}5${tab}-10${tab}0${tab}30${tab}30${tab}30${tab}70${tab}70${tab}70${tab}0${tab}0${tab}0"
changed=$(grep -E '^[-+]' "$WORK/diff" | grep -vE '^(---|\+\+\+) ' || true)
[ "$changed" = "$old"$'\n'"$new" ] || fail "git diff shows, as changed lines:
$changed
--- the whole diff:
$(cat "$WORK/diff")"
# The header stays as context: the diff reads as a table.
grep -q "^ kind${tab}reals\[0\]" "$WORK/diff" || fail "no header line in the diff: $(cat "$WORK/diff")"
echo "PASS"
