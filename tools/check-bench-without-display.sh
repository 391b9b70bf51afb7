#!/bin/sh
# Runs the benchmark program given where no display exists (DISPLAY unset), on the benchmarks that
# draw the editor or show it in a window, each briefly: it must end well, skip with its reason the
# one that needs a window, run the rest and print JSON that reads back whole. A test (CTest).
set -e
bench="$1"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
env -u DISPLAY "$bench" --benchmark_filter='Editor|Tick' --benchmark_min_time=0.01 --benchmark_format=json > "$out"
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
skipped = [r["name"] for r in runs if r.get("error_occurred")]
failed = [r["name"] + ": " + r["error_message"] for r in runs
          if r.get("error_occurred") and not r["error_message"].startswith("skipped:")]
ran = [r["name"] for r in runs if not r.get("error_occurred")]
print("ran:", ", ".join(ran))
print("skipped:", ", ".join(skipped))
assert not failed, "failed: " + "; ".join(failed)
assert any(n.startswith("EditorCost") for n in skipped), "the windowed editor benchmark was not skipped"
assert any(n.startswith("EditorRepaint") for n in ran), "the editor's repaint did not run"
PY
