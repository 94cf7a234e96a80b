# The examples of README and of the manual page's EXAMPLES, taken from the
# documents and run as they are written, from the place they name, after the
# steps before them: the key script from the repository's root on the scene
# that make run writes, the listing of the sample, the git diff recipe in a
# scratch repository with kelmo installed on the PATH, and every install line
# (into a scratch DESTDIR). What each prints is checked against what the
# document says it prints.
set -eu

KELMO=${KELMO:?path of the kelmo binary}
MAKE_SCENE=${MAKE_SCENE:?path of the sample scene generator}
SOURCE_DIR=${SOURCE_DIR:?the source tree}
SCENE=${SCENE:?path of the sample scene}
README=$SOURCE_DIR/README.md PAGE=$SOURCE_DIR/doc/kelmo.1
WORK=$(mktemp -d "${KELMO_TEST_TMP:-/tmp}/kelmo-examples-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
stop() { echo "FAIL: $*"; exit 1; }

# Nobody's own git settings or make flags take part.
export HOME=$WORK/home GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=$WORK/home/.gitconfig
unset GIT_DIR GIT_WORK_TREE GIT_EXTERNAL_DIFF MAKEFLAGS MFLAGS MAKELEVEL
mkdir "$HOME"
tab=$'\t'

# README's indented blocks in the section whose heading starts with HEADING,
# numbered from 1: `readme_block HEADING N` prints block N without its indent.
readme_block() {
    awk -v heading="## $1" -v want="$2" '
        /^## / { on = index($0, heading) == 1; inside = 0; next }
        !on { next }
        /^    / { if (!inside) n++; inside = 1; if (n == want) print substr($0, 5); next }
        /^$/ { next }
        { inside = 0 }' "$README"
}
# The manual page's .EX blocks, numbered from 1, as the reader sees them.
page_block() {
    awk -v want="$1" '/^\.EX$/ { n++; on = n == want; next } /^\.EE$/ { on = 0 } on' "$PAGE" |
        sed -e 's/\\(aq/'"'"'/g' -e 's/\\(dq/"/g' -e 's/\\-/-/g' -e 's/\\e/\\/g'
}
# Runs the lines of a block one by one with bash, in the current directory.
run_lines() {
    local line
    while IFS= read -r line; do
        bash -c "$line" || return
    done <<<"$1"
}
# The fields of a line of text, one space between them.
squeezed() { tr -s ' \t' '  '; }

# ------------------------------------------------- the repository's root
# What make run leaves: build/kelmo, and build/scene.obj written afresh by the
# sample's generator. (Here a scratch copy of the root, so that nothing of the
# tree's own build/ is touched.)
grep -qxF $'\t@$(BUILD)/make_scene $(BUILD)/scene.obj' "$SOURCE_DIR/Makefile" ||
    stop "make run no longer writes build/scene.obj with build/make_scene: the examples need another start"
root=$WORK/root
mkdir -p "$root/build" "$root/examples"
ln -s "$KELMO" "$root/build/kelmo"
cp "$SCENE" "$root/examples/scene.obj"
"$MAKE_SCENE" "$root/build/scene.obj"
cmp -s "$root/build/scene.obj" "$SCENE" || fail "build/make_scene does not write examples/scene.obj"
sample_listing=$("$KELMO" --list "$SCENE")

# ------------------------------------------------ Usage: the command forms
forms=$(readme_block Usage 1)
version_line=$(grep -E '^build/kelmo --version ' <<<"$forms") || stop "no --version form in README's Usage"
said=$(sed -E 's/.*one line: //' <<<"$version_line")
out=$(cd "$root" && build/kelmo --version </dev/null) || fail "build/kelmo --version failed"
[ "$out" = "$said" ] || fail "build/kelmo --version prints '$out', README says '$said'"

# ------------------------------------------- Usage: the keys from a pipe
script=$(readme_block Usage 2)
[ -n "$script" ] || stop "README's Usage has no key script"
grep -qF 'build/scene.obj' <<<"$script" || fail "README's key script does not edit build/scene.obj: $script"
(cd "$root" && run_lines "$script") >"$WORK/usage.out" 2>&1 || fail "README's key script ended with status $?: $(cat "$WORK/usage.out")"
[ "$(tail -n 1 "$WORK/usage.out")" = "Changes have been saved" ] ||
    fail "README's key script does not end with \"Changes have been saved\": $(cat "$WORK/usage.out")"
for line in "Ray tracer object editor vers 1.0" "File has 6 active records" "Press any key to continue.. "; do
    grep -qF "$line" "$WORK/usage.out" || fail "README's key script does not print the title, the count and the help page ($line)"
done
# The first plane's point x (reals[3], the fifth column) is 5; nothing else changed.
edited=$("$KELMO" --list "$root/build/scene.obj")
expected=$(awk -F'\t' -v OFS='\t' 'NR == 2 { $5 = 5 } 1' <<<"$sample_listing")
[ "$edited" = "$expected" ] || fail "README's key script did not set the first plane's point x to 5 alone:
$(diff <(echo "$expected") <(echo "$edited"))"

# ---------------------------------------------------------- the listing
# The command is the one inline example of the section's opening paragraph
# that lists; the block shows its lines with tabs as columns, " ... " for
# columns left out, and only some of the lines, in their order.
command=$(awk '/^## Listing/ { on = 1; next } on && /^$/ { if (seen) exit; next } on { seen = 1; print }' "$README" | tr '\n' ' ' |
    grep -oE '`[^`]*build/kelmo --list[^`]*`' | tr -d '`') || stop "README's listing names no command that lists"
[ "$(wc -l <<<"$command")" = 1 ] || stop "README's listing names more than one command: $command"
(cd "$root" && bash -c "$command") >"$WORK/listing" 2>"$WORK/listing.err" ||
    fail "README's listing command failed: $(cat "$WORK/listing.err")"
shown=$(readme_block "Listing" 1)
[ -n "$shown" ] || stop "README's listing shows no lines"
actual_line=1
while IFS= read -r line; do
    line=$(squeezed <<<"$line")
    if [[ $line == *" ... "* ]]; then first=${line%% ... *} last=${line##* ... }; else first=$line last=""; fi
    found=""
    while IFS= read -r out; do
        out=$(squeezed <<<"$out")
        actual_line=$((actual_line + 1))
        if [ -z "$last" ]; then [ "$out" = "$first" ] && { found=1; break; }
        else [[ $out == "$first "* && $out == *" $last" ]] && { found=1; break; }; fi
    done < <(tail -n +"$actual_line" "$WORK/listing")
    [ -n "$found" ] || { fail "README's listing shows '$line', which the command does not print (in that order):
$(cat "$WORK/listing")"; break; }
done <<<"$shown"

# ---------------------------------------------- installing, as README says
# Every line of the Installing block: "make ... # what it installs" runs with
# a scratch DESTDIR in front of the one it names (or of /), and installs
# exactly the files named, which work; "make uninstall" then runs with the
# same PREFIX and DESTDIR as each install and takes them all away.
install_block=$(readme_block Installing 1)
[ -n "$install_block" ] || stop "README's Installing shows no make lines"
builds=$(dirname "$KELMO")
n=0 installs=()
run_make() {  # run_make SCRATCH ARGS...: make in the source tree, this test's build
    local scratch=$1 args=() word
    shift
    for word in "$@"; do
        case $word in DESTDIR=*) word=DESTDIR=$scratch${word#DESTDIR=} ;; esac
        args+=("$word")
    done
    [[ " $* " == *" DESTDIR="* ]] || args+=("DESTDIR=$scratch")
    make -s -C "$SOURCE_DIR" BUILD="$builds" "${args[@]}" >"$WORK/make.log" 2>&1
}
while IFS= read -r line; do
    command=${line%%#*} said=${line#*#}
    command=${command%"${command##*[! ]}"}
    read -ra words <<<"$command"
    [ "${words[0]:-}" = make ] || stop "README's Installing has a line that is no make: $line"
    case ${words[1]:-} in
    install)
        n=$((n + 1)) scratch=$WORK/dest$n
        run_make "$scratch" "${words[@]:1}" || { fail "'$command' failed: $(cat "$WORK/make.log")"; continue; }
        IFS=, read -ra paths <<<"$said"
        wanted=$(for path in "${paths[@]}"; do read -r path <<<"$path"; echo "$scratch$path"; done | sort)
        got=$(find "$scratch" -type f | sort)
        [ "$got" = "$wanted" ] || fail "'$command' installed:
$got
README says:
$wanted"
        for path in $wanted; do
            case $path in
            */bin/kelmo) [ "$("$path" --version </dev/null)" = "kelmo 1.0" ] || fail "'$command': $path does not run" ;;
            */man1/kelmo.1) cmp -s "$path" "$PAGE" || fail "'$command': $path is not doc/kelmo.1" ;;
            *) fail "'$command': README names $path, neither the program nor the page" ;;
            esac
        done
        installs+=("$scratch|${words[*]:2}")
        ;;
    uninstall) uninstall_words=("${words[@]:1}") ;;
    *) stop "README's Installing has a make line of no known target: $line" ;;
    esac
