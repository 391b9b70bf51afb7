#!/bin/sh
# Configures and builds into the given folder; extra arguments go to CMake. PLOVIX_TARGET builds
# the targets it names (blank-separated, and what they need) instead of all.
set -e
dir="$1"; shift
jobs="${PLOVIX_JOBS:-$(nproc)}"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$(dirname "$0")/.." -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
# shellcheck disable=SC2086 # one word per target
cmake --build "$dir" -j "$jobs" ${PLOVIX_TARGET:+--target $PLOVIX_TARGET}
