# Sourced by the view benchmarks: checks the program and the slide, makes a scratch folder with
# a home for the viewer's settings (never the real home), and starts a private 1920 x 1080 Xvfb,
# both removed on exit. Needs `program` and `slide`; sets `scratch` and `display`.
[[ -x $program ]] || { echo "no view_bench at $program (set VIEW_BENCH)" >&2; exit 1; }
[[ -r $slide ]] || { echo "cannot read $slide" >&2; exit 1; }

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# -displayfd lets the server pick a free display, so parallel runs never share one.
display_file=$scratch/display
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
[[ -s $display_file ]] || { echo "could not start Xvfb" >&2; exit 1; }
display=":$(head -n 1 "$display_file")"
mkdir -p "$scratch/home"
