#!/usr/bin/env bash
# Runs levels_drag_bench on SLIDE under its own Xvfb at 1920 x 1080: the message thread's
# longest stall while the levels dialog's black point is dragged, fitted and at 100 %.
#   bench/levels_drag_bench.sh SLIDE [--steps N]
# LEVELS_DRAG_BENCH names the program (default build/bin/levels_drag_bench); HOME points at a
# scratch folder so the viewer's settings never touch the real home.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 SLIDE [--steps N]" >&2; exit 2; }
slide=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
program=${LEVELS_DRAG_BENCH:-$here/../build/bin/levels_drag_bench}
[[ -x $program ]] || { echo "no levels_drag_bench at $program (set LEVELS_DRAG_BENCH)" >&2; exit 1; }
[[ -r $slide ]] || { echo "cannot read $slide" >&2; exit 1; }

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

display_file=$scratch/display
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
[[ -s $display_file ]] || { echo "could not start Xvfb" >&2; exit 1; }

mkdir -p "$scratch/home"
DISPLAY=":$(head -n 1 "$display_file")" HOME="$scratch/home" \
  CORVANE_TRACE_VIEW="$scratch/trace.txt" "$program" "$slide" "$@"
