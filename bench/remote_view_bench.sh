#!/usr/bin/env bash
# The viewer over a slow server: view_bench on SLIDE served by the test server with MS
# milliseconds added to every answer (default 20), under its own Xvfb, 1920 x 1080. Prints the
# JSON of `view_bench URL --no-pan`: open to the first complete (fitted) view, and each wheel
# step from there to full resolution to its complete view, medians and worst cases.
#   bench/remote_view_bench.sh SLIDE [--runs N] [--delay-ms MS]
# VIEW_BENCH names the program (default build/bin/view_bench); HOME points at a scratch folder.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 SLIDE [--runs N] [--delay-ms MS]" >&2; exit 2; }
slide=$1
shift
runs=5 delay=20
while [[ $# -ge 2 ]]; do
  case $1 in
    --runs) runs=$2 ;;
    --delay-ms) delay=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
program=${VIEW_BENCH:-$here/../build/bin/view_bench}
[[ -x $program ]] || { echo "no view_bench at $program (set VIEW_BENCH)" >&2; exit 1; }
[[ -r $slide ]] || { echo "cannot read $slide" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The server runs until its standard input, held open here, closes with this script.
mkfifo "$scratch/server.in"
/usr/bin/python3 "$here/../tests/net/serve.py" faults "$(dirname "$(realpath "$slide")")" \
  <"$scratch/server.in" >"$scratch/server.out" &
exec {server_in}>"$scratch/server.in"
for _ in $(seq 100); do [[ -s $scratch/server.out ]] && break; sleep 0.1; done
port=$(head -n 1 "$scratch/server.out")
[[ $port =~ ^[0-9]+$ ]] || { echo "the test server did not start" >&2; exit 1; }

"$here/with_xvfb.sh" "$program" "http://127.0.0.1:$port/delay:$delay/$(basename "$slide")" --runs "$runs" --no-pan
