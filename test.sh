#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh             release build, all tests (GUI tests under Xvfb when there is no display)
#   ./test.sh --sanitize  the library's tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   ./test.sh --tsan      the library's tests under ThreadSanitizer
# Extra arguments after the flavour go to ctest (for example -R tiff).
set -euo pipefail
cd "$(dirname "$0")"
flavour=release
case ${1:-} in
  --sanitize) flavour=asan; shift ;;
  --tsan) flavour=tsan; shift ;;
esac
./scripts/install-deps.sh
dir=$(./scripts/configure-build.sh "$flavour" | tail -n 1)

xvfb_pid=
cleanup() { [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ $flavour == release && -z ${DISPLAY:-} ]]; then
  # -displayfd lets the server pick a free display, so parallel runs never share one; -noreset
  # keeps it from resetting whenever its last client leaves (between two tests), when it
  # refuses new connections for a moment.
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
  [[ -s $display_file ]] || { echo "could not start Xvfb" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
jobs=$(nproc 2>/dev/null || echo 2)
status=0
ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE '^gui$' "$@" || status=$?
# GUI tests drive the real app with xdotool; on a loaded machine an input event can race the
# window manager, so a failed one runs once more (the log keeps the first failure).
ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L '^gui$' --repeat until-pass:2 "$@" ||
  status=$?
exit "$status"
