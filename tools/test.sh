#!/bin/sh
# Sets up, builds with JUCE's debug checks on, and runs every test (GUI tests under Xvfb); then
# builds the test program with ThreadSanitizer and runs the concurrency tests under it
# (tools/test-tsan.sh; PLOVIX_TSAN=0 leaves that step out).
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
sh "$root/tools/install-deps.sh"
sh "$root/tools/build.sh" "$root/build" -DPLOVIX_ASSERTIONS=ON "$@"
(cd "$root/build" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "${PLOVIX_JOBS:-$(nproc)}")
if [ "${PLOVIX_TSAN:-1}" != 0 ]; then
    sh "$root/tools/test-tsan.sh" "$root/build-tsan"
fi
