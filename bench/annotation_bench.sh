#!/usr/bin/env bash
# Runs annotation_bench on SLIDE under its own Xvfb: the viewer with a generated annotation file
# of N regions beside the slide (default 200000), against the same slide without one and against
# tinyxml2 and the toolkit's parser reading the same file. Prints its JSON.
#   bench/annotation_bench.sh SLIDE [--regions N] [--compact]
# ANNOTATION_BENCH names the program (default build/bin/annotation_bench); HOME points at a
# scratch folder so the viewer's per-image settings never touch the real home.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 SLIDE [--regions N] [--compact]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
program=${ANNOTATION_BENCH:-$here/../build/bin/annotation_bench}
[[ -x $program ]] || { echo "no annotation_bench at $program (set ANNOTATION_BENCH)" >&2; exit 1; }
[[ -r $1 ]] || { echo "cannot read $1" >&2; exit 1; }

"$here/with_xvfb.sh" "$program" "$@"
