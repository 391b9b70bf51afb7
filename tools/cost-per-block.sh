#!/bin/sh
# Instructions the product spends per block, counted by callgrind (exact from run to run, unlike
# times): the drum loop of the product benchmarks, effect on and envelope moving, played in 64- and
# 512-sample blocks by the product's own processBlock (engine) and through the built VST3 bundle's
# process() (bundle, JUCE's wrapper included). Prints instructions per block at each size and the
# fit a + b*n: a fixed per block, b per stereo frame. The settled row plays the same through
# processBlock with the cutoff held still (no envelope or LFO depth), so the filter runs settled.
# Builds what it needs (release) into build-release first, or into the folder given as the first
# argument.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-release}"
command -v valgrind >/dev/null || { echo "valgrind is missing: run sh tools/install-deps.sh" >&2; exit 1; }

# A settings folder of the run's own: the bundle finds its learnt note there.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/.config"

PLOVIX_TARGET=plovix_instructions sh "$root/tools/build.sh" "$dir" >"$work/build.log" 2>&1 \
    || { cat "$work/build.log" >&2; exit 1; }
program="$dir/bench/plovix_instructions"

count() # mode, block size: prints "instructions blocks frames"
{
    out="$work/callgrind.$1.$2"
    printed=$(HOME="$work" XDG_CONFIG_HOME="$work/.config" valgrind --tool=callgrind --collect-atstart=no \
        --callgrind-out-file="$out" "$program" "$1" "$2" 2>"$work/log") \
        || { cat "$work/log" >&2; exit 1; }
    total=$(sed -n 's/^\(totals\|summary\): *//p' "$out" | head -n 1)
    echo "$total $(echo "$printed" | sed -n 's/^blocks \([0-9]*\) frames \([0-9]*\)$/\1 \2/p')"
    # For callgrind_annotate: where the instructions went, function by function.
    [ -z "$PLOVIX_KEEP_CALLGRIND" ] || cp "$out" "$PLOVIX_KEEP_CALLGRIND.$1.$2"
}

for mode in engine bundle settled; do
    small=$(count "$mode" 64)
    large=$(count "$mode" 512)
    echo "$mode $small $large" >> "$work/counts"
done
awk '
    BEGIN { printf "%-8s %14s %14s %16s %16s\n", "", "per 64 block", "per 512 block", "fixed per block", "per stereo frame" }
    {
        # instructions = blocks * a + frames * b, at both block sizes
        i1 = $2; n1 = $3; f1 = $4; i2 = $5; n2 = $6; f2 = $7
        a = (i1 * f2 - i2 * f1) / (n1 * f2 - n2 * f1)
        b = (i1 - n1 * a) / f1
        printf "%-8s %14.0f %14.0f %16.0f %16.1f\n", $1, i1 / n1, i2 / n2, a, b
        fixed[$1] = a; frame[$1] = b
    }
    END { printf "%-8s %14s %14s %16.0f %16.1f\n", "wrapper", "", "", fixed["bundle"] - fixed["engine"], frame["bundle"] - frame["engine"] }' "$work/counts"
