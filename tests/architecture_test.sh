#!/usr/bin/env bash
# The folders' rules in README's architecture section, held against the
# #include lines of the code: a folder uses only what its row names, so a
# wrong arrow fails here rather than in a reader's head.
set -u
cd "${SOURCE_DIR:?}" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The table's rows, in order: | `folder/` | what lives there | may use |
rows=$(sed -n '/^## Architecture/,/^## /p' README.md | grep -E '^\| `[a-z]+/` \|')
[ -n "$rows" ] || { echo "FAIL: README's architecture section has no table of folders"; exit 1; }

declare -A allowed
before=""
while IFS= read -r row; do
    folder=$(sed -E 's/^\| `([a-z]+)\/` \|.*/\1/' <<<"$row")
    uses=$(awk -F'|' '{print $(NF-1)}' <<<"$row")
    case $uses in
    *"all of the above"*) list=$before ;;
    *) list=$(grep -oE '`[a-z]+/[a-z_.]*`' <<<"$uses" | tr -d '`' | tr '\n' ' ') ;;
    esac
    allowed[$folder]=$list
    before="$before $folder/"
done <<<"$rows"

for folder in "${!allowed[@]}"; do
    [ -d "$folder" ] || { fail "README names $folder/, which is not there"; continue; }
    for file in "$folder"/*.cpp "$folder"/*.h; do
        [ -e "$file" ] || continue
        while IFS= read -r used; do
            [ "${used%%/*}" = "$folder" ] && continue
            ok=""
            for may in ${allowed[$folder]}; do
                case $may in
                */) [[ $used == "$may"* ]] && ok=1 ;;
                *) [ "$used" = "$may" ] && ok=1 ;;
                esac
            done
            [ -n "$ok" ] || fail "$file uses $used, which README does not let $folder/ use (only: ${allowed[$folder]:-nothing})"
        done < <(grep -oE '^#include "[a-z]+/[^"]+"' "$file" | sed -E 's/^#include "//; s/"$//')
    done
done
# Every folder of code is in the table.
for dir in */; do
    dir=${dir%/}
    ls "$dir"/*.cpp >/dev/null 2>&1 || continue
    case $dir in tests | fuzz | bench | examples | build*) continue ;; esac
    [ -n "${allowed[$dir]+set}" ] || fail "$dir/ holds code but README's architecture table has no row for it"
done
[ "$failed" = 0 ] && echo PASS
exit "$failed"
