#!/bin/sh
# Runs the test command (tools/test.sh, given the same arguments and environment) while one
# CPU-burning process per core keeps every core busy, as a loaded CI machine would; the burners
# are stopped however the run ends. Prints the wall time and the load averages.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
cores="$(nproc)"
burners=""

# shellcheck disable=SC2317 # run by the traps
stop_burners()
{
    for pid in $burners; do
        kill "$pid" 2>/dev/null || true
    done
    burners=""
}
trap stop_burners EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

i=0
while [ "$i" -lt "$cores" ]; do
    sh -c 'while :; do :; done' &
    burners="$burners $!"
    i=$((i + 1))
done
echo "test-under-load: $cores CPU-burning processes started; load averages $(cut -d' ' -f1-3 /proc/loadavg)"

start="$(date +%s)"
status=0
sh "$root/tools/test.sh" "$@" || status=$?
seconds=$(($(date +%s) - start))

echo "test-under-load: exit status $status, wall time ${seconds} s ($((seconds / 60)) min $((seconds % 60)) s)," \
    "load averages (1, 5, 15 min) $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
