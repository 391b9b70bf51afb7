#!/bin/sh
# Checks the include rule of source/ (README, "Map of source/"). The layers, lowest first:
#   platform, dsp, parameters, online (the web client: of the lower ones it uses platform only),
#   presets, frame, ui_kit, editor, plugin.
# A folder includes its own headers and those of the layers below it, never one above, so the
# folders' include graph has no cycle; the check below says so should the ranks ever allow one.
# An include that climbs out of its folder ("../frame/X.h") would find any layer from the
# including file's own place, past the include roots the build gives each layer: it is refused.
# Prints each offending include and fails when there is one. Checks the folder given, or source/.
cd "${1:-$(dirname "$0")/../source}" || exit 2
status=0

rank() {
    case "$1" in
        platform) echo 0 ;; dsp) echo 1 ;; parameters) echo 2 ;; online) echo 3 ;;
        presets) echo 4 ;; frame) echo 5 ;; ui_kit) echo 6 ;; editor) echo 7 ;; plugin) echo 8 ;;
        *) echo "" ;;
    esac
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for folder in */; do
    folder=${folder%/}
    from=$(rank "$folder")
    if [ -z "$from" ]; then
        echo "source/$folder: a folder that is in no layer (tools/check-layers.sh)"
        status=1
        continue
    fi
    grep -rnE '#[[:space:]]*include[[:space:]]*["<]([^">]*/)?\.\./' "$folder" | while IFS= read -r hit; do
        echo "${hit%%:*}:$(echo "$hit" | cut -d: -f2): an include that climbs out of its folder"
    done
    grep -rnoE '#include "[a-z_]+/[^"]*"' "$folder" | while IFS= read -r hit; do
        target=${hit#*#include \"}
        target=${target%%/*}
        to=$(rank "$target")
        [ "$target" = "$folder" ] && continue
        echo "$folder $target" >> "$edges"
        if [ -z "$to" ] || [ "$to" -gt "$from" ] || { [ "$folder" = online ] && [ "$target" != platform ]; }; then
            echo "$hit: $folder/ may not include $target/"
        fi
    done
done > "$edges.bad"
if [ -s "$edges.bad" ]; then
    cat "$edges.bad"
    status=1
fi
rm -f "$edges.bad"

# A cycle through several folders.
cycle=$(awk '$1 != $2' "$edges" | sort -u | awk '
    { next_of[$1] = next_of[$1] " " $2; nodes[$1] = 1; nodes[$2] = 1 }
    function visit(n,    i, list, count) {
        if (state[n] == 1) { found = n; return 1 }
        if (state[n] == 2) return 0
        state[n] = 1
        count = split(next_of[n], list, " ")
        for (i = 1; i <= count; ++i)
            if (visit(list[i])) { path = n " -> " path; return 1 }
        state[n] = 2
        return 0
    }
    END { for (n in nodes) if (visit(n)) { print "include cycle: " path found; exit } }')
if [ -n "$cycle" ]; then
    echo "$cycle"
    status=1
fi
exit $status
