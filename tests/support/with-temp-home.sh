#!/bin/sh
# Runs one test process with a fresh, private home folder that is removed afterwards.
home=$(mktemp -d "${TMPDIR:-/tmp}/plovix-test-home.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/.config"
HOME="$home" XDG_CONFIG_HOME="$home/.config" PLOVIX_TEST_HOME="$home" "$@"
rc=$?
# The shell says nothing of some signals (a broken pipe among them): the log should.
[ $rc -gt 128 ] && echo "The test process was ended by signal $((rc - 128))." >&2
exit $rc
