#!/bin/sh
# Feeds tools/check-layers.sh small source trees: each case is an include written in
# dsp/Section.cpp and whether the check must pass it.
check="$(cd "$(dirname "$0")/../.." && pwd)/tools/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform" "$tree/dsp" "$tree/frame"
touch "$tree/platform/Gate.h" "$tree/frame/Processor.h"
failures=0

expect() # <"pass"|"fail"> <include line>
{
    printf '%s\n' "$2" > "$tree/dsp/Section.cpp"
    if sh "$check" "$tree" > "$tree.out" 2>&1; then result=pass; else result=fail; fi
    if [ "$result" != "$1" ]; then
        echo "expected $1, got $result: $2"
        cat "$tree.out"
        failures=$((failures + 1))
    fi
    rm -f "$tree.out"
}

expect pass '#include "platform/Gate.h"'
expect pass '#include "dsp/Other.h"'
expect fail '#include "frame/Processor.h"'
expect fail '#include "../frame/Processor.h"'
expect fail '#include "../platform/Gate.h"'
expect fail '#include "dsp/../frame/Processor.h"'
expect fail '#include <../frame/Processor.h>'
expect fail '#  include "../frame/Processor.h"'
[ "$failures" -eq 0 ]
