#!/usr/bin/env bash
# Without an X display the viewer says so in one line and ends with status 1: no crash, no
# hang, no window anywhere. Needs no display itself.
set -euo pipefail
CORVANE=${1:?usage: $0 CORVANE_BINARY}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvane-nodisplay.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch
unset XDG_RUNTIME_DIR XDG_CONFIG_HOME

fail() { echo "FAIL: $*" >&2; exit 1; }

# check NAME DISPLAY_OR_UNSET EXPECTED_LINE
check()
{
    local status=0
    if [[ $2 == unset ]]; then
        env -u DISPLAY timeout 20 "$CORVANE" >"$scratch/out" 2>&1 || status=$?
    else
        DISPLAY=$2 timeout 20 "$CORVANE" >"$scratch/out" 2>&1 || status=$?
    fi
    [[ $status == 1 ]] || fail "$1: exit status $status, expected 1: $(cat "$scratch/out")"
    [[ $(cat "$scratch/out") == "$3" ]] || fail "$1: printed '$(cat "$scratch/out")'"
    echo "$1: ok"
}

check "DISPLAY unset" unset "corvane: cannot open the X display (DISPLAY is not set)"
# A display number nobody serves.
check "no server" ":4093" 'corvane: cannot open the X display ":4093"'