done <<<"$install_block"
[ "$n" -ge 1 ] || fail "README's Installing has no make install line"
[ -n "${uninstall_words+set}" ] || fail "README's Installing has no make uninstall line"

# ---------------------------------------------------- git diff, README's
# With kelmo installed by README's first install line (make install, to
# /usr/local) and its bin on the PATH, in a scratch repository where a copy
# of the sample is committed as scene.obj.
git_diff_example() {  # git_diff_example WHOSE SETUP EDIT DIFF EXPECTED-CHANGED-LINES
    local whose=$1 setup=$2 edit=$3 diff=$4 expected=$5 repo
    repo=$(mktemp -d "$WORK/repo-XXXXXX")
    (
        cd "$repo"
        git init -q .
        git config user.name "kelmo test"
        git config user.email "kelmo-test@example.invalid"
        cp "$SCENE" scene.obj
        git add scene.obj
        git commit -q -m "the sample scene"
        run_lines "$setup" >"$WORK/setup.log" 2>&1 || stop "$whose git setup failed: $(cat "$WORK/setup.log")"
        run_lines "$edit" >"$WORK/edit.log" 2>&1 || stop "$whose edit ended with status $?: $(cat "$WORK/edit.log")"
        [ "$(tail -n 1 "$WORK/edit.log")" = "Changes have been saved" ] ||
            stop "$whose edit does not end with \"Changes have been saved\": $(cat "$WORK/edit.log")"
        run_lines "$diff" >"$WORK/diff" 2>&1 || stop "$whose '$diff' failed: $(cat "$WORK/diff")"
        changed=$(grep -E '^[-+]' "$WORK/diff" | grep -vE '^(---|\+\+\+) ' || true)
        [ "$changed" = "$expected" ] || stop "$whose '$diff' shows, as changed lines:
$changed
where it says:
$expected
--- the whole diff:
$(cat "$WORK/diff")"
        grep -q "^ kind${tab}reals\[0\]" "$WORK/diff" || stop "$whose diff has no header line as context: $(cat "$WORK/diff")"
    ) || failed=1
}
first_install=${installs[0]%%|*}
bin_dir=$(dirname "$(find "$first_install" -path '*/bin/kelmo')")
[ "$bin_dir" != . ] || stop "the first install line installed no program"
PATH=$bin_dir:$PATH
[ "$(command -v kelmo)" = "$bin_dir/kelmo" ] || stop "kelmo on the PATH is $(command -v kelmo)"

