#!/bin/sh
# Builds the two test programs with ThreadSanitizer (into build-tsan, or the folder given; the test
# programs and the bundle they host only) and runs under it the tests that run code on several
# threads at once. They are chosen by suite: a test that starts threads lives in a suite whose name
# ends in "Concurrency", or in one of the suites that drive the loading thread and the hosted
# wrapper throughout (tools/check-concurrency-suites.sh, a test, holds every test to that).
# The crash-log death tests skip themselves there. The hosted filter measurement (900 loads, one
# thread at a time) is left out: sanitised it runs for more than ten minutes and checks no sharing.
# So are the hosted editor tests: they draw through Mesa's software OpenGL, whose own threads the
# sanitiser cannot follow (it reports the driver's teardown and lock order inside libLLVM). So
# are the hostile-reply tests, whose point is their time limits (each request ended by its deadline,
# the message loop never held for a second): sanitised, the timer thread that ends a request is
# starved for seconds while the message thread is free, so they run unsanitised.
# JUCE-internal reports are suppressed by tests/support/tsan-suppressions.txt, each explained.
set -e
concurrent_suites='[A-Za-z0-9_]*Concurrency|HostState|MidiParamHost|HostedBundle'
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-tsan}"
PLOVIX_TARGET="plovix_tests plovix_lower_tests" sh "$root/tools/build.sh" "$dir" -DPLOVIX_SANITIZER=thread -DPLOVIX_ASSERTIONS=ON \
    -DPLOVIX_BUILD_BENCH=OFF
cd "$dir"
export TSAN_OPTIONS="suppressions=$root/tests/support/tsan-suppressions.txt second_deadlock_stack=1"
# A parameterised test's name starts with its instantiation's prefix and "/".
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "${PLOVIX_JOBS:-$(nproc)}" \
    -R "(^|/)($concurrent_suites)\\." \
    -E 'TheSameStateAlwaysGivesTheSameFilter|HostedEditor|HostileRepliesConcurrency'
