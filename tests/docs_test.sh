# README, kelmo --help and the manual page say the same things: the same
# keys in the same order as README's Keys table, the same exit statuses and
# reasons, the same command forms; and the page renders without a warning.
set -eu

KELMO=${KELMO:?path of the kelmo binary}
SOURCE_DIR=${SOURCE_DIR:?the source tree}
README=$SOURCE_DIR/README.md PAGE=$SOURCE_DIR/doc/kelmo.1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

help=$("$KELMO" --help </dev/null)

# The manual page's source as plain words: no requests, no font changes.
page_text() {
    sed -E -e '/^\.(TH|SH|SS|TP|PP|br|EX|EE)( |$)/d' -e 's/^\.[A-Z]+ //' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' \
        -e 's/\\\(lq|\\\(rq/"/g' -e "s/\\\\\\(aq/'/g" -e 's/"//g' "$@"
}
# A section of the page: from its .SH line (the name quoted or not) to the next.
page_section() { awk -v name="$1" '/^\.SH/ { on = ($0 == ".SH " name || $0 == ".SH \"" name "\"") ; next } on' "$PAGE"; }
squeeze() { tr -s ' \n\t' '   ' | sed 's/^ //; s/ $//'; }

# ----------------------------------------------------------------- keys
readme_keys=$(awk '/^## Keys/ { on = 1; next } /^## / { on = 0 } on && /^\| / && !/^\| key/ { print }' "$README" |
    cut -d'|' -f2 | sed -E 's/`//g; s/^ +//; s/ +$//')
help_keys=$(awk '/^Keys in the table:/ { on = 1; next } /^$/ { on = 0 } on' <<<"$help" | sed -E 's/^  //; s/  +.*//')
page_keys=$(page_section KEYS | awk 'prev == ".TP" { print } { prev = $0 }' | sed -E 's/^\.B //; s/\\-/-/g; s/\\e/\\/g')
[ -n "$readme_keys" ] || fail "no keys found in README's Keys table"
[ "$help_keys" = "$readme_keys" ] || fail "--help's keys differ from README's:
$(diff <(echo "$readme_keys") <(echo "$help_keys"))"
[ "$page_keys" = "$readme_keys" ] || fail "the manual page's KEYS differ from README's:
$(diff <(echo "$readme_keys") <(echo "$page_keys"))"

# ------------------------------------------------------- exit statuses
readme_status=$(awk '/^## Usage/ { on = 1 } /^## Keys/ { on = 0 } on' "$README" | squeeze)
help_status=$(awk '/^Exit status:/ { on = 1 } on' <<<"$help" | squeeze)
page_status=$(page_section 'EXIT STATUS' | page_text | squeeze)
for phrase in "0" "an option has done its work" "1" "wrong command line" "an unknown option too" \
    "a file that cannot be opened" \
    "a refused or failed creation" "a read error" "a failed save" "input that ended while a key was awaited" \
    "128 + N" "signal N ended the run"; do
    for doc in readme help page; do
        text=${doc}_status
        grep -qiF -- "$phrase" <<<"${!text}" || fail "$doc's exit statuses do not say '$phrase'"
    done
done

# -------------------------------------------------------- command forms
readme_all=$(squeeze <"$README")
page_all=$(page_text "$PAGE" | squeeze)
for form in "kelmo FILE" "kelmo -- FILE" "kelmo --list FILE" "kelmo -h | --help" "kelmo --version" \
    "kelmo --render FILE OUT.png"; do
    grep -qF -- "$form" <<<"$help" || fail "--help has no '$form'"
    grep -qF -- "$form" <<<"$readme_all" || fail "README has no '$form'"
    grep -qF -- "$form" <<<"$page_all" || fail "the manual page has no '$form'"
done

# ------------------------------------------------------------ rendering
warnings=$(groff -man -ww -z "$PAGE" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "the manual page renders with warnings:
$warnings"

[ $failed = 0 ] && echo "PASS"
exit $failed
