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

exec "$here/with_xvfb.sh" "$program" "$slide" "$@"
