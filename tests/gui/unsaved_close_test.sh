#!/usr/bin/env bash
# Closing a document by its tab's close button asks about unsaved annotations: "Cancel" keeps it
# open, "No" closes it and leaves the annotation file as it was. A channel view split from the
# annotated document is no annotated document itself: its tab closes without a question.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui

annotated_case "" "" 1

ensure_window_manager
start_app "$slide"
window=$(wait_window)
wait_trace "documents 1 current case.svs"
wait_splash_gone

# Delete the selected region: the annotations are now unsaved.
pointer_over_view
xdotool click 1
key_to "$window" Delete
dismiss_box "Delete Annotation"

# A channel view closes without asking.
menu_command Image '^Split into channels$' '^Split into RGB channels$'
wait_trace "documents 4 current case.svs:Blue"
ui_click --class 'DocumentWindowButton$' --name '^TabClose$'
wait_trace "documents 3 current case.svs:Green"
[[ -z $(find_windows '^Unsaved Annotations$') ]] || fail "closing a channel view asked about annotations"
menu_command Image '^Close image channels$'
wait_trace "documents 1 current case.svs"

# The annotated document asks: Cancel keeps it, No closes it without saving.
ui_click --class 'DocumentWindowButton$' --name '^TabClose$'
wait_for_window '^Unsaved Annotations$' >/dev/null
ui_click --class TextButton --title '^Cancel$'
ui_gone --class TextButton --title '^Cancel$'
sleep 0.5
[[ $(tail -n 1 "$CORVANE_TRACE_DOCS") == "documents 1 current case.svs" ]] ||
    fail "Cancel did not keep the document: $(tail -n 1 "$CORVANE_TRACE_DOCS")"
ui_click --class 'DocumentWindowButton$' --name '^TabClose$'
answer_unsaved No
[[ $(md5sum <"$SCRATCH/case.xml") == "$saved" ]] || fail "No saved the annotations"
stop_app "$APP_PID"
echo "unsaved close: ok"
