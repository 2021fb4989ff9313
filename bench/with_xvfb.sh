#!/usr/bin/env bash
# Runs a window benchmark under its own Xvfb at 1920 x 1080, with HOME, TMPDIR and
# CORVANE_TRACE_VIEW in a scratch folder (the viewer's settings never touch the real home, and
# generated files go with the folder), and passes its output on.
#   bench/with_xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }
scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# -displayfd lets the server pick a free display, so parallel runs never share one.
display_file=$scratch/display
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
[[ -s $display_file ]] || { echo "could not start Xvfb" >&2; exit 1; }

mkdir -p "$scratch/home"
DISPLAY=":$(head -n 1 "$display_file")" HOME="$scratch/home" TMPDIR="$scratch" \
  CORVANE_TRACE_VIEW="$scratch/trace.txt" "$@"