# README says to install first, and the page that kelmo must be on the PATH.
awk '/^## / { on = /^## Listing/ } on && !/^    /' "$README" | tr '\n' ' ' | grep -qF 'install kelmo first (`make install`' ||
    fail "README's git diff recipe does not say to install kelmo first"
page_text=$(tr '\n' ' ' <"$PAGE")
grep -qF 'kelmo must be installed on the .BR PATH' <<<"$page_text" || fail "the manual page's git example does not say that kelmo must be on the PATH"
readme_setup=$(readme_block Listing 2)
readme_steps=$(readme_block Listing 3)
readme_changed=$(readme_block Listing 4)
grep -q '^git config diff.kelmo.textconv ' <<<"$readme_setup" || stop "README's git setup is not block 2 of its listing section: $readme_setup"
git_diff_example "README's" "$readme_setup" "$(grep -v '^git diff' <<<"$readme_steps")" \
    "$(grep '^git diff' <<<"$readme_steps")" "$readme_changed"

# ---------------------------------------------- git diff, the manual page's
# The same in a repository of its own: the setup, the edit, the diff and the
# changed lines, the page's four examples in their order.
page_setup=$(page_block 1) page_edit=$(page_block 2) page_diff=$(page_block 3) page_changed=$(page_block 4)
[ -z "$(page_block 5)" ] || fail "the manual page has an example this test does not run: $(page_block 5)"
grep -q '^git config diff.kelmo.textconv ' <<<"$page_setup" || stop "the page's first example is not the git setup: $page_setup"
git_diff_example "the manual page's" "$page_setup" "$page_edit" "$page_diff" "$page_changed"

# ------------------------------------------------- and the uninstalls
for install in "${installs[@]}"; do
    scratch=${install%%|*} install_words=${install#*|}
    same=()
    for word in $install_words; do case $word in PREFIX=* | DESTDIR=*) same+=("$word") ;; esac; done
    run_make "$scratch" "${uninstall_words[@]}" "${same[@]}" ||
        { fail "make ${uninstall_words[*]} ${same[*]} failed: $(cat "$WORK/make.log")"; continue; }
    left=$(find "$scratch" -type f)
    [ -z "$left" ] || fail "make ${uninstall_words[*]} ${same[*]} left $left"
done

[ $failed = 0 ] && echo "PASS"
exit $failed
