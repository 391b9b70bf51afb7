#!/bin/sh
# Builds the test program with ThreadSanitizer (into build-tsan, or the folder given; the test
# program and the bundle it hosts only) and runs under it the tests that run code on several
# threads at once: by convention their names say "Thread", "Concurren…", "Realtime", "While" or
# "Together", plus the suites that drive the loading thread and the hosted wrapper. The crash-log
# death tests skip themselves there. The hosted filter measurement (900 loads, one thread at a
# time) is left out: sanitised it runs for more than ten minutes and checks no sharing. So are the
# hosted editor tests: they draw through Mesa's software OpenGL, whose own threads the sanitiser
# cannot follow (it reports the driver's teardown and lock order inside libLLVM).
# JUCE-internal reports are suppressed by tests/support/tsan-suppressions.txt, each explained.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-tsan}"
PLOVIX_TARGET=plovix_tests sh "$root/tools/build.sh" "$dir" -DPLOVIX_SANITIZER=thread -DPLOVIX_ASSERTIONS=ON \
    -DPLOVIX_BUILD_BENCH=OFF
cd "$dir"
export TSAN_OPTIONS="suppressions=$root/tests/support/tsan-suppressions.txt second_deadlock_stack=1"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "${PLOVIX_JOBS:-$(nproc)}" \
    -R 'Thread|Concurren|Realtime|While|Together|HostState|MidiParamHost|HostedBundle' \
    -E 'TheSameStateAlwaysGivesTheSameFilter|HostedEditor'
